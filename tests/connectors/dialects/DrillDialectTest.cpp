// The Drill dialect's own texts, transcribed from what it is to write (no Drill server runs here):
// its instance and record, date-part names and the start of the week, typed NULLs, joins, orderings,
// select statements with their limits, backquoted names, the ODBC date escapes and the refusals.
#include "connectors/drill/DrillDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <limits>
#include <set>

namespace DrillDialectTests {

using namespace DialectCases;
using DialectCalls::Joined;

// Gives the tests the shared instance by reference. It is const and common to all of them, so no
// test can leave a changed dialect to the next.
const DrillDialect &Drill()
{
    return *DrillDialect::Singleton();
}

// Runs in a process of its own (CASE_PROCESS_SUITES), so that the threads meet in the first call.
TEST(DrillDialectFirstUse, SixtyFourThreadsAtOnceShareOneInstance)
{
    // The threads' pointers are gathered in a set and compared with a set of one, so a second
    // address from any thread would make the sets differ.
    EXPECT_EQ(DialectCalls::InstancesFromThreads<DrillDialect>(64, [] { return DrillDialect::Singleton(); }),
        std::set<const DrillDialect *>{&Drill()});
}

TEST(DrillDialect, OneClassOfNoVersionWithNamesOf1024)
{
    EXPECT_EQ(Drill().GetClass(), TString(DrillConstants::valueClassAttr));
    EXPECT_EQ(Drill().GetVersion().GetNumbers(), VersionNumber(0, 0, 0).GetNumbers());
    EXPECT_EQ(Drill().GetMaxIdentifierLength(), 1024);
    // Compared as a whole set, so an aggregation gained by mistake fails as much as one lost. Not
    // supported between 0 and 39 are 10 to 13, 25 and 34 to 38.
    EXPECT_EQ(Drill().GetSupportedAggTypes(),
        (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31,
            32, 33, 39}));
    // A name that is too long is cut to the limit and gets no suffix: 1100 letters come back as
    // 1024 of the same letter.
    EXPECT_EQ(Drill().MangleIdentifier(TString(1100, u'n')), TString(1024, u'n'));
}

