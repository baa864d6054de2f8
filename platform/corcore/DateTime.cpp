/*
 * Keeps a moment as one signed count of microseconds since 1970-01-01, with a flag that marks a
 * bare time of day. Building a value checks the fields and turns the date into a day number with
 * DaysFromCivil; the getters split the count with FloorDiv and turn the day number back with
 * CivilFromDays. Format and ParseDateTime walk a pattern one character at a time and share the
 * same % codes, so text written with a pattern can be read back with it. GetLocalTime is the one
 * place where a zone offset is added; formatting and parsing convert nothing.
 */
#include "platform/corcore/DateTime.h"

#include "platform/corcore/TLocale.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;

struct FormatEntry
{
    int number;
    const char16_t *pattern;
};

// Searched by number, so the order is free. DTPF_DATETIME and DTPF_DISPLAY share one pattern:
// whoever formats for display must pass a value that is already local time.
constexpr FormatEntry kFormats[] = {
    {DTPF_DATETIME_FRACTION, u"%Y-%m-%d %H:%M:%s.%f"},
    {DTPF_DATETIME, u"%Y-%m-%d %H:%M:%s"},
    {DTPF_TIME, u"%H:%M:%s"},
    {DTPF_DATE, u"%Y-%m-%d"},
    {DTPF_DATETIME_MILLIS, u"%Y-%m-%d %H:%M:%s.%l"},
    {DTPF_DISPLAY, u"%Y-%m-%d %H:%M:%s"},
    {DTPF_COMPACT, u"%Y%m%d%H%M%s"},
};

// Tried in order by ParseDateTimeTryAllFormats; the 'T' forms are what ISO 8601 writers send.
constexpr const char16_t *kParsePatterns[] = {
    u"%Y-%m-%d %H:%M:%s.%f",
    u"%Y-%m-%d %H:%M:%s",
    u"%Y-%m-%dT%H:%M:%s.%f",
    u"%Y-%m-%dT%H:%M:%s",
    u"%Y-%m-%d",
    u"%H:%M:%s.%f",
    u"%H:%M:%s",
};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Years are counted from 1 March, so that a leap day is the last day of its year; January and
    // February therefore belong to the year before. For 2024-02-29 the year becomes 2023.
    year -= month <= 2;
    // An era is 400 years, after which the calendar repeats. The shift by 399 makes the division
    // round down for negative years, which keeps yearOfEra within 0 to 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March counts as month 0 and February as month 11; (153 * m + 2) / 5 is the number of days
    // before month m. For 29 February: (153 * 11 + 2) / 5 = 337, plus 28 gives 365.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the days in an era and 719468 the days from 0000-03-01 to 1970-01-01. For
    // 2024-02-29: 5 * 146097 + 8765 - 719468 = 19782.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

struct Civil
{
    int year;
    int month;
    int day;
};

// The inverse of DaysFromCivil, with the same eras and March-based years; a change to one needs
// the matching change in the other.
Civil CivilFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, so that a plain division by 365 gives the year. Day
    // 19782 has dayOfEra 8765, and (8765 - 6) / 365 = 23; without the correction 8765 / 365 would
    // give 24.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February go back to the following calendar year: 23 + 5 * 400 + 1 = 2024.
    const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

