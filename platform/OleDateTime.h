#pragma once

// Dates as the protocol and the records carry them.
//
// An OLE date counts days since midnight of 1899-12-30 as a double, with the time of day
// as the fraction. Before that day the integer part counts backwards while the fraction
// still counts forwards: -1.25 is 1899-12-29 06:00. Arithmetic and comparison therefore
// go through a linear day count, never through the raw value. Calendar breakdown is at
// millisecond resolution, the resolution the protocol carries.
//
// File times count 100-nanosecond units since 1601-01-01 UTC, as file systems of the
// protocol's origin stamp them.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace qst::platform {

using FileTime = std::uint64_t;

// Current time as a file time (UTC).
FileTime GetCurrentFileTime();
// Moments before 1601 give 0.
FileTime FileTimeFromUnix(std::time_t seconds, long nanoseconds = 0);
void UnixFromFileTime(FileTime fileTime, std::time_t& seconds, long& nanoseconds);

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    // 1899-12-30 00:00, valid.
    COleDateTime() = default;
    // A raw OLE date; invalid when not finite or outside the years 100 to 9999.
    explicit COleDateTime(double value);
    // A calendar date and time; invalid when a field is out of range.
    COleDateTime(int year, int month, int day, int hour, int minute, int second,
                 int millisecond = 0);

    // Now, in local time.
    static COleDateTime GetCurrentTime();
    // The local date and time of a moment.
    static COleDateTime FromTimeT(std::time_t moment);

    // Sets a calendar date and time; returns false and leaves the value invalid when a
    // field is out of range.
    [[nodiscard]] bool SetDateTime(int year, int month, int day, int hour, int minute, int second,
                                   int millisecond = 0);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    bool IsValid() const { return m_status == valid; }

    double GetValue() const { return m_value; }
    // Sets the raw value; the status follows as for the constructor.
    void SetValue(double value);

    // Calendar fields; -1 when the date is not valid. Day of week: 1 is Sunday.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMillisecond() const;
    int GetDayOfWeek() const;
    int GetDayOfYear() const;
    // The date as "YYYY-MM-DD HH:MM:SS.mmm", its fields worked out once (a cache file
    // writes one for each of thousands of files); an empty text when not valid.
    std::string FormatWithMilliseconds() const;
    // The same into a buffer of the caller's, without allocating: the text written there
    // (empty when not valid).
    static constexpr std::size_t kMillisecondTextSize = 23;
    std::string_view FormatWithMilliseconds(char (&buffer)[kMillisecondTextSize]) const;

    // strftime-style formatting of the calendar fields; an empty text when not valid.
    std::string Format(const char* format) const;
    // The one fixed form used wherever a date is written as text: "YYYY-MM-DD HH:MM:SS".
    std::string Format() const;

    // The moment this local date and time names; false when not valid or not
    // representable.
    [[nodiscard]] bool ToTimeT(std::time_t& moment) const;

    // Adding or subtracting days keeps the status; the result of a valid date can become
    // invalid when it leaves the valid range.
    COleDateTime operator+(double days) const;
    COleDateTime operator-(double days) const;
    COleDateTime& operator+=(double days) { return *this = *this + days; }
    COleDateTime& operator-=(double days) { return *this = *this - days; }
    // Days between two dates.
    double operator-(const COleDateTime& other) const;

    bool operator==(const COleDateTime& other) const;
    bool operator<(const COleDateTime& other) const;
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }
    bool operator>(const COleDateTime& other) const { return other < *this; }
    bool operator<=(const COleDateTime& other) const { return !(other < *this); }
    bool operator>=(const COleDateTime& other) const { return !(*this < other); }

private:
    struct Fields;
    [[nodiscard]] bool GetFields(Fields& fields) const;
    int Field(int Fields::*member) const;

    double m_value = 0.0;
    DateTimeStatus m_status = valid;
};

// A UTC file time as a local date; invalid when the conversion fails.
COleDateTime FileTimeToOleDateTime(FileTime fileTime);
// A local date as a UTC file time; false when the date is not valid or not representable.
[[nodiscard]] bool OleDateTimeToFileTime(const COleDateTime& date, FileTime& fileTime);

}  // namespace qst::platform
