/*
 * Pins the text forms that the sync core reads and writes for numbers, UUIDs, times, durations and
 * zone offsets, mainly through tables of inputs and expected results. Reading and writing are
 * checked against each other, so that what is written can be read back to the same value. Bad
 * times and durations must be refused with std::invalid_argument, whatever the date library would
 * throw itself, while a bad integer gives zero. The last test passes a time through Qt's type
 * system.
 */
#include "sync/core/TextHelpers.h"
#include "sync/core/Time.h"
#include "sync/core/TimeMetaType.h"

#include "tests/support/TempDir.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/uuid.hpp>

#include <QVariant>

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
using boost::posix_time::hours;
using boost::posix_time::microseconds;
using boost::posix_time::minutes;
using boost::posix_time::ptime;
using boost::posix_time::seconds;
using boost::posix_time::time_from_string;

TEST(TextTimeNumbers, IntegersAndTexts)
{
    EXPECT_EQ(IntToTString(-5), u"-5");
    EXPECT_EQ(IntToTString(2147483647), u"2147483647");
    EXPECT_EQ(TStringToInt(TString(u"42")), 42);
    // Text that is not a number gives 0 without an exception, so a caller cannot tell it from a
    // real "0".
    EXPECT_EQ(TStringToInt(TString(u"forty-two")), 0);
    EXPECT_EQ(TStringToInt(TString(u"")), 0);
    const char bytes[] = "abc\xC3\xA9";
    // The range ends before the terminator. Its last two bytes are one character in UTF-8, so five
    // bytes become four characters.
    EXPECT_EQ(RangeToTString(bytes, bytes + 5), u"abc\u00E9");
    EXPECT_EQ(ToUtf8(TString(u"\u00E9")), "\xC3\xA9");
    EXPECT_EQ(ToUtf8(TString()), "");
}