// Division that rounds down, where C++ rounds toward zero. One microsecond before 1970 must fall
// on day -1, not day 0; otherwise its time of day would come out negative.
int64_t FloorDiv(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    if ((value % divisor) != 0 && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

const int64_t kMinMicros = DaysFromCivil(1, 1, 1) * kMicrosPerDay;
// The last microsecond of 9999-12-31: the start of the day after, less one.
const int64_t kMaxMicros = (DaysFromCivil(9999, 12, 31) + 1) * kMicrosPerDay - 1;

void AppendNumber(TString &out, int64_t value, int width)
{
    out += TString::number(static_cast<long long>(value), 10, width, u'0');
}

// Reads between minDigits and maxDigits digits; returns the count read (0 on failure).
int ReadDigits(const TString &text, size_t &position, int minDigits, int maxDigits, int64_t &value)
{
    // At most nine digits are asked for by the callers here, so the value can't overflow. On
    // failure the position may already have moved, so the caller must give up on the whole text.
    value = 0;
    int count = 0;
    while (count < maxDigits && position < text.size() && text[position] >= u'0' && text[position] <= u'9') {
        value = value * 10 + (text[position] - u'0');
        ++position;
        ++count;
    }
    return count >= minDigits ? count : 0;
}

} // namespace

TString LookupDateTimeParsingFormatString(int format)
{
    for (const FormatEntry &entry : kFormats) {
        if (entry.number == format)
            return TString(entry.pattern);
    }
    throw CorvaneException(TFormatString(u"Unknown date-time format %1").arg(format));
}

bool DateTime::IsValidDate(int year, int month, int day)
{
    // The month has to be checked before it is used as an index into the table below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 and 2024 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int lastDay = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= lastDay;
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, double fraction)
{
    // Written as a negated range test so that NaN, for which each comparison is false, is refused
    // too.
    if (!(fraction >= 0.0 && fraction < 1.0))
        throw CorvaneException(u"Invalid date or time");
    int64_t micros = std::llround(fraction * 1e6);
    // Rounding can reach a full second: 0.9999996 gives 1000000. It is held at 999999, since
    // TryFromFields would refuse it and a carry could run through to the next year.
    if (micros >= kMicrosPerSecond)
        micros = kMicrosPerSecond - 1;
    if (!TryFromFields(year, month, day, hour, minute, second, static_cast<int>(micros), *this))
        throw CorvaneException(u"Invalid date or time");
}

bool DateTime::TryFromFields(
    int year, int month, int day, int hour, int minute, int second, int microsecond, DateTime &out)
{
    if (!IsValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59 || microsecond < 0 || microsecond >= kMicrosPerSecond)
        return false;
    // The seconds of the day stay below 86400 and fit an int; the product with kMicrosPerSecond is
    // 64-bit.
    out.m_micros = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kMicrosPerDay +
        ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + microsecond;
    // out may have held a time of day before, so the flag has to be set again.
    out.m_hasDate = true;
    return true;
}

DateTime DateTime::FromMicroseconds(int64_t microsecondsSinceEpoch)
{
    // Keeps the year within 1 to 9999, which the four-digit %Y and the int fields of Civil rely
    // on.
    if (microsecondsSinceEpoch < kMinMicros || microsecondsSinceEpoch > kMaxMicros)
        throw CorvaneException(u"Date-time out of range");
    DateTime value;
    value.m_micros = microsecondsSinceEpoch;
    return value;
}

DateTime DateTime::FromTimeOfDay(int hour, int minute, int second, int microsecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || microsecond < 0 ||
        microsecond >= kMicrosPerSecond)
        throw CorvaneException(u"Invalid time of day");
    DateTime value;
    // 13:45:07 is stored as 49507 seconds, that is 49507000000 microseconds.
    value.m_micros = ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + microsecond;
    value.m_hasDate = false;
    return value;
}

DateTime DateTime::FromOleDate(double oleDate)
{
    if (!std::isfinite(oleDate))
        throw CorvaneException(u"Invalid OLE date");
    // Before 1899-12-30 the whole part counts days back while the fraction still runs forward.
    const double wholeDays = std::trunc(oleDate);
    // For -1.25 the whole part is -1 and the fraction 0.25, which gives 1899-12-29 06:00, not
    // 1899-12-28 18:00.
    const double dayFraction = std::fabs(oleDate - wholeDays);
    const double epochDays = static_cast<double>(DaysFromCivil(1899, 12, 30));
    const double micros = (wholeDays + epochDays) * static_cast<double>(kMicrosPerDay) +
        std::round(dayFraction * static_cast<double>(kMicrosPerDay));
    // Checked while still a double, because converting a double that doesn't fit an int64_t is
    // undefined. The limits are rounded as doubles, so FromMicroseconds tests the exact integer
    // once more.
    if (micros < static_cast<double>(kMinMicros) || micros > static_cast<double>(kMaxMicros))
        throw CorvaneException(u"OLE date out of range");
    return FromMicroseconds(static_cast<int64_t>(micros));
}

DateTime DateTime::GetUniversalTime()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return FromMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

DateTime DateTime::GetLocalTime()
{
    DateTime now = GetUniversalTime();
    // Rounds down so that a clock set before 1970 also gives the second that contains the moment.
    const std::time_t seconds = static_cast<std::time_t>(FloorDiv(now.m_micros, kMicrosPerSecond));
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_gmtoff is the seconds east of UTC, daylight saving included. The result holds wall-clock
    // time in a type that otherwise means UTC, so it must not be compared with UTC values or taken
    // as an instant.
    now.m_micros += static_cast<int64_t>(local.tm_gmtoff) * kMicrosPerSecond;
    return now;
}

