/*
 * Tests a date type that stores days since 1899-12-30 in a double, with the time of day as the
 * fraction, and its conversions to calendar fields, text, Unix times and file times. Tables of
 * known dates are run in both directions where possible, and one shared helper compares the
 * fields. Conversions to local time depend on the process's time zone, so those tests use a
 * fixture that sets the zone and puts it back to UTC. Invalid dates are followed through as well:
 * they answer -1, format as empty text and refuse to convert.
 */
#include "platform/OleDateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qst::platform {
namespace {

// The members follow the order of the date constructor's arguments. Nothing is checked here, so
// the struct can also hold impossible dates for the tests that need them.
struct Calendar {
    int year, month, day, hour, minute, second, millisecond;
};

// Uses EXPECT rather than ASSERT, so one wrong date reports all its wrong fields together.
void ExpectFields(const COleDateTime& date, const Calendar& c, const std::string& where) {
    EXPECT_EQ(date.GetYear(), c.year) << where;
    EXPECT_EQ(date.GetMonth(), c.month) << where;
    EXPECT_EQ(date.GetDay(), c.day) << where;
    EXPECT_EQ(date.GetHour(), c.hour) << where;
    EXPECT_EQ(date.GetMinute(), c.minute) << where;
    EXPECT_EQ(date.GetSecond(), c.second) << where;
    EXPECT_EQ(date.GetMillisecond(), c.millisecond) << where;
}

TEST(OleDateTime, CalendarAndValueAgreeBothWays) {
    struct Case {
        Calendar calendar;
        double value;
    };
    // 61 follows from 2.0 for January 1st, 1900 plus 31 and 28 days. Below zero the sign covers
    // the day alone: -2.75 is day -2, December 28th, plus 0.75 of a day, 18:00. The last two rows
    // are the ends of the valid range.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 0, 0, 0, 0}, 1.0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{1900, 3, 1, 0, 0, 0, 0}, 61.0},  // 1900 was not a leap year
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
        {{2024, 2, 29, 18, 0, 0, 0}, 45351.75},
        {{1899, 12, 30, 6, 0, 0, 0}, 0.25},
        // Before day 0 the whole days count backwards, the time of day forwards.
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
        {{1899, 12, 29, 0, 0, 0, 0}, -1.0},
        {{1899, 12, 28, 18, 0, 0, 0}, -2.75},
        {{100, 1, 1, 0, 0, 0, 0}, -657434.0},
        {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
    };
    for (const Case& c : cases) {
        const Calendar& k = c.calendar;
        const COleDateTime fromFields(k.year, k.month, k.day, k.hour, k.minute, k.second);
        EXPECT_EQ(fromFields.GetStatus(), COleDateTime::valid);
        EXPECT_DOUBLE_EQ(fromFields.GetValue(), c.value) << k.year << "-" << k.month;
        ExpectFields(COleDateTime(c.value), k, std::to_string(c.value));
    }
}

TEST(OleDateTime, MillisecondsSurviveWithoutRollingOver) {
    // Near day 45351 a double resolves about 0.6 microseconds, so the stored value may lie just
    // under the millisecond. Cutting it off could give 998, while careless rounding could carry
    // into the next day.
    const COleDateTime date(2024, 2, 29, 23, 59, 59, 999);
    ExpectFields(date, {2024, 2, 29, 23, 59, 59, 999}, "last millisecond");
    // The wire carries whole days and milliseconds of the day.
    const COleDateTime fromWire(45351.0 + 86399999.0 / 86400000.0);
    ExpectFields(fromWire, {2024, 2, 29, 23, 59, 59, 999}, "from wire");
}

TEST(OleDateTime, OutOfRangeIsInvalidAndAnswersMinusOne) {
    // The rows step just outside the limits of month, day, year and time fields. 1900-02-29 fails
    // because a century year is a leap year only when 400 divides it, which is why 2000-02-29 is
    // valid further down.
    const Calendar bad[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0},   {2024, 0, 1, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0},    {99, 12, 31, 0, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0, 0},   {2024, 1, 1, 0, 60, 0, 0},
        {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000}, {1900, 2, 29, 0, 0, 0, 0},
    };
    for (const Calendar& c : bad) {
        COleDateTime date(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
        EXPECT_EQ(date.GetStatus(), COleDateTime::invalid) << c.year << "-" << c.month;
        EXPECT_EQ(date.GetYear(), -1);
        EXPECT_EQ(date.GetSecond(), -1);
        EXPECT_EQ(date.Format(), "");
    }
    EXPECT_TRUE(COleDateTime(2000, 2, 29, 0, 0, 0).IsValid());
    // The first two values lie one day beyond the ends of the range. NaN compares false with every
    // number, so a test for "too small or too large" would let it through.
    for (double value : {-657435.0, 2958466.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(COleDateTime(value).GetStatus(), COleDateTime::invalid) << value;
    }
    COleDateTime null;
    null.SetStatus(COleDateTime::null);
    // The null status hides the fields just as the invalid one does.
    EXPECT_EQ(null.GetDay(), -1);
}

TEST(OleDateTime, WeekdayAndDayOfYear) {
    // Days run from 1 for Sunday to 7 for Saturday, and day 0 is a Saturday. The day before it
    // must give 6, although the remainder of a negative number is negative in C++.
    EXPECT_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).GetDayOfWeek(), 7);  // Saturday
    EXPECT_EQ(COleDateTime(1970, 1, 1, 0, 0, 0).GetDayOfWeek(), 5);    // Thursday
    EXPECT_EQ(COleDateTime(2026, 12, 13, 0, 0, 0).GetDayOfWeek(), 1);  // Sunday
    EXPECT_EQ(COleDateTime(1899, 12, 29, 0, 0, 0).GetDayOfWeek(), 6);
    EXPECT_EQ(COleDateTime(2024, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
    // 31 days of January and 28 of February, plus one.
    EXPECT_EQ(COleDateTime(2023, 3, 1, 0, 0, 0).GetDayOfYear(), 60);
}

TEST(OleDateTime, ArithmeticAndOrderRunThroughDayZero) {
    const COleDateTime early(1899, 12, 29, 6, 0, 0);   // -1.25
    const COleDateTime later(1899, 12, 29, 12, 0, 0);  // -1.5
    // Comparing the raw values would give the wrong order, since -1.5 is less than -1.25 but six
    // hours later.
    EXPECT_LT(early, later);
    EXPECT_GT(later, early);
    EXPECT_DOUBLE_EQ(later - early, 0.25);

    // 18:00 on the 29th is stored as -1.75 but lies a quarter day before day 0, so half a day more
    // gives 0.25. Adding to the raw value would give -1.25, which is 06:00 on the same day.
    const COleDateTime crossed = COleDateTime(1899, 12, 29, 18, 0, 0) + 0.5;
    EXPECT_DOUBLE_EQ(crossed.GetValue(), 0.25);
    EXPECT_DOUBLE_EQ((crossed - 0.5).GetValue(), -1.75);

    // A server time-zone shift of a few hours, as the session applies it.
    COleDateTime shifted(2024, 3, 1, 1, 0, 0);
    // 5/24 has no exact binary form, so the hour comes out as 20:00:00 only if the fields are
    // rounded from the stored value.
    shifted -= 5.0 / 24;
    ExpectFields(shifted, {2024, 2, 29, 20, 0, 0, 0}, "shift back");
    shifted += 5.0 / 24;
    ExpectFields(shifted, {2024, 3, 1, 1, 0, 0, 0}, "shift forward");

    // One day past the last valid date makes the result invalid instead of wrapping round or
    // stopping at the limit.
    EXPECT_EQ((COleDateTime(9999, 12, 31, 0, 0, 0) + 1).GetStatus(), COleDateTime::invalid);
    COleDateTime invalid(2024, 2, 30, 0, 0, 0);
    EXPECT_EQ((invalid + 1).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTime, FormatsTheCalendarFields) {
    const COleDateTime date(2024, 7, 4, 9, 5, 3);
    EXPECT_EQ(date.Format(), "2024-07-04 09:05:03");
    EXPECT_EQ(date.Format("%Y-%m-%d %H:%M"), "2024-07-04 09:05");
    // July 4th is day 186 in a leap year: 182 days up to the end of June, plus 4.
    EXPECT_EQ(date.Format("%A %j"), "Thursday 186");
    EXPECT_EQ(date.Format(""), "");

    struct Case {
        COleDateTime date;
        const char* text;
    };
    // Years are padded to four digits and milliseconds to three. The 1899 row checks that the time
    // still runs forwards below day 0, and the impossible date gives empty text.
    const Case cases[] = {
        {COleDateTime(2024, 7, 4, 9, 5, 3, 7), "2024-07-04 09:05:03.007"},
        {COleDateTime(100, 1, 1, 0, 0, 0), "0100-01-01 00:00:00.000"},
        {COleDateTime(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
        {COleDateTime(1899, 12, 29, 18, 30, 0, 250), "1899-12-29 18:30:00.250"},
        {COleDateTime(2024, 2, 30, 0, 0, 0), ""},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.date.FormatWithMilliseconds(), test.text);
    }
}

TEST(FileTime, UnixAndFileTimesConvert) {
    EXPECT_EQ(FileTimeFromUnix(0), 116444736000000000ull);
    // File times count units of 100 nanoseconds from 1601, so one second adds 10000000 and 500
    // nanoseconds add 5.
    EXPECT_EQ(FileTimeFromUnix(1, 500), 116444736010000005ull);
    // One second before 1601 cannot be expressed in an unsigned count and gives 0.
    EXPECT_EQ(FileTimeFromUnix(-11644473601), 0u);

    std::time_t seconds = 0;
    long nanoseconds = 0;
    UnixFromFileTime(116444736010000005ull, seconds, nanoseconds);
    EXPECT_EQ(seconds, 1);
    EXPECT_EQ(nanoseconds, 500);
    UnixFromFileTime(0, seconds, nanoseconds);
    EXPECT_EQ(seconds, -11644473600);

    const FileTime now = GetCurrentFileTime();
    // The two clocks are read one after the other; 5e7 units allow five seconds between them.
    EXPECT_NEAR(static_cast<double>(now), static_cast<double>(FileTimeFromUnix(std::time(nullptr))),
                5e7);
}

// Runs the body with the process's time zone set to a POSIX TZ rule, then back to UTC.
class LocalZone : public testing::Test {
protected:
    // tzset makes the C library read the changed variable. The zone belongs to the whole process,
    // not to the test object.
    void Use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    // Runs after a failed ASSERT too, so a later test does not inherit the zone.
    void TearDown() override { Use("UTC"); }
};

TEST_F(LocalZone, FileTimesBecomeLocalDatesAndBack) {
    struct Case {
        const char* zone;
        std::time_t moment;
        Calendar local;
    };
    // POSIX rules count the offset westwards: "EST5" is five hours behind UTC and "IST-5:30" five
    // and a half ahead, which turns 12:00 into 17:30.
    const Case cases[] = {
        {"UTC", 0, {1970, 1, 1, 0, 0, 0, 0}},
        {"EST5EDT,M3.2.0,M11.1.0", 0, {1969, 12, 31, 19, 0, 0, 0}},
        // 2024-07-01 12:00 UTC falls in daylight saving time there.
        {"EST5EDT,M3.2.0,M11.1.0", 1719835200, {2024, 7, 1, 8, 0, 0, 0}},
        {"IST-5:30", 1719835200, {2024, 7, 1, 17, 30, 0, 0}},
    };
    for (const Case& c : cases) {
        Use(c.zone);
        const FileTime fileTime = FileTimeFromUnix(c.moment, 250000000);
        const COleDateTime local = FileTimeToOleDateTime(fileTime);
        Calendar expected = c.local;
        expected.millisecond = 250;
        ExpectFields(local, expected, c.zone);

        FileTime back = 0;
        ASSERT_TRUE(OleDateTimeToFileTime(local, back)) << c.zone;
        // One step of the double is about six file time units here, so an exact match relies on
        // rounding to whole milliseconds on the way back.
        EXPECT_EQ(back, fileTime) << c.zone;

        std::time_t moment = 0;
        ASSERT_TRUE(local.ToTimeT(moment));
        // Unix times hold whole seconds, so the 250 milliseconds are dropped.
        EXPECT_EQ(moment, c.moment) << c.zone;
        ExpectFields(COleDateTime::FromTimeT(c.moment), c.local, c.zone);
    }
}

// Local times name the moments the C library's mktime names, in zones with and without
// daylight saving time, on ordinary days and across the hours a change of offset skips or
// repeats, and on the days on either side of a change.
TEST_F(LocalZone, LocalTimesNameTheMomentsMktimeNames) {
    struct Case {
        const char* zone;
        Calendar day;  // every quarter hour of this day and the next is converted
    };
    const Case cases[] = {
        {"UTC", {2024, 7, 1, 0, 0, 0, 0}},
        {"IST-5:30", {2024, 3, 10, 0, 0, 0, 0}},
        // Spring forward on 2024-03-10 02:00, fall back on 2024-11-03 02:00.
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 3, 9, 0, 0, 0, 0}},
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 11, 2, 0, 0, 0, 0}},
        // The southern half: the change falls in April and October, at 02:00 and 03:00.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", {2024, 4, 6, 0, 0, 0, 0}},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", {2024, 10, 5, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Use(c.zone);
        for (int quarter = 0; quarter < 2 * 24 * 4; ++quarter) {
            // 192 quarters cover two days. Quarter 100 is the second day, hour 1, minute 0. The
            // chosen days lie well inside their months, so the day number needs no carry.
            const int day = c.day.day + quarter / 96;
            const int hour = quarter % 96 / 4;
            const int minute = quarter % 4 * 15;
            std::tm parts{};
            parts.tm_year = c.day.year - 1900;
            parts.tm_mon = c.day.month - 1;
            parts.tm_mday = day;
            parts.tm_hour = hour;
            parts.tm_min = minute;
            // -1 leaves it to mktime to decide about daylight saving time. On 2024-03-10 in the
            // EST zone 02:30 does not exist, and on 2024-11-03 01:30 comes twice; whichever moment
            // mktime picks is the expected one.
            parts.tm_isdst = -1;
            const std::time_t expected = std::mktime(&parts);
            std::time_t moment = 0;
            ASSERT_TRUE(
                COleDateTime(c.day.year, c.day.month, day, hour, minute, 0).ToTimeT(moment));
            EXPECT_EQ(moment, expected) << c.zone << " day " << day << " " << hour << ":" << minute;
        }
    }
}

TEST_F(LocalZone, CurrentTimeIsLocal) {
    Use("IST-5:30");
    const std::time_t now = std::time(nullptr);
    const double days = COleDateTime::GetCurrentTime() - COleDateTime::FromTimeT(now);
    EXPECT_LT(std::abs(days), 5.0 / 86400);
    Use("UTC");
    // 25569 is the day number of 1970-01-01, so the right side is the UTC date, which under this
    // zone must equal the local one.
    const double shift = COleDateTime::FromTimeT(now) - COleDateTime(25569.0 + now / 86400.0);
    EXPECT_LT(std::abs(shift), 1.0 / 86400);
}

TEST(FileTime, InvalidDatesDoNotConvert) {
    FileTime fileTime = 42;
    EXPECT_FALSE(OleDateTimeToFileTime(COleDateTime(2023, 2, 29, 0, 0, 0), fileTime));
    // A failed conversion must not touch the output; 42 is there to show it.
    EXPECT_EQ(fileTime, 42u);
    // Before file times begin.
    EXPECT_FALSE(OleDateTimeToFileTime(COleDateTime(1500, 1, 1, 0, 0, 0), fileTime));
}

}  // namespace
}  // namespace qst::platform
