// The engine's scalar functions give the answers of the servers' function rows: NULL in and NULL
// out, a division or remainder by zero NULL, weekdays and weeks from Sunday, days added to dates,
// and what leaves 64 bits or the calendar an error.
#include "platform/cordata/EngineScalars.h"

#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

DataValue Text(const char16_t *text)
{
    return DataValue(GetUnknownCollation(), TString(text));
}

DataValue Day(int year, int month, int day)
{
    // The type is given explicitly, so the value is a date and not a date with time; the two are
    // told apart when result types are worked out.
    return DataValue(DateTime(year, month, day), DT_DATE);
}

// NULL gets a text of its own, so it cannot be mistaken for an empty string in the expected
// column.
std::string Shown(const DataValue &value)
{
    return value.IsNull() ? std::string("<null>") : DataValueFormatter::Format(value).toUtf8();
}

TEST(QueryEvalScalars, EachCallGivesTheServersAnswer)
{
    const DataValue nullInt = DataValue::MakeNull(DT_INTEGER);
    const struct
    {
        const char16_t *name;
        std::vector<DataValue> arguments;
        // The type is checked for NULL results too: a NULL still carries the type its call
        // promises.
        DataType type;
        // A remainder takes the sign of the dividend, so -7 % 3 is -1. The smallest integer % -1
        // must give 0 without using the C++ operator, for which that case is undefined. Dates
        // subtract to days with a fraction: noon on 1 March less 29 February is 1.5. IIF with an
        // integer and a real has a real result even when the integer is chosen, and on a NULL
        // condition it gives its fourth argument, or NULL if there is none. Seconds are cut, not
        // rounded: 58.75 gives 58, also before 1970.
        const char *expected;
    } cases[] = {
        {u"+", {DataValue(int64_t(2)), DataValue(int64_t(3))}, DT_INTEGER, "5"},
        {u"+", {DataValue(int64_t(2)), DataValue(0.5)}, DT_REAL, "2.5"},
        {u"+", {DataValue(int64_t(2)), nullInt}, DT_INTEGER, "<null>"},
        {u"+", {Text(u"ab"), Text(u"c")}, DT_STRING, "abc"},
        {u"-", {DataValue(int64_t(-7))}, DT_INTEGER, "7"},
        {u"*", {DataValue(int64_t(-4)), DataValue(int64_t(5))}, DT_INTEGER, "-20"},
        {u"/", {DataValue(int64_t(7)), DataValue(int64_t(2))}, DT_REAL, "3.5"},
        {u"/", {DataValue(int64_t(7)), DataValue(int64_t(0))}, DT_REAL, "<null>"},
        {u"%", {DataValue(int64_t(-7)), DataValue(int64_t(3))}, DT_INTEGER, "-1"},
        {u"%", {DataValue(int64_t(7)), DataValue(int64_t(0))}, DT_INTEGER, "<null>"},
        {u"%", {DataValue(std::numeric_limits<int64_t>::min()), DataValue(int64_t(-1))}, DT_INTEGER, "0"},
        {u"+", {Day(2024, 2, 28), DataValue(int64_t(2))}, DT_DATE, "2024-03-01"},
        {u"-", {Day(1, 1, 2), DataValue(int64_t(1))}, DT_DATE, "0001-01-01"},
        {u"-", {DataValue(DateTime(2024, 3, 1, 12)), DataValue(DateTime(2024, 2, 29))}, DT_REAL, "1.5"},
        {u"IIF", {DataValue(true), DataValue(int64_t(1)), DataValue(2.5)}, DT_REAL, "1"},
        {u"IIF", {DataValue(false), DataValue(int64_t(1)), DataValue(int64_t(2))}, DT_INTEGER, "2"},
        {u"IIF", {DataValue::MakeNull(DT_BOOLEAN), DataValue(int64_t(1)), DataValue(int64_t(2))}, DT_INTEGER, "<null>"},
        {u"IIF", {DataValue::MakeNull(DT_BOOLEAN), Text(u"a"), Text(u"b"), Text(u"unknown")}, DT_STRING, "unknown"},
        {u"YEAR", {Day(9999, 12, 31)}, DT_INTEGER, "9999"},
        {u"MONTH", {DataValue(DateTime(2000, 2, 29, 23, 59, 59, 0.999))}, DT_INTEGER, "2"},
        {u"DAY", {DataValue::MakeNull(DT_DATE)}, DT_INTEGER, "<null>"},
        // 2024-01-01 was a Monday: the first week runs from Sunday 2023-12-31.
        {u"DATEPART", {Text(u"weekday"), Day(2024, 1, 1)}, DT_INTEGER, "2"},
        {u"DATEPART", {Text(u"week"), Day(2024, 1, 6)}, DT_INTEGER, "1"},
        {u"DATEPART", {Text(u"week"), Day(2024, 1, 7)}, DT_INTEGER, "2"},
        {u"DATEPART", {Text(u"dayofyear"), Day(2024, 12, 31)}, DT_INTEGER, "366"},
        {u"DATEPART", {Text(u"quarter"), Day(1, 1, 1)}, DT_INTEGER, "1"},
        {u"DATEPART", {Text(u"weekday"), Day(1, 1, 1)}, DT_INTEGER, "2"},
        {u"DATEPART", {Text(u"second"), DataValue(DateTime(1969, 12, 31, 23, 59, 58, 0.75))}, DT_INTEGER, "58"},
        {u"STARTSWITH", {Text(u"K\u00F6ln"), Text(u"K\u00F6")}, DT_BOOLEAN, "true"},
        {u"ENDSWITH", {Text(u"padded  "), Text(u"ded")}, DT_BOOLEAN, "true"},
        {u"ENDSWITH", {Text(u"ab"), Text(u"")}, DT_BOOLEAN, "true"},
        {u"CONTAINS", {Text(u"abc"), Text(u"bd")}, DT_BOOLEAN, "false"},
        {u"CONTAINS", {Text(u"abc"), DataValue::MakeNull(DT_STRING)}, DT_BOOLEAN, "<null>"},
    };
    for (const auto &testCase : cases) {
        const std::string name = TString(testCase.name).toUtf8();
        SCOPED_TRACE(name + " " + testCase.expected);
        std::vector<DataType> types;
        for (const DataValue &argument : testCase.arguments)
            types.push_back(argument.GetDataType());
        // The first argument's text is handed over along with the types, because for DATEPART the
        // types alone do not say whether the part is known. Each row must therefore have at least
        // one argument.
        const TString *part = testCase.arguments[0].GetStringIfText();
        // The type is settled before the call is run. A mismatch ends the whole test, so later
        // rows are not reached.
        ASSERT_EQ(EngineScalars::ResultType(TString(testCase.name), types, part), testCase.type);
        const DataValue result = EngineScalars::Apply(TString(testCase.name), testCase.arguments);
        // The computed value must have the type announced beforehand, since a caller plans with
        // that type before there is a value.
        EXPECT_EQ(result.GetDataType(), testCase.type);
        EXPECT_EQ(Shown(result), testCase.expected);
    }
}