DateTime::Fields DateTime::GetFields() const
{
    const int64_t days = FloorDiv(m_micros, kMicrosPerDay);
    // A time of day reports 1970-01-01, the same date that GetYear, GetMonth and GetDay give for
    // it.
    const Civil civil = m_hasDate ? CivilFromDays(days) : Civil{1970, 1, 1};
    const int64_t microsOfDay = m_micros - days * kMicrosPerDay;
    return {civil.year, civil.month, civil.day, static_cast<int>(microsOfDay / (3600 * kMicrosPerSecond)),
        static_cast<int>(microsOfDay / (60 * kMicrosPerSecond) % 60),
        static_cast<int>(microsOfDay / kMicrosPerSecond % 60), static_cast<int>(microsOfDay % kMicrosPerSecond)};
}

int DateTime::GetYear() const
{
    return m_hasDate ? CivilFromDays(FloorDiv(m_micros, kMicrosPerDay)).year : 1970;
}

int DateTime::GetMonth() const
{
    return m_hasDate ? CivilFromDays(FloorDiv(m_micros, kMicrosPerDay)).month : 1;
}

int DateTime::GetDay() const
{
    return m_hasDate ? CivilFromDays(FloorDiv(m_micros, kMicrosPerDay)).day : 1;
}

namespace {
// Microseconds since the midnight at or before the value, never negative: for -1 it is
// 86399999999, the last microsecond of 1969-12-31.
int64_t MicrosOfDay(int64_t micros)
{
    return micros - FloorDiv(micros, kMicrosPerDay) * kMicrosPerDay;
}
} // namespace

int DateTime::GetHour() const
{
    return static_cast<int>(MicrosOfDay(m_micros) / (3600 * kMicrosPerSecond));
}

int DateTime::GetMinute() const
{
    return static_cast<int>(MicrosOfDay(m_micros) / (60 * kMicrosPerSecond) % 60);
}

int DateTime::GetSecond() const
{
    return static_cast<int>(MicrosOfDay(m_micros) / kMicrosPerSecond % 60);
}

int DateTime::GetMicroseconds() const
{
    return static_cast<int>(MicrosOfDay(m_micros) % kMicrosPerSecond);
}

DateTime DateTime::GetDatePart() const
{
    DateTime value;
    value.m_micros = FloorDiv(m_micros, kMicrosPerDay) * kMicrosPerDay;
    value.m_hasDate = m_hasDate;
    // A value without a date has no day to keep, so it becomes the time of day 00:00:00, still
    // without a date.
    if (!m_hasDate)
        value.m_micros = 0;
    return value;
}

TString DateTime::Format() const
{
    // A time of day with a fraction has no numbered format in kFormats, hence the literal pattern.
    if (!m_hasDate)
        return Format(GetMicroseconds() != 0 ? TString(u"%H:%M:%s.%f") : LookupDateTimeParsingFormatString(DTPF_TIME));
    return Format(LookupDateTimeParsingFormatString(GetMicroseconds() != 0 ? DTPF_DATETIME_FRACTION : DTPF_DATETIME));
}

TString DateTime::Format(const TString &pattern) const
{
    return Format(pattern, TLocale::GetISODefaultLocale());
}

TString DateTime::Format(const TString &pattern, const TLocale &) const
{
    // Only the ISO locale exists here, and its patterns hold numbers only.
    TString out;
    out.reserve(pattern.size() + 8);
    for (size_t position = 0; position < pattern.size(); ++position) {
        const char16_t ch = pattern[position];
        // A single '%' at the very end has no code after it and is copied as it is.
        if (ch != u'%' || position + 1 >= pattern.size()) {
            out.push_back(ch);
            continue;
        }
        const char16_t code = pattern[++position];
        switch (code) {
        case u'Y':
            AppendNumber(out, GetYear(), 4);
            break;
        case u'm':
            AppendNumber(out, GetMonth(), 2);
            break;
        case u'd':
            AppendNumber(out, GetDay(), 2);
            break;
        case u'H':
            AppendNumber(out, GetHour(), 2);
            break;
        case u'M':
            AppendNumber(out, GetMinute(), 2);
            break;
        case u's':
        case u'S':
            AppendNumber(out, GetSecond(), 2);
            break;
        case u'f':
            AppendNumber(out, GetMicroseconds(), 6);
            break;
        // Milliseconds are cut, not rounded: 250999 microseconds print as 250.
        case u'l':
            AppendNumber(out, GetMilliseconds(), 3);
            break;
        case u'%':
            out.push_back(u'%');
            break;
        // An unknown code is copied through with its '%', whereas ParseDateTime refuses a pattern
        // that holds one.
        default:
            out.push_back(u'%');
            out.push_back(code);
            break;
        }
    }
    return out;
}

