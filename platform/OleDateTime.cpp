/*
 * Converts between three clocks: file times in 100 ns units since 1601, Unix seconds, and OLE
 * dates, which are day numbers in local time. A file time goes through UnixFromFileTime and
 * localtime_r into SetDateTime; the way back runs from GetFields through LocalFieldsToTimeT to
 * FileTimeFromUnix. The getters and formatters also read a date through GetFields, which refuses
 * an invalid one. Arithmetic and ordering work on the linear day count of ToLinear, because raw
 * OLE values run backwards within a day before day 0.
 */
#include "platform/OleDateTime.h"

#include <cerrno>
#include <cmath>
#include <vector>

namespace qst::platform {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// 1899-12-30, day 0 of the OLE calendar, lies this many days before 1970-01-01.
constexpr std::int64_t kOleEpochBeforeUnix = 25569;
// Seconds from 1601-01-01, where file times start, to 1970-01-01.
constexpr std::int64_t kFileTimeEpochBeforeUnix = 11644473600;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (months 1-12).
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // Counts years from 1 March, so that the leap day is the last day of a year and month lengths
    // follow one formula. 1970-01-01 becomes year 1969, day 306: era 4 gives 584388 days and the
    // day of the era is 135080, together 719468, so the result is 0.
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so negative years are shifted first to round down to their
    // 400-year era.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

// The inverse of DaysFromCivil, with the same March-based years. Day 0 becomes 719468, era 4 and
// day 135080 of it, then year 369 of the era and day 306, which comes out as 1970-01-01.
constexpr CivilDate CivilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days gathered so far before dividing by 365; otherwise the last days of
    // an era would land in a year too many.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table.
constexpr int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

constexpr std::int64_t OleDayOf(int year, int month, int day) {
    return DaysFromCivil(year, month, day) + kOleEpochBeforeUnix;
}

// The valid range: the years 100 to 9999.
constexpr double kMinLinear = static_cast<double>(OleDayOf(100, 1, 1));
// The end is exclusive: 9999-12-31 is day 2958465, so any time on that day stays below 2958466.
constexpr double kEndLinear = static_cast<double>(OleDayOf(9999, 12, 31) + 1);

// A linear day count runs forwards everywhere; it equals the OLE value from day 0 on.
double ToLinear(double value) {
    // Before day 0 an OLE value holds the day in its negative whole part and the time as a
    // fraction counted forwards. So -1.25 is day -1 at 06:00, which is -0.75 on the linear count.
    return value >= 0 ? value : 2 * std::trunc(value) - value;
}

// The inverse of ToLinear. floor finds the day a negative count falls in: -0.75 lies in day -1,
// giving -2 + 0.75 = -1.25.
double FromLinear(double linear) {
    return linear >= 0 ? linear : 2 * std::floor(linear) - linear;
}

bool IsInRange(double value) {
    // Stops NaN and the infinities before they reach llround in GetFields, which has no usable
    // result for them.
    if (!std::isfinite(value)) {
        return false;
    }
    const double linear = ToLinear(value);
    return linear >= kMinLinear && linear < kEndLinear;
}

}  // namespace

struct COleDateTime::Fields {
    int year, month, day, hour, minute, second, millisecond;
    int dayOfWeek;  // 1 is Sunday
    int dayOfYear;  // 1-based
};

FileTime GetCurrentFileTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

FileTime FileTimeFromUnix(std::time_t seconds, long nanoseconds) {
    const std::int64_t sinceStart = static_cast<std::int64_t>(seconds) + kFileTimeEpochBeforeUnix;
    // Moments before 1601 cannot be expressed and become 0, the same value as the start of 1601
    // itself. OleDateTimeToFileTime refuses them before calling here.
    if (sinceStart < 0) {
        return 0;
    }
    return static_cast<FileTime>(sinceStart) * kFileTimeUnitsPerSecond +
           static_cast<FileTime>(nanoseconds / 100);
}

