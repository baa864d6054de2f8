/*
 * Checks that DateTime writes, reads and splits up calendar values without losing any of them.
 * Format numbers are turned into patterns by LookupDateTimeParsingFormatString, and the same
 * pattern then drives both Format and ParseDateTime, so most tests go from fields to text and
 * back. Values cluster around the places where date arithmetic tends to break: year 1, leap days,
 * the last microsecond before 1970 and the end of 9999. Times of day without a date and day counts
 * in OLE form enter through their own factory functions.
 */
#include "platform/corcore/DateTime.h"
#include "platform/corcore/TLocale.h"
#include "platform/corsys/CorvaneException.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PlatformDateTime, NumberedFormatsWriteIsoText)
{
    // A quarter second is exact in binary, so the digits do not depend on rounding: six places
    // give 250000, three give 250, and the formats without a fraction drop it.
    const DateTime value(1969, 7, 20, 20, 17, 40, 0.25);
    struct Case
    {
        int format;
        const char16_t *expected;
    };
    const Case cases[] = {
        {18, u"1969-07-20"},
        {10, u"1969-07-20 20:17:40"},
        {4, u"1969-07-20 20:17:40.250000"},
        {40, u"1969-07-20 20:17:40.250"},
        {12, u"20:17:40"},
        {47, u"19690720201740"},
    };
    for (const Case &testCase : cases) {
        EXPECT_EQ(static_cast<std::u16string>(
                      value.Format(LookupDateTimeParsingFormatString(testCase.format), TLocale::GetISODefaultLocale())),
            std::u16string(testCase.expected))
            << testCase.format;
    }
    // Text around the % sequences, quotes and brackets included, is copied as it stands, and %%
    // yields a single percent sign.
    EXPECT_EQ(value.Format(u"TIME('%H:%M:%s')"), u"TIME('20:17:40')");
    EXPECT_EQ(value.Format(u"100%% at %Y"), u"100% at 1969");
    EXPECT_THROW(LookupDateTimeParsingFormatString(999), CorvaneException);
}

TEST(PlatformDateTime, ParsesWhatItFormats)
{
    const DateTime values[] = {
        DateTime(1, 1, 1),
        DateTime(1600, 2, 29, 12, 0, 0),
        DateTime(1969, 12, 31, 23, 59, 59, 0.999999),
        DateTime(1970, 1, 1),
        DateTime(2038, 1, 19, 3, 14, 8, 0.5),
        DateTime(9999, 12, 31, 23, 59, 59, 0.999999),
    };
    for (const DateTime &value : values) {
        // Formats 10 and 18 lose the fraction or the whole time of day, so the result is compared
        // as text in the same pattern and not with the original value.
        for (int format : {4, 10, 18}) {
            const TString pattern = LookupDateTimeParsingFormatString(format);
            DateTime back;
            ASSERT_TRUE(DateTime::ParseDateTime(value.Format(pattern), pattern, back)) << value.Format().toUtf8();
            EXPECT_EQ(back.Format(pattern), value.Format(pattern));
        }
        DateTime back;
        // The default text has to carry the full value, fraction included, because here the parsed
        // result must equal the original itself.
        ASSERT_TRUE(DateTime::ParseDateTimeTryAllFormats(value.Format(), back));
        EXPECT_EQ(back, value) << value.Format().toUtf8();
    }
}

TEST(PlatformDateTime, RefusesTextThatIsNoDate)
{
    const char16_t *texts[] = {
        u"2023-02-29", // not a leap year
        u"1900-02-29", // century, not a leap year
        u"0000-01-01", // before year 1
        u"2024-04-31",
        u"2024-01-01 24:00:00",
        u"2024-01-01 23:60:00",
        u"2024-01-01 23:59:60",
        u"2024-01-01 23:59:59.",
        u"2024-01-01 23:59:59 junk",
        u"24-01-01",
        u"",
    };
    // A text fails here just when no known format takes it, so a trailing "junk" or a lone decimal
    // point must not be dropped as an unread rest by one of them.
    for (const char16_t *text : texts) {
        DateTime value;
        EXPECT_FALSE(DateTime::ParseDateTimeTryAllFormats(TString(text), value)) << TString(text).toUtf8();
    }
    DateTime value;
    EXPECT_TRUE(DateTime::ParseDateTime(u" 2000-02-29 ", LookupDateTimeParsingFormatString(18), value));
    EXPECT_EQ(value, DateTime(2000, 2, 29));
    EXPECT_THROW(DateTime(2023, 2, 29), CorvaneException);
    // The fraction has to stay below one; 1.0 is refused and not carried into the next second.
    EXPECT_THROW(DateTime(2023, 1, 1, 0, 0, 0, 1.0), CorvaneException);
}