TEST(QueryEvalScalars, WhatTheEngineHasNoCallForHasNoType)
{
    const TString week(u"week");
    const TString fortnight(u"fortnight");
    // An unsupported call is reported as DT_UNKNOWN and not by an exception, so a caller can ask
    // first and take another way. The null pointer means that no text is known for the first
    // argument.
    EXPECT_EQ(EngineScalars::ResultType(TString(u"*"), {DT_STRING, DT_INTEGER}, nullptr), DT_UNKNOWN);
    EXPECT_EQ(EngineScalars::ResultType(TString(u"+"), {DT_DATE, DT_REAL}, nullptr), DT_UNKNOWN);
    // The condition must be Boolean; an integer is not taken as true or false. The next line shows
    // that text and a number cannot be the two branches, though an integer and a real can.
    EXPECT_EQ(EngineScalars::ResultType(TString(u"IIF"), {DT_INTEGER, DT_INTEGER, DT_INTEGER}, nullptr), DT_UNKNOWN);
    EXPECT_EQ(EngineScalars::ResultType(TString(u"IIF"), {DT_BOOLEAN, DT_STRING, DT_INTEGER}, nullptr), DT_UNKNOWN);
    // Here the types are right and only the part's name is unknown. The next line turns this
    // round: the part is known, but text is not accepted as a date.
    EXPECT_EQ(EngineScalars::ResultType(TString(u"DATEPART"), {DT_STRING, DT_DATE}, &fortnight), DT_UNKNOWN);
    EXPECT_EQ(EngineScalars::ResultType(TString(u"DATEPART"), {DT_STRING, DT_STRING}, &week), DT_UNKNOWN);
    EXPECT_EQ(EngineScalars::ResultType(TString(u"YEAR"), {DT_STRING}, nullptr), DT_UNKNOWN);
    EXPECT_EQ(EngineScalars::ResultType(TString(u"UPPER"), {DT_STRING}, nullptr), DT_UNKNOWN);
}

TEST(QueryEvalScalars, AnIntegerOutOf64BitsOrADateOutOfTheCalendarIsAnError)
{
    const int64_t largest = std::numeric_limits<int64_t>::max();
    // Negating the smallest integer fails because its positive counterpart, 2^63, is one above the
    // largest. The dates step one day past each end of the calendar, from 0001-01-01 back and from
    // 9999-12-31 on. NaN is no number of days, so it must be caught before it is converted to one.
    const std::vector<std::pair<const char16_t *, std::vector<DataValue>>> cases = {
        {u"+", {DataValue(largest), DataValue(int64_t(1))}},
        {u"*", {DataValue(largest), DataValue(int64_t(2))}},
        {u"-", {DataValue(std::numeric_limits<int64_t>::min())}},
        {u"+", {Day(9999, 12, 31), DataValue(int64_t(1))}},
        {u"-", {Day(1, 1, 1), DataValue(int64_t(1))}},
        {u"+", {DataValue(DateTime(2024, 1, 1)), DataValue(std::numeric_limits<double>::quiet_NaN())}},
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        const auto &[name, arguments] = cases[index];
        // The index is needed because the same operator appears in several cases.
        SCOPED_TRACE(TString(name).toUtf8() + " #" + std::to_string(index));
        EXPECT_THROW(EngineScalars::Apply(TString(name), arguments), DataSourceException);
    }
}

} // namespace