void UnixFromFileTime(FileTime fileTime, std::time_t& seconds, long& nanoseconds) {
    // Splits without loss, and the nanoseconds come out as a multiple of 100. They count forwards
    // from the second even before 1970, when the seconds are negative.
    seconds = static_cast<std::time_t>(fileTime / kFileTimeUnitsPerSecond) -
              static_cast<std::time_t>(kFileTimeEpochBeforeUnix);
    nanoseconds = static_cast<long>(fileTime % kFileTimeUnitsPerSecond) * 100;
}

COleDateTime::COleDateTime(double value) {
    SetValue(value);
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second,
                           int millisecond) {
    // A date out of range leaves the object invalid, which IsValid reports.
    static_cast<void>(SetDateTime(year, month, day, hour, minute, second, millisecond));
}

COleDateTime COleDateTime::GetCurrentTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeToOleDateTime(FileTimeFromUnix(now.tv_sec, now.tv_nsec));
}

COleDateTime COleDateTime::FromTimeT(std::time_t moment) {
    return FileTimeToOleDateTime(FileTimeFromUnix(moment));
}

bool COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second,
                               int millisecond) {
    // The month is tested before DaysInMonth is called, and && stops there, so the table is never
    // read out of bounds. A leap second, 60, is refused.
    const bool inRange = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                         day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 &&
                         minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
                         millisecond >= 0 && millisecond <= 999;
    if (!inRange) {
        m_value = 0.0;
        m_status = invalid;
        return false;
    }
    const std::int64_t msOfDay =
        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    // Day and time add up on the linear count and are converted once: 1899-12-29 06:00 is -1 +
    // 0.25 = -0.75, stored as -1.25.
    const double linear = static_cast<double>(OleDayOf(year, month, day)) +
                          static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
    m_value = FromLinear(linear);
    m_status = valid;
    return true;
}

void COleDateTime::SetValue(double value) {
    // The value is kept even when it is out of range; only the status tells.
    m_value = value;
    m_status = IsInRange(value) ? valid : invalid;
}

bool COleDateTime::GetFields(Fields& fields) const {
    // The range is checked again beside the status, so that the day arithmetic below gets only
    // values it can handle.
    if (m_status != valid || !IsInRange(m_value)) {
        return false;
    }
    // Rounding to the millisecond absorbs the binary fraction error of the double.
    const auto totalMs =
        static_cast<std::int64_t>(std::llround(ToLinear(m_value) * static_cast<double>(kMsPerDay)));
    std::int64_t days = totalMs / kMsPerDay;
    std::int64_t msOfDay = totalMs % kMsPerDay;
    // The remainder has the sign of the total, so times before day 0 borrow a day. -0.75 is
    // -64800000 ms, which becomes day -1 and 21600000 ms, 06:00.
    if (msOfDay < 0) {
        msOfDay += kMsPerDay;
        --days;
    }
    const std::int64_t unixDays = days - kOleEpochBeforeUnix;
    const CivilDate date = CivilFromDays(unixDays);
    fields.year = static_cast<int>(date.year);
    fields.month = date.month;
    fields.day = date.day;
    fields.hour = static_cast<int>(msOfDay / 3600000);
    fields.minute = static_cast<int>(msOfDay / 60000 % 60);
    fields.second = static_cast<int>(msOfDay / 1000 % 60);
    fields.millisecond = static_cast<int>(msOfDay % 1000);
    // 1970-01-01 was a Thursday.
    fields.dayOfWeek = static_cast<int>(((unixDays + 4) % 7 + 7) % 7) + 1;
    fields.dayOfYear = static_cast<int>(unixDays - DaysFromCivil(date.year, 1, 1)) + 1;
    return true;
}

std::string COleDateTime::FormatWithMilliseconds() const {
    char buffer[kMillisecondTextSize];
    return std::string(FormatWithMilliseconds(buffer));
}