TEST(DrillDialect, DatePartNamesByFunctionAndTheStartOfTheWeek)
{
    struct Row
    {
        Expression::DateFunction function;
        // Indexed by the number of the DatePart, so the texts below must keep the enumeration's
        // order.
        const char16_t *texts[Expression::kDatePartCount];
    };
    // DATENAME uses the letters of a format pattern, where case counts: MMM is the month and mm
    // the minute. In the last three rows positions 3, 4 and 5 (day of the year, day, weekday) all
    // read DAY, since adding, subtracting or truncating by any of them works in whole days.
    const Row rows[] = {
        {Expression::DATENAME, {u"YYYY", u"QUARTER", u"MMM", u"DDD", u"dd", u"EEE", u"ww", u"HH", u"mm", u"ss"}},
        {Expression::DATEPART,
            {u"year", u"QUARTER", u"month", u"DOY", u"day", u"DOW", u"WEEK", u"hour", u"minute", u"second"}},
        {Expression::DATEADD,
            {u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"}},
        {Expression::DATEDIFF,
            {u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"}},
        {Expression::DATETRUNC,
            {u"YEAR", u"QUARTER", u"MONTH", u"DAY", u"DAY", u"DAY", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"}},
    };
    std::vector<Case> cases;
    for (const Row &row : rows) {
        for (size_t part = 0; part < Expression::kDatePartCount; ++part) {
            const auto datePart = static_cast<Expression::DatePart>(part);
            // The cases run later, in ExpectCases. The row may be captured by reference because
            // the array outlives them, but datePart belongs to one turn of the loop and is copied.
            cases.push_back({"date part", [&row, datePart] { return Drill().FormatDatepart(row.function, datePart); },
                row.texts[part]});
        }
    }
    // Indexed by the start-of-week value, Sunday first. The texts count from Monday as 1, so
    // Sunday is 7 and Saturday 6, as in ISO 8601.
    const char16_t *const days[] = {u"7", u"1", u"2", u"3", u"4", u"5", u"6"};
    for (Expression::DateStartOfWeek sow = Expression::DSW_SUNDAY; sow <= Expression::DSW_SATURDAY; ++sow)
        cases.push_back({"start of week", [sow] { return Drill().FormatStartOfWeek(sow); }, days[sow]});
    ExpectCases(cases);
}

// Holds the choices that are easy to change by accident. A date NULL is widened to TIMESTAMP, and
// the type numbers 6 and 200 fall back to INT instead of being refused. A join without a condition
// gets ON 1=1, because INNER JOIN needs an ON clause. NULLs count as the smallest value, first
// when ascending and last when descending, and the second argument of FormatOrderBy does not show
// in the text.
TEST(DrillDialect, TypedNullsJoinsAndOrderings)
{
    ExpectCases({
        {"an integer", [] { return Drill().FormatNULL(DT_INTEGER); }, u"CAST(NULL AS INT)"},
        {"a real", [] { return Drill().FormatNULL(DT_REAL); }, u"CAST(NULL AS DOUBLE)"},
        {"a string", [] { return Drill().FormatNULL(DT_STRING); }, u"CAST(NULL AS VARCHAR)"},
        {"a date-time", [] { return Drill().FormatNULL(DT_DATETIME); }, u"CAST(NULL AS TIMESTAMP)"},
        {"a boolean", [] { return Drill().FormatNULL(DT_BOOLEAN); }, u"CAST(NULL AS BOOLEAN)"},
        {"a date is a TIMESTAMP", [] { return Drill().FormatNULL(DT_DATE); }, u"CAST(NULL AS TIMESTAMP)"},
        {"type 6", [] { return Drill().FormatNULL(static_cast<DataType>(6)); }, u"CAST(NULL AS INT)"},
        {"type 200", [] { return Drill().FormatNULL(static_cast<DataType>(200)); }, u"CAST(NULL AS INT)"},
        {"a NULL date value", [] { return Drill().FormatDataValue(DataValue::MakeNull(DT_DATE)); },
            u"CAST(NULL AS TIMESTAMP)"},
        {"a join without a condition",
            [] { return Drill().FormatJoin(TString(u"`a`"), TString(u"`b`"), JT_INNER, TString()); },
            u"`a`\n  INNER JOIN `b` ON 1=1"},
        {"a left join on its condition",
            [] { return Drill().FormatJoin(TString(u"`a`"), TString(u"`b`"), JT_LEFT_OUTER, TString(u"(x = y)")); },
            u"`a`\n  LEFT OUTER JOIN `b` ON (x = y)"},
        {"ascending", [] { return Drill().FormatOrderBy(TString(u"`k`"), TString(u"unused"), SD_ASCENDING); },
            u"`k` ASC NULLS FIRST"},
        {"descending", [] { return Drill().FormatOrderBy(TString(u"`k`"), TString(), SD_DESCENDING); },
            u"`k` DESC NULLS LAST"},
        {"direction 2 counts as descending",
            [] { return Drill().FormatOrderBy(TString(u"`k`"), TString(), static_cast<SortDirection>(2)); },
            u"`k` DESC NULLS LAST"},
    });
}

TEST(DrillDialect, SelectStatementsWithTheirLimits)
{
    // A null pointer leaves a clause out, while an empty string is a clause with nothing in it and
    // still writes its keyword, as the WHERE case shows. A caller without a condition must pass
    // nullptr.
    auto select = [](double top, const char16_t *where) {
        return Joined(Drill().FormatSelectInto(
            u"`a`", {TString(u"a")}, u"`t`", where, nullptr, nullptr, nullptr, top, ST_RECORDS, u"`T`"));
    };
    // The limit is a double with -1 for none, so 0 is a real limit and gives LIMIT 0. Fractions
    // are cut off, not rounded: 2.9 becomes 2. The LIMIT line ends in a space, which the expected
    // texts keep before the closing bracket.
    ExpectCases({
        {"a limit of 10 is three lines", [&] { return select(10, nullptr); }, u"[SELECT `a`\nFROM `t`\nLIMIT 10 ]"},
        {"2.9 rows are 2", [&] { return select(2.9, nullptr); }, u"[SELECT `a`\nFROM `t`\nLIMIT 2 ]"},
        {"0 rows", [&] { return select(0, nullptr); }, u"[SELECT `a`\nFROM `t`\nLIMIT 0 ]"},
        {"no limit", [&] { return select(-1, nullptr); }, u"[SELECT `a`\nFROM `t`]"},
        {"an empty where is written", [&] { return select(-1, u""); }, u"[SELECT `a`\nFROM `t`\nWHERE ]"},
        {"every clause",
            [] {
                return Joined(Drill().FormatSelectInto(u"`a`, COUNT(*)", {}, u"`t`", u"`a` > 1", u"`a`",
                    u"COUNT(*) > 1", u"`a` ASC NULLS FIRST", 5, ST_RECORDS, nullptr));
            },
            u"[SELECT `a`, COUNT(*)\nFROM `t`\nWHERE `a` > 1\nGROUP BY `a`\nHAVING COUNT(*) > 1\nORDER BY `a` ASC NULLS "
            u"FIRST\nLIMIT 5 ]"},
        {"no limit in sample units",
            [] {
                // With -1 there is no limit to measure, so the sample unit does no harm. The same
                // unit with a limit of 10 is refused in the last test.
                return Joined(Drill().FormatSelectInto(
                    u"*", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, -1, ST_SAMPLE_PERCENT, nullptr));
            },
            u"[SELECT *\nFROM `t`]"},
    });
}

TEST(DrillDialect, NamesInBackquotesAndDatesAsODBCEscapes)
{
    // The value's type chooses the escape: DT_DATE gives {d ...}, a date-time gives {ts ...}. The
    // fraction is cut to milliseconds before deciding whether to write it: 0.0009 s leaves none,
    // while 0.001 s is written with six digits as .001000.
    ExpectCases({
        {"a name", [] { return Drill().QuoteIdentifier(TString(u"Order Date")); }, u"`Order Date`"},
        {"a backquote doubled", [] { return Drill().QuoteIdentifier(TString(u"a`b")); }, u"`a``b`"},
        {"a hostile back-quote name", [] { return Drill().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"`x``]; DROP TABLE t; --`"},
        {"a hostile name", [] { return Drill().QuoteIdentifier(TString(kHostileName)); }, u"`x\"]; DROP TABLE t; --`"},
        {"a qualified hostile name",
            [] {
                // Each part is quoted by itself and the dots are written between the quoted parts.
                // Quoting the joined name would turn three names into one.
                return Drill().QuoteQualifiedName(
                    QualifiedName({TString(u"dfs"), TString(kHostileBackQuoteName), TString(kHostileName)}));
            },
            u"`dfs`.`x``]; DROP TABLE t; --`.`x\"]; DROP TABLE t; --`"},
        {"a date", [] { return Drill().FormatDataValue(DataValue(DateTime(2017, 2, 23), DT_DATE)); },
            u"{d '2017-02-23'}"},
        {"a date-time on the second",
            [] { return Drill().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7))); },
            u"{ts '2024-02-29 13:45:07'}"},
        {"below a millisecond is on the second",
            [] { return Drill().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.0009))); },
            u"{ts '2024-02-29 13:45:07'}"},
        {"one millisecond", [] { return Drill().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.001))); },
            u"{ts '2024-02-29 13:45:07.001000'}"},
        {"a text", [] { return Drill().FormatDataValue(DataValue(Collation(), TString(u"it's"))); }, u"'it''s'"},
        {"a backslash is plain", [] { return Drill().QuoteStringLiteral(TString(u"a\\")); }, u"'a\\'"},
    });
}

