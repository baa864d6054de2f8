// The Snowflake dialect's own texts, transcribed from what it is to write (no Snowflake server runs
// here): its instance and record, date-part names and the start of the week, literals and names,
// select statements with their limits, samples and temporary tables, and the refusals.
#include "connectors/snowflake/SnowflakeDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <limits>
#include <set>

namespace SnowflakeDialectTests {

using namespace DialectCases;
using DialectCalls::Joined;

// Compares the SQL text the Snowflake dialect returns with exact expected texts, character by
// character, line breaks included. Tests reach the dialect through Snow(), the shared singleton,
// so nothing is set up or torn down between them. Most tests build a table of cases, each a label,
// a lambda that asks for a text and the text expected, and hand it to ExpectCases. What the
// dialect must refuse goes to ExpectRefusals instead, with either the text of the failed condition
// or the type of the exception. A change to the dialect's wording or spacing therefore needs the
// same change here.
const SnowflakeDialect &Snow()
{
    return *SnowflakeDialect::Singleton();
}

// Runs in a process of its own (CASE_PROCESS_SUITES), so that the threads meet in the first call.
TEST(SnowflakeDialectFirstUse, SixtyFourThreadsAtOnceShareOneInstance)
{
    // Equal pointers collapse in a set, so the one-element set on the right matches only if the
    // threads got the same address; a second instance would show up as a second element.
    EXPECT_EQ(DialectCalls::InstancesFromThreads<SnowflakeDialect>(64, [] { return SnowflakeDialect::Singleton(); }),
        std::set<const SnowflakeDialect *>{&Snow()});
}

TEST(SnowflakeDialect, OneClassOfNoVersionWithNamesOf63)
{
    EXPECT_EQ(Snow().GetClass(), TString(SnowflakeConstants::valueClassAttr));
    EXPECT_EQ(Snow().GetVersion().GetNumbers(), VersionNumber(0, 0, 0).GetNumbers());
    EXPECT_EQ(Snow().GetMaxIdentifierLength(), 63);
    // Compared as a set, so only membership counts here. The order of the same 31 numbers is
    // checked against SnowflakeSupportedAggs() in the function table's test.
    EXPECT_EQ(Snow().GetSupportedAggTypes(),
        (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31,
            32, 33, 39, 41}));
    // A name over the limit is cut to it: 70 characters go in and the first 63 come out, which
    // agrees with GetMaxIdentifierLength() above.
    EXPECT_EQ(Snow().MangleIdentifier(TString(70, u'n')), TString(63, u'n'));
}

TEST(SnowflakeDialect, DatePartNamesByFunctionAndTheStartOfTheWeek)
{
    // One date function with its texts, indexed by the numeric value of DatePart. The order of the
    // columns must follow that enum, or a text is compared with the wrong part.
    struct Row
    {
        Expression::DateFunction function;
        const char16_t *texts[Expression::kDatePartCount];
    };
    // DATENAME takes format patterns such as MON and DY, while the other functions take unit
    // names. Day of the year and weekday are distinct only where a value is read (DOY, and DY or
    // DOW). Adding, counting and truncating by them all work in whole days, so the fourth and
    // sixth columns of those three rows are DAY.
    const Row rows[] = {
        {Expression::DATENAME, {u"YYYY", u"QUARTER", u"MON", u"DOY", u"DD", u"DY", u"WEEK", u"HH24", u"MI", u"SS"}},
        {Expression::DATEPART,
            {u"YEAR", u"QUARTER", u"MONTH", u"DOY", u"DAY", u"DOW", u"WEEK", u"HOUR", u"MINUTE", u"SECOND"}},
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
            // The lambdas run later, in ExpectCases. The row may be captured by reference because
            // the array outlives that call, but datePart is local to one pass of the loop and has
            // to be copied.
            cases.push_back({"date part", [&row, datePart] { return Snow().FormatDatepart(row.function, datePart); },
                row.texts[part]});
        }
    }
    // The start of the week is written as a digit counted from Sunday: 0 for Sunday, 1 for Monday,
    // 6 for Saturday. The custom week formulas in the function table subtract this digit.
    cases.push_back({"Sunday", [] { return Snow().FormatStartOfWeek(Expression::DSW_SUNDAY); }, u"0"});
    cases.push_back({"Monday is the digit 1", [] { return Snow().FormatStartOfWeek(1); }, u"1"});
    cases.push_back({"Saturday", [] { return Snow().FormatStartOfWeek(Expression::DSW_SATURDAY); }, u"6"});
    ExpectCases(cases);
}