// The result points into the caller's buffer and must not outlive it. No NUL is written, so the
// text is only usable through its length; an invalid date gives an empty view and leaves the
// buffer alone.
std::string_view COleDateTime::FormatWithMilliseconds(char (&buffer)[kMillisecondTextSize]) const {
    Fields f{};
    if (!GetFields(f)) {
        return {};
    }
    // Fills a fixed-width number from its last digit backwards, so short values get leading zeros:
    // 7 in two digits is "07", the year 987 is "0987".
    const auto put = [&buffer](std::size_t at, int value, int digits) {
        for (std::size_t end = at + static_cast<std::size_t>(digits); end > at; value /= 10) {
            buffer[--end] = static_cast<char>('0' + value % 10);
        }
    };
    put(0, f.year, 4);
    buffer[4] = '-';
    put(5, f.month, 2);
    buffer[7] = '-';
    put(8, f.day, 2);
    buffer[10] = ' ';
    put(11, f.hour, 2);
    buffer[13] = ':';
    put(14, f.minute, 2);
    buffer[16] = ':';
    put(17, f.second, 2);
    buffer[19] = '.';
    put(20, f.millisecond, 3);
    return {buffer, kMillisecondTextSize};
}

// Breaks the whole date down to return one member, so code that needs several fields does better
// with a single GetFields. -1 marks an invalid date, as no field of a valid one is negative.
int COleDateTime::Field(int Fields::*member) const {
    Fields f{};
    return GetFields(f) ? f.*member : -1;
}

int COleDateTime::GetYear() const {
    return Field(&Fields::year);
}
int COleDateTime::GetMonth() const {
    return Field(&Fields::month);
}
int COleDateTime::GetDay() const {
    return Field(&Fields::day);
}
int COleDateTime::GetHour() const {
    return Field(&Fields::hour);
}
int COleDateTime::GetMinute() const {
    return Field(&Fields::minute);
}
int COleDateTime::GetSecond() const {
    return Field(&Fields::second);
}
int COleDateTime::GetMillisecond() const {
    return Field(&Fields::millisecond);
}
int COleDateTime::GetDayOfWeek() const {
    return Field(&Fields::dayOfWeek);
}
int COleDateTime::GetDayOfYear() const {
    return Field(&Fields::dayOfYear);
}

std::string COleDateTime::Format(const char* format) const {
    Fields f{};
    if (!GetFields(f) || format == nullptr || *format == '\0') {
        return {};
    }
    std::tm parts{};
    // std::tm counts years from 1900 and months, weekdays and days of the year from 0, where
    // Fields counts the last three from 1.
    parts.tm_year = f.year - 1900;
    parts.tm_mon = f.month - 1;
    parts.tm_mday = f.day;
    parts.tm_hour = f.hour;
    parts.tm_min = f.minute;
    parts.tm_sec = f.second;
    parts.tm_wday = f.dayOfWeek - 1;
    parts.tm_yday = f.dayOfYear - 1;
    parts.tm_isdst = -1;
    std::vector<char> buffer(128);
    // strftime returns 0 both when the buffer is too small and when the text is empty. The buffer
    // therefore grows from 128 to 32768 bytes and then gives up, so a format that yields nothing
    // ends as an empty string too.
    for (; buffer.size() <= 65536; buffer.resize(buffer.size() * 4)) {
        const size_t length = std::strftime(buffer.data(), buffer.size(), format, &parts);
        if (length > 0) {
            return std::string(buffer.data(), length);
        }
    }
    return {};
}

std::string COleDateTime::Format() const {
    return Format("%Y-%m-%d %H:%M:%S");
}

namespace {

// The zone's offset from UTC at a moment, in seconds; false when the C library cannot tell.
bool OffsetAt(std::time_t moment, long& offset) {
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) {
        return false;
    }
    // Seconds east of UTC, so the offset is subtracted to get from local time to UTC.
    offset = local.tm_gmtoff;
    return true;
}