TEST(PlatformDateTime, FieldsFractionsAndTimeOfDay)
{
    const DateTime value(1955, 11, 5, 6, 15, 30, 0.123456);
    EXPECT_EQ(value.GetYear(), 1955);
    EXPECT_EQ(value.GetMonth(), 11);
    EXPECT_EQ(value.GetDay(), 5);
    EXPECT_EQ(value.GetHour(), 6);
    EXPECT_EQ(value.GetMinute(), 15);
    EXPECT_EQ(value.GetSecond(), 30);
    EXPECT_EQ(value.GetMicroseconds(), 123456);
    // Both getters return the whole fraction in their own unit: 123 milliseconds here, not a part
    // to be added to the 123456 microseconds.
    EXPECT_EQ(value.GetMilliseconds(), 123);
    EXPECT_NEAR(value.GetFraction(), 0.123456, 1e-12);
    EXPECT_EQ(value.GetDatePart(), DateTime(1955, 11, 5));
    // The fraction is a double, so a value without one is held to the accuracy limit and not to an
    // exact zero.
    EXPECT_LT(DateTime(1955, 11, 5).GetFraction(), DateTime::s_accuracy);

    const DateTime time = DateTime::FromTimeOfDay(13, 4, 5);
    EXPECT_FALSE(time.HasDate());
    EXPECT_EQ(time.Format(), u"13:04:05");
    DateTime parsed;
    ASSERT_TRUE(DateTime::ParseDateTime(u"13:04:05", LookupDateTimeParsingFormatString(12), parsed));
    EXPECT_EQ(parsed, time);
}

// GetFields gives at once what the single getters give, on both sides of 1970, at the ends of the
// range and of a day, and for a time of day without a date.
TEST(PlatformDateTime, FieldsAtOnceMatchTheSingleGetters)
{
    const DateTime values[] = {
        DateTime(1955, 11, 5, 6, 15, 30, 0.123456),
        DateTime(1969, 12, 31, 23, 59, 59, 0.999999),
        DateTime(1970, 1, 1),
        DateTime(2024, 2, 29, 12, 0, 0),
        DateTime(1, 1, 1),
        DateTime(9999, 12, 31, 23, 59, 59),
        DateTime::FromTimeOfDay(13, 4, 5, 250000),
    };
    for (const DateTime &value : values) {
        SCOPED_TRACE(value.Format().toUtf8());
        const DateTime::Fields fields = value.GetFields();
        EXPECT_EQ(fields.year, value.GetYear());
        EXPECT_EQ(fields.month, value.GetMonth());
        EXPECT_EQ(fields.day, value.GetDay());
        EXPECT_EQ(fields.hour, value.GetHour());
        EXPECT_EQ(fields.minute, value.GetMinute());
        EXPECT_EQ(fields.second, value.GetSecond());
        EXPECT_EQ(fields.microsecond, value.GetMicroseconds());
    }
    // The loop would still pass if both ways were wrong alike, so the last microsecond before 1970
    // is also checked against literals: it must not slip into the next day or year.
    const DateTime::Fields lastSecond = DateTime(1969, 12, 31, 23, 59, 59, 0.999999).GetFields();
    EXPECT_EQ(lastSecond.year, 1969);
    EXPECT_EQ(lastSecond.day, 31);
    EXPECT_EQ(lastSecond.hour, 23);
    EXPECT_EQ(lastSecond.microsecond, 999999);
}

TEST(PlatformDateTime, OleDatesCountDaysFrom1899)
{
    EXPECT_EQ(DateTime::FromOleDate(0.0), DateTime(1899, 12, 30));
    // 25569 days after 1899-12-30 is 1970-01-01, and the half day makes it noon.
    EXPECT_EQ(DateTime::FromOleDate(25569.5), DateTime(1970, 1, 1, 12, 0, 0));
    // Before the epoch the day counts back while the time of day still counts forward.
    EXPECT_EQ(DateTime::FromOleDate(-1.25), DateTime(1899, 12, 29, 6, 0, 0));
    // 1e12 days lies far beyond the year 9999. NaN needs its own case because it compares false
    // with both bounds.
    EXPECT_THROW(DateTime::FromOleDate(1e12), CorvaneException);
    EXPECT_THROW(DateTime::FromOleDate(std::numeric_limits<double>::quiet_NaN()), CorvaneException);
}

} // namespace
