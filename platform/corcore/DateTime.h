#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>

class TLocale;

// The platform's numbered date-time formats (LookupDateTimeParsingFormatString).
enum DateTimeParsingFormats {
    DTPF_DATETIME_FRACTION = 4, // 2024-02-29 13:45:07.250000
    DTPF_DATETIME = 10, // 2024-02-29 13:45:07
    DTPF_TIME = 12, // 13:45:07
    DTPF_DATE = 18, // 2024-02-29
    DTPF_DATETIME_MILLIS = 40, // 2024-02-29 13:45:07.250
    DTPF_DISPLAY = 45, // local time shown to the user
    DTPF_COMPACT = 47, // 20240229134507, for statement ids
};

// The pattern of a numbered format; an unknown number raises CorvaneException.
TString LookupDateTimeParsingFormatString(int format);

// A point in time in UTC with microsecond resolution, years 1 to 9999, or a time of day without a
// date (HasDate false).
//
// Patterns of Format and ParseDateTime: %Y year (4 digits), %m month, %d day, %H hour (24-hour),
// %M minute, %s or %S second (2 digits each), %f microseconds (6 digits), %l milliseconds
// (3 digits), %% a percent sign; every other character stands for itself. Parsing %f accepts 1 to
// 9 digits and keeps microseconds (later digits are dropped).
class DateTime
{
public:
    // The civil date and the time of day at once, for callers that need several of them per value:
    // each date getter computes the civil date anew.
    struct Fields
    {
        int year;
        int month;
        int day;
        int hour;
        int minute;
        int second;
        int microsecond;
    };

    // The smallest fraction of a second that counts: below it a fraction is taken as zero.
    static constexpr double s_accuracy = 0.5e-6;

    // 1970-01-01 00:00:00.
    DateTime() = default;
    // fraction: seconds below one, rounded to microseconds. Out-of-range fields raise
    // CorvaneException.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, double fraction = 0.0);

    // False, with out unchanged, when a field is out of range: for values read in bulk, where a
    // bad one is an expected answer.
    static bool TryFromFields(
        int year, int month, int day, int hour, int minute, int second, int microsecond, DateTime &out);
    static DateTime FromMicroseconds(int64_t microsecondsSinceEpoch);
    static DateTime FromTimeOfDay(int hour, int minute, int second, int microsecond = 0);
    // An OLE automation date: days since 1899-12-30, the fraction being the time of day.
    static DateTime FromOleDate(double oleDate);
    static DateTime GetUniversalTime();
    // Now, as the local wall-clock time.
    static DateTime GetLocalTime();

    static bool IsValidDate(int year, int month, int day);

    Fields GetFields() const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMicroseconds() const;
    int GetMilliseconds() const { return GetMicroseconds() / 1000; }
    // The fraction of the second, 0 <= fraction < 1.
    double GetFraction() const { return GetMicroseconds() / 1e6; }
    bool HasDate() const { return m_hasDate; }
    int64_t GetMicrosecondsSinceEpoch() const { return m_micros; }
    // The same day at midnight.
    DateTime GetDatePart() const;

    // The default form: format 4 when there is a fraction, else 10 (12 without a date).
    TString Format() const;
    TString Format(const TString &pattern) const;
    TString Format(const TString &pattern, const TLocale &locale) const;

    // True and out set when the whole text matches the pattern; blanks around the text are allowed.
    static bool ParseDateTime(const TString &text, const TString &pattern, DateTime &out);
    // Formats 4 (with 1 to 9 fraction digits), 10, the same two with a 'T' between date and time, 18, then
    // a time of day with and without a fraction (12).
    static bool ParseDateTimeTryAllFormats(const TString &text, DateTime &out);

    int Compare(const DateTime &other) const;
    bool operator==(const DateTime &other) const { return Compare(other) == 0; }
    bool operator!=(const DateTime &other) const { return Compare(other) != 0; }
    bool operator<(const DateTime &other) const { return Compare(other) < 0; }
    bool operator>(const DateTime &other) const { return Compare(other) > 0; }
    bool operator<=(const DateTime &other) const { return Compare(other) <= 0; }
    bool operator>=(const DateTime &other) const { return Compare(other) >= 0; }

private:
    int64_t m_micros = 0; // since 1970-01-01 00:00:00 UTC; the time of day alone when !m_hasDate
    bool m_hasDate = true;
};