bool DateTime::ParseDateTime(const TString &rawText, const TString &pattern, DateTime &out)
{
    const TString text = rawText.trimmed();
    // Fields that the pattern doesn't name keep these values, so "%Y-%m" reads as the first of the
    // month at midnight.
    int64_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, micros = 0;
    bool hasDate = false;
    size_t position = 0;
    for (size_t patternIndex = 0; patternIndex < pattern.size(); ++patternIndex) {
        const char16_t ch = pattern[patternIndex];
        // "%%" is left to the literal comparison below the switch.
        if (ch == u'%' && patternIndex + 1 < pattern.size() && pattern[patternIndex + 1] != u'%') {
            const char16_t code = pattern[++patternIndex];
            int64_t value = 0;
            int digits = 0;
            switch (code) {
            case u'Y':
                // Exactly four digits, so that DTPF_COMPACT, which has no separators, splits at
                // the right place.
                digits = ReadDigits(text, position, 4, 4, year);
                hasDate = true;
                break;
            case u'm':
                digits = ReadDigits(text, position, 1, 2, month);
                hasDate = true;
                break;
            case u'd':
                digits = ReadDigits(text, position, 1, 2, day);
                hasDate = true;
                break;
            case u'H':
                digits = ReadDigits(text, position, 1, 2, hour);
                break;
            case u'M':
                digits = ReadDigits(text, position, 1, 2, minute);
                break;
            case u's':
            case u'S':
                digits = ReadDigits(text, position, 1, 2, second);
                break;
            case u'f':
                digits = ReadDigits(text, position, 1, 9, value);
                // Scales to six digits: ".25" reads as 25 and becomes 250000, while ".123456789"
                // is cut to 123456.
                for (int scale = digits; scale < 6; ++scale)
                    value *= 10;
                for (int scale = 6; scale < digits; ++scale)
                    value /= 10;
                micros = value;
                break;
            case u'l':
                digits = ReadDigits(text, position, 3, 3, value);
                micros = value * 1000;
                break;
            default:
                return false;
            }
            if (digits == 0)
                return false;
            continue;
        }
        if (ch == u'%')
            ++patternIndex; // "%%" stands for one '%'
        if (position >= text.size() || text[position] != ch)
            return false;
        ++position;
    }
    // Text left over is a mismatch; this is what stops "%Y-%m-%d" from accepting a full date-time.
    if (position != text.size())
        return false;
    // No lower bounds are needed, since ReadDigits takes no sign. This test also means that
    // FromTimeOfDay below can't throw.
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    if (!hasDate) {
        out = FromTimeOfDay(
            static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second), static_cast<int>(micros));
        return true;
    }
    if (!IsValidDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)))
        return false;
    DateTime value;
    value.m_micros = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kMicrosPerDay +
        ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + micros;
    out = value;
    return true;
}

bool DateTime::ParseDateTimeTryAllFormats(const TString &text, DateTime &out)
{
    // Each pattern has to match the whole text, so a shorter one can't take the front part of a
    // longer text. A failed attempt leaves out unchanged.
    for (const char16_t *pattern : kParsePatterns) {
        if (ParseDateTime(text, TString(pattern), out))
            return true;
    }
    return false;
}

int DateTime::Compare(const DateTime &other) const
{
    // Any time of day sorts before any dated value. The counts can't be compared across the two
    // kinds, because one starts at midnight and the other at 1970.
    if (m_hasDate != other.m_hasDate)
        return m_hasDate ? 1 : -1;
    if (m_micros != other.m_micros)
        return m_micros < other.m_micros ? -1 : 1;
    return 0;
}