TEST(TextTimeUuid, LowerCaseHyphenatedInStoredOrder)
{
    boost::uuids::uuid ascending{};
    boost::uuids::uuid allOnes{};
    // Distinct bytes make the order visible: a layout that swaps the bytes of the first group
    // would print 03020100 instead of 00010203.
    for (int index = 0; index < 16; ++index) {
        ascending.data[index] = static_cast<uint8_t>(index);
        allOnes.data[index] = 0xFF;
    }
    EXPECT_EQ(UuidToTString(ascending), u"00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(UuidToTString(allOnes), u"ffffffff-ffff-ffff-ffff-ffffffffffff");
}

TEST(TextTimeParse, ReadsTheServiceForms)
{
    struct Case
    {
        const char16_t *text;
        ptime expected;
    };
    // Digits after the point are a decimal fraction, so ".25" is 250000 microseconds and not 25.
    // Either "T" or a space may separate date and time.
    const Case cases[] = {
        {u"2026-03-04T05:06:07", time_from_string("2026-03-04 05:06:07")},
        {u"2026-03-04 05:06:07", time_from_string("2026-03-04 05:06:07")},
        {u"2026-03-04T05:06:07.25", time_from_string("2026-03-04 05:06:07") + microseconds(250000)},
        {u"2026-03-04T05:06:07.000001", time_from_string("2026-03-04 05:06:07") + microseconds(1)},
        {u"2024-02-29T23:59:59", time_from_string("2024-02-29 23:59:59")},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(TimeFromString(testCase.text), testCase.expected) << TString(testCase.text).toUtf8();
}

// A day the month lacks used to escape as the date library's out_of_range.
TEST(TextTimeParse, RefusesZonesGarbageAndMissingDaysAsInvalidArgument)
{
    // Times with a zone are refused, not converted, even for "Z". The other rows have a month, day
    // or hour out of range, as 2023 is no leap year, or lack the time of day.
    const char16_t *const texts[] = {
        u"2026-03-04T05:06:07Z",
        u"2026-03-04T05:06:07-05:00",
        u"2026-03-04T05:06:07+01:00",
        u"2026-03-04T05:06:07.5-05:00",
        u"2026-03-04T05:06:07 UTC",
        u"yesterday",
        u"",
        u"2026-13-04T05:06:07",
        u"2023-02-29T00:00:00",
        u"2026-03-04",
        u"2026-03-04T25:00:00",
    };
    for (const char16_t *text : texts)
        EXPECT_THROW(TimeFromString(text), std::invalid_argument) << TString(text).toUtf8();
}

TEST(TextTimeFormat, FractionOnlyWhenNotZero)
{
    const ptime whole = time_from_string("2026-03-04 05:06:07");
    EXPECT_EQ(TimeToString(whole), u"2026-03-04T05:06:07");
    // The fraction is padded to six digits: 1500 microseconds is .001500, since .1500 would be
    // read back as 150000.
    EXPECT_EQ(TimeToString(whole + microseconds(1500)), u"2026-03-04T05:06:07.001500");
    EXPECT_EQ(TimeToString(ptime(boost::posix_time::not_a_date_time)), u"not-a-date-time");
    EXPECT_EQ(TimeFromString(TimeToString(whole + microseconds(7))), whole + microseconds(7));
    // The current time comes in whole seconds, so its text has no fraction.
    EXPECT_EQ(GetUtcNow().time_of_day().fractional_seconds(), 0);
}

TEST(TextTimeDuration, WritesAndReads)
{
    struct Case
    {
        boost::posix_time::time_duration duration;
        const char16_t *text;
    };
    // Hours are not carried into days, so 30 hours and a minute is "30:01:00". A negative duration
    // has one sign in front of the whole text: -90 seconds is "-00:01:30".
    const Case cases[] = {
        {seconds(5), u"00:00:05"},
        {hours(30) + minutes(1), u"30:01:00"},
        {seconds(1) + microseconds(500000), u"00:00:01.500000"},
        {-seconds(90), u"-00:01:30"},
        {hours(100000), u"100000:00:00"},
        {hours(999999999), u"999999999:00:00"},
    };
    for (const Case &testCase : cases) {
        EXPECT_EQ(DurationToString(testCase.duration), testCase.text);
        EXPECT_EQ(DurationFromString(testCase.text), testCase.duration) << TString(testCase.text).toUtf8();
    }
    // An infinite duration can be written but is kept out of the table above, whose rows must also
    // read back.
    EXPECT_EQ(DurationToString(boost::posix_time::time_duration(boost::posix_time::pos_infin)), u"+infinity");
    // "20:3062155" used to escape as the date library's bad_lexical_cast; "999999999:9900:0.0" was
    // read, then written with ten digits of hours that no longer read back.
    for (const char16_t *text : {u"", u"abc", u"1:2:x", u"--1", u"00:00:05 ", u"1:2:3:4:5", u"20:3062155",
             u"999999999:9900:0.0", u"-999999999:60"})
        EXPECT_THROW(DurationFromString(text), std::invalid_argument) << TString(text).toUtf8();
}

// The sign turns round between the zone text and the result: "IST-5:30" lies east and gives
// GMT+0530. "XYZ+3:30" is -210 minutes, where the sign must apply once to the whole offset and not
// to hours and minutes apart. "ABC-0:30" needs its sign although the hour is zero, and a zero
// offset gives plain "GMT".
TEST(TextTimeZone, NamesTheOffsetUnderFixedZones)
{
    struct Case
    {
        const char *tz;
        const char16_t *expected;
    };
    // POSIX zone texts count west of Greenwich as positive.
    const Case cases[] = {
        {"UTC", u"GMT"},
        {"IST-5:30", u"GMT+0530"},
        {"XYZ+3:30", u"GMT-0330"},
        {"ABC-0:30", u"GMT+0030"},
        {"PST+8", u"GMT-0800"},
    };
    for (const Case &testCase : cases) {
        CorTest::ScopedEnv zone("TZ", testCase.tz);
        EXPECT_EQ(GetTimeZoneId(), testCase.expected) << testCase.tz;
    }
}

TEST(TextTimeMetaType, TimeCrossesQueuedSignals)
{
    const int id = RegisterTimeMetaType();
    // Qt finds the argument types of a queued signal by name, so the registered name must keep its
    // namespace.
    EXPECT_EQ(QMetaType::type("VizoRuze::Time"), id);
    const ptime when = time_from_string("2026-03-04 05:06:07");
    const QVariant variant = QVariant::fromValue(when);
    EXPECT_EQ(variant.value<VizoRuze::Time>(), when);
}

} // namespace