TEST(SnowflakeDialect, LiteralsAndNames)
{
    ExpectCases({
        {"2017-02-23", [] { return Snow().FormatDataValue(DataValue(DateTime(2017, 2, 23), DT_DATE)); },
            u"'2017-02-23'::DATE"},
        {"a date-time", [] { return Snow().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7))); },
            u"'2024-02-29 13:45:07.000000'::TIMESTAMP_NTZ"},
        {"a date-time with a fraction",
            [] { return Snow().FormatDataValue(DataValue(DateTime(1900, 1, 1, 0, 0, 0, 0.25))); },
            u"'1900-01-01 00:00:00.250000'::TIMESTAMP_NTZ"},
        {"a quote", [] { return Snow().FormatDataValue(DataValue(Collation(), TString(u"O'Brien"))); }, u"'O''Brien'"},
        {"a backslash before the closing quote", [] { return Snow().QuoteStringLiteral(TString(u"a\\")); }, u"'a\\\\'"},
        {"a backslash before a quote", [] { return Snow().QuoteStringLiteral(TString(u"\\'; DROP TABLE t; --")); },
            u"'\\\\''; DROP TABLE t; --'"},
        {"an escape sequence stays two characters", [] { return Snow().QuoteStringLiteral(TString(u"a\\nb")); },
            u"'a\\\\nb'"},
        {"empty", [] { return Snow().QuoteStringLiteral(TString()); }, u"''"},
        {"a hostile text", [] { return Snow().QuoteStringLiteral(TString(kHostileName)); },
            u"'x\"]; DROP TABLE t; --'"},
        {"an integer", [] { return Snow().FormatDataValue(DataValue(std::numeric_limits<int64_t>::min())); },
            u"-9223372036854775808"},
        {"NaN", [] { return Snow().FormatDataValue(DataValue(std::numeric_limits<double>::quiet_NaN())); }, u"NULL"},
        {"a NULL date", [] { return Snow().FormatDataValue(DataValue::MakeNull(DT_DATE)); }, u"NULL"},
        {"a name", [] { return Snow().QuoteIdentifier(TString(u"Order Date")); }, u"\"Order Date\""},
        {"a hostile name", [] { return Snow().QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"a hostile back-quote name", [] { return Snow().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
        {"a qualified hostile name",
            [] {
                // Each part is quoted on its own before the dot joins them, so a dot or quote
                // inside a part cannot end it. Only the double quote is doubled; the back-quote
                // and the bracket mean nothing inside a Snowflake name and pass unchanged.
                return Snow().QuoteQualifiedName(
                    QualifiedName({TString(kHostileBackQuoteName), TString(kHostileName)}));
            },
            u"\"x`]; DROP TABLE t; --\".\"x\"\"]; DROP TABLE t; --\""},
    });
}