// The moment a local calendar time names, through the C library's time-zone rules. mktime
// looks at the zone file again on every call (a stat of /etc/localtime each time), which a
// get of thousands of files pays several times per file; localtime_r does not. So where the
// zone keeps one offset from a day before the time to a day after it, the moment is the
// fields read as UTC less that offset; only near a change of offset (a time that is missing
// or repeated locally) does mktime decide, as it always did.
bool LocalFieldsToTimeT(int year, int month, int day, int hour, int minute, int second,
                        std::time_t& moment) {
    constexpr std::time_t kDay = 86400;
    const std::int64_t asUtc = DaysFromCivil(year, month, day) * kDay + std::int64_t{hour} * 3600 +
                               std::int64_t{minute} * 60 + second;
    long before = 0;
    long after = 0;
    // The fields read as UTC miss the true moment by the offset, which is less than a day, so the
    // two probes enclose it. With 3600 on both sides, 12:00 local becomes 11:00 UTC.
    if (month >= 1 && month <= 12 && OffsetAt(static_cast<std::time_t>(asUtc - kDay), before) &&
        OffsetAt(static_cast<std::time_t>(asUtc + kDay), after) && before == after) {
        const auto candidate = static_cast<std::time_t>(asUtc - before);
        long own = 0;
        // Asks at the moment itself as well, in case the offset changed and changed back between
        // the two probes.
        if (OffsetAt(candidate, own) && own == before) {
            moment = candidate;
            return true;
        }
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // Leaves it to mktime to find out whether daylight saving time applies.
    parts.tm_isdst = -1;
    errno = 0;
    moment = std::mktime(&parts);
    // -1 is also a real moment, one second before 1970 in UTC, so it counts as a failure only
    // together with errno, cleared above.
    return !(moment == static_cast<std::time_t>(-1) && errno != 0);
}

}  // namespace

bool COleDateTime::ToTimeT(std::time_t& moment) const {
    Fields f{};
    // Whole seconds only; a caller that needs the milliseconds reads them from the date itself.
    return GetFields(f) &&
           LocalFieldsToTimeT(f.year, f.month, f.day, f.hour, f.minute, f.second, moment);
}

COleDateTime COleDateTime::operator+(double days) const {
    if (m_status != valid) {
        return *this;
    }
    // Added on the linear count, since raw values would go wrong before day 0: -1.25 plus half a
    // day is -0.25, stored as -1.75, 18:00 on the same day. A sum outside the range gives an
    // invalid date through the constructor.
    return COleDateTime(FromLinear(ToLinear(m_value) + days));
}

COleDateTime COleDateTime::operator-(double days) const {
    return *this + -days;
}

double COleDateTime::operator-(const COleDateTime& other) const {
    // In days, with the time as a fraction: from -1.25 to 0.25 is exactly one day, not 1.5.
    return ToLinear(m_value) - ToLinear(other.m_value);
}

bool COleDateTime::operator==(const COleDateTime& other) const {
    // The doubles are compared exactly, so two dates that print alike can differ when one of them
    // was computed.
    return m_status == other.m_status && m_value == other.m_value;
}

bool COleDateTime::operator<(const COleDateTime& other) const {
    // Compared raw, -1.75 would come before -1.25, although 18:00 follows 06:00 on that day.
    return ToLinear(m_value) < ToLinear(other.m_value);
}

COleDateTime FileTimeToOleDateTime(FileTime fileTime) {
    std::time_t seconds = 0;
    long nanoseconds = 0;
    UnixFromFileTime(fileTime, seconds, nanoseconds);
    std::tm local{};
    COleDateTime date;
    if (localtime_r(&seconds, &local) == nullptr ||
        !date.SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, static_cast<int>(nanoseconds / 1000000))) {
        // SetDateTime marks its own failure, but it is not reached when localtime_r fails, so the
        // status is set here for both.
        date.SetStatus(COleDateTime::invalid);
    }
    return date;
}

bool OleDateTimeToFileTime(const COleDateTime& date, FileTime& fileTime) {
    std::time_t seconds = 0;
    if (!date.ToTimeT(seconds) || static_cast<std::int64_t>(seconds) < -kFileTimeEpochBeforeUnix) {
        return false;
    }
    // ToTimeT left the milliseconds out, and they are put back here. Finer parts of a file time do
    // not survive a round trip, since FileTimeToOleDateTime cuts them off.
    fileTime = FileTimeFromUnix(seconds, static_cast<long>(date.GetMillisecond()) * 1000000);
    return true;
}

}  // namespace qst::platform