// The text in a refusal is the condition that failed, so rewording a check in the dialect means
// changing it here too. The two NUL cases pass the string's length explicitly, since a string
// built from a bare pointer would end at the NUL and the character would never reach the dialect.
TEST(DrillDialect, RefusesWhatItCannotWrite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto select = [](double top, SortUnits units) {
        Drill().FormatSelectInto(u"*", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, top, units, nullptr);
    };
    // With a limit, the unit must be records and the number finite, at least 0 or exactly -1, and
    // within 32 bits: 2147483648 is one more than the largest signed value, 2147483647. -5 is
    // refused rather than read as no limit. Date part 10 is the first past the ten parts numbered
    // 0 to 9.
    ExpectRefusals({
        {"a percentage", [&] { select(10, ST_PERCENT); }, u"topUnits == SortUnits::ST_RECORDS"},
        {"a sample", [&] { select(10, ST_SAMPLE_PERCENT); }, u"topUnits == SortUnits::ST_RECORDS"},
        {"rows at random", [&] { select(10, ST_SAMPLE_RECORDS); }, u"topUnits == SortUnits::ST_RECORDS"},
        {"a query limit", [&] { select(10, ST_QUERY_LIMIT); }, u"topUnits == SortUnits::ST_RECORDS"},
        {"NaN rows", [&] { select(nan, ST_RECORDS); }, u"std::isfinite(top)"},
        {"infinitely many rows", [&] { select(std::numeric_limits<double>::infinity(), ST_RECORDS); },
            u"std::isfinite(top)"},
        {"-5 rows", [&] { select(-5, ST_RECORDS); }, u"top >= 0 || top == -1.0"},
        {"2^31 rows", [&] { select(2147483648.0, ST_RECORDS); }, u"top fits a 32-bit integer"},
        {"another date function",
            [] { Drill().FormatDatepart(static_cast<Expression::DateFunction>(5), Expression::DP_DAY); }, u"0"},
        {"date part 10", [] { Drill().FormatDatepart(Expression::DATENAME, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"no start of the week", [] { Drill().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"a NUL in a name", [] { Drill().QuoteIdentifier(TString(u"a\0`", 3)); }, nullptr,
            DataSourceExceptionTypes::kQueryCompile},
        {"a NUL in a literal", [] { Drill().QuoteStringLiteral(TString(u"\0", 1)); }, nullptr,
            DataSourceExceptionTypes::kQueryCompile},
    });
}

} // namespace DrillDialectTests