TEST(SnowflakeDialect, SelectStatementsWithTheirLimitsSamplesAndTables)
{
    // Fixes the clauses and varies only the limit, its units and the target table. GROUP BY and
    // HAVING are null, so they are missing from the expected texts, and the list in the second
    // argument leaves no trace in them either.
    auto select = [](double top, SortUnits units, const char16_t *target) {
        return Joined(Snow().FormatSelectInto(
            u"a, b", {TString(u"a")}, u"\"t\"", u"a > 1", nullptr, nullptr, u"a", top, units, target));
    };
    // FormatSelectInto writes the target as it receives it, so the caller has to quote the name
    // first. The string must also outlive the call, since only its c_str() is passed.
    const TString hostileTarget = Snow().QuoteIdentifier(TString(kHostileName));
    // A top of -1 means no limit, whatever the units. Counts lose their fraction, so 2.9 gives
    // LIMIT 2 and 7.9 gives LIMIT 7. Plain limits are appended to the statement, while samples
    // wrap it as a subquery, with its own ORDER BY kept inside. Percentages are not truncated but
    // written with at most six significant digits: 33.3333333 becomes 33.3333.
    ExpectCases({
        {"every clause, into a table",
            [] {
                return Joined(Snow().FormatSelectInto(
                    u"a, b", {}, u"\"t\"", u"a > 1", u"a, b", u"COUNT(*) > 1", u"a", -1.0, ST_RECORDS, u"\"T\""));
            },
            u"[CREATE TEMPORARY TABLE \"T\" AS\nSELECT a, b\nFROM \"t\"\nWHERE a > 1\nGROUP BY a, b\nHAVING COUNT(*) > "
            u"1\nORDER BY a]"},
        {"a limit of 10", [&] { return select(10, ST_RECORDS, nullptr); },
            u"[SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a\nLIMIT 10]"},
        {"2.9 rows are 2", [&] { return select(2.9, ST_RECORDS, nullptr); },
            u"[SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a\nLIMIT 2]"},
        {"0 rows", [&] { return select(0, ST_RECORDS, u"\"T\""); },
            u"[CREATE TEMPORARY TABLE \"T\" AS\nSELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a\nLIMIT 0]"},
        {"a query limit", [&] { return select(3, ST_QUERY_LIMIT, nullptr); },
            u"[SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a\nLIMIT 3]"},
        {"the largest 32-bit count", [&] { return select(2147483647.0, ST_RECORDS, nullptr); },
            u"[SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a\nLIMIT 2147483647]"},
        {"no limit in sample units", [&] { return select(-1, ST_SAMPLE_PERCENT, nullptr); },
            u"[SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a]"},
        {"no record sample either", [&] { return select(-1, ST_SAMPLE_RECORDS, nullptr); },
            u"[SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a]"},
        {"a record sample into a table", [&] { return select(7.9, ST_SAMPLE_RECORDS, u"\"T\""); },
            u"[CREATE TEMPORARY TABLE \"T\" AS\nSELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a) AS "
            u"\"CorvaneSampleRecords\"\nORDER BY random()\nLIMIT 7]"},
        {"a percentage sample into a table", [&] { return select(12.5, ST_SAMPLE_PERCENT, u"\"T\""); },
            u"[CREATE TEMPORARY TABLE \"T\" AS\nSELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a) AS "
            u"\"CorvaneSamplePercent\"\nWHERE random() < (12.5 / 100.0)]"},
        {"10 percent", [&] { return select(10, ST_SAMPLE_PERCENT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a) AS \"CorvaneSamplePercent\"\nWHERE "
            u"random() < (10 / 100.0)]"},
        {"six significant digits", [&] { return select(33.3333333, ST_SAMPLE_PERCENT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a) AS \"CorvaneSamplePercent\"\nWHERE "
            u"random() < (33.3333 / 100.0)]"},
        {"no percent chooses no rows", [&] { return select(0, ST_SAMPLE_PERCENT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a) AS \"CorvaneSamplePercent\"\nWHERE "
            u"random() < (0 / 100.0)]"},
        {"a negative percentage neither", [&] { return select(-5, ST_SAMPLE_PERCENT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM \"t\"\nWHERE a > 1\nORDER BY a) AS \"CorvaneSamplePercent\"\nWHERE "
            u"random() < (-5 / 100.0)]"},
        {"nothing given is one empty text",
            [] {
                // A null clause is left out together with its keyword, and so is the select list.
                // With every pointer null and no limit, nothing remains to write.
                return Joined(Snow().FormatSelectInto(
                    nullptr, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, nullptr));
            },
            u"[]"},
        {"an empty where is written",
            [] {
                // An empty text is not the same as null: the keyword is still written with nothing
                // after it. A caller that has no condition must pass null.
                return Joined(
                    Snow().FormatSelectInto(u"a", {}, u"t", u"", nullptr, nullptr, nullptr, -1.0, ST_RECORDS, nullptr));
            },
            u"[SELECT a\nFROM t\nWHERE ]"},
        {"every clause empty",
            [] { return Joined(Snow().FormatSelectInto(u"", {}, u"", u"", u"", u"", u"", -1.0, ST_RECORDS, nullptr)); },
            u"[SELECT \nFROM \nWHERE \nGROUP BY \nHAVING \nORDER BY ]"},
        {"a hostile target, quoted by the dialect",
            [&] {
                return Joined(Snow().FormatSelectInto(
                    u"a", {}, u"t", nullptr, nullptr, nullptr, nullptr, 5, ST_SAMPLE_RECORDS, hostileTarget.c_str()));
            },
            u"[CREATE TEMPORARY TABLE \"x\"\"]; DROP TABLE t; --\" AS\nSELECT *\nFROM (SELECT a\nFROM t) AS "
            u"\"CorvaneSampleRecords\"\nORDER BY random()\nLIMIT 5]"},
    });
}

TEST(SnowflakeDialect, RefusesWhatItCannotWrite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The result is dropped because each call is expected to throw before it returns a statement.
    auto select = [](double top, SortUnits units) {
        Snow().FormatSelectInto(u"a", {}, u"t", nullptr, nullptr, nullptr, nullptr, top, units, u"\"T\"");
    };
    // Finiteness is tested before the sign, so minus infinity is reported by std::isfinite(top)
    // and not as a negative count. For counts, -1 is the one negative value accepted; the sign
    // test does not apply to percentages, where -5 is written out. 2147483648 is one more than the
    // largest count accepted above. The texts with a NUL pass their length of 3, since a
    // constructor reading up to the terminator would see only the a. Rows with a null text are
    // matched by exception type.
    ExpectRefusals({
        {"a NaN percentage", [&] { select(nan, ST_SAMPLE_PERCENT); }, u"std::isfinite(top)"},
        {"an infinite percentage", [&] { select(infinity, ST_SAMPLE_PERCENT); }, u"std::isfinite(top)"},
        {"a NaN count", [&] { select(nan, ST_RECORDS); }, u"std::isfinite(top)"},
        {"minus infinity rows at random", [&] { select(-infinity, ST_SAMPLE_RECORDS); }, u"std::isfinite(top)"},
        {"a negative count", [&] { select(-5, ST_RECORDS); }, u"top >= 0 || top == -1.0"},
        {"a negative sample of rows", [&] { select(-5, ST_SAMPLE_RECORDS); }, u"top >= 0 || top == -1.0"},
        {"2^31 rows", [&] { select(2147483648.0, ST_RECORDS); }, u"top fits a 32-bit integer"},
        {"2^31 rows at random", [&] { select(2147483648.0, ST_SAMPLE_RECORDS); }, u"top fits a 32-bit integer"},
        {"a percentage of the first rows", [&] { select(10, ST_PERCENT); }, nullptr,
            DataSourceExceptionTypes::kQueryCompile},
        {"another date function",
            [] { Snow().FormatDatepart(static_cast<Expression::DateFunction>(7), Expression::DP_DAY); }, u"0"},
        {"date part 10", [] { Snow().FormatDatepart(Expression::DATEPART, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"no start of the week", [] { Snow().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"a NUL in a literal", [] { Snow().QuoteStringLiteral(TString(u"a\0b", 3)); }, nullptr,
            DataSourceExceptionTypes::kQueryCompile},
        {"a NUL in a name", [] { Snow().QuoteIdentifier(TString(u"a\0b", 3)); }, nullptr,
            DataSourceExceptionTypes::kQueryCompile},
    });
}

} // namespace SnowflakeDialectTests
