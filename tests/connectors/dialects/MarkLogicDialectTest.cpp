// The MarkLogic dialect: its instance, date-part keywords, literals and queries, construct by
// construct. The texts are transcribed from what the dialect is to write; its date rows also run
// on SQLite (MarkLogicLiveTest).
#include "connectors/marklogic/MarkLogicDialect.h"
#include "platform/corcore/DateTime.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>

namespace MarkLogicDialectTests {

using namespace DialectCases;

// Checks one shared dialect object from three sides: what it reports about itself, the text it
// writes for keywords, literals and queries, and the input it refuses. The dialect tests after the
// first build tables of named cases, each pairing a callable with its expected text or failure,
// and pass them to ExpectCases or ExpectRefusals. Nothing is formatted while a table is being
// built, because the dialect calls sit inside lambdas. The query tests go through Select, which
// fixes the clauses so that only the limit, its units and the target vary.
const MarkLogicDialect &MarkLogic()
{
    return *MarkLogicDialect::Singleton();
}

TEST(MarkLogicDialect, OneInstanceOfTheSQLFamily)
{
    const MarkLogicDialect &dialect = MarkLogic();
    EXPECT_EQ(MarkLogicDialect::Singleton(), &dialect);
    EXPECT_EQ(dialect.GetClass().toUtf8(), TString(MarkLogicConstants::valueClassAttr).toUtf8());
    // The version must equal a default-constructed VersionNumber.
    EXPECT_EQ(dialect.GetVersion(), VersionNumber());
    EXPECT_EQ(dialect.GetMaxIdentifierLength(), 63);
    // Going up to BaseDialect first leaves the question to run time. A null result means
    // GenericODBCDialect is not among the dialect's bases.
    EXPECT_EQ(dynamic_cast<const GenericODBCDialect *>(static_cast<const BaseDialect *>(&dialect)), nullptr);
    // The whole set is compared, so an added type fails as surely as a missing one. The gaps are
    // 10 to 13, 25, 34 to 38 and 40.
    EXPECT_EQ(dialect.GetSupportedAggTypes(),
        (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31,
            32, 33, 39, 41}));
}

// The keyword depends on the function as well as the part: a weekday is DAYNAME for DATENAME,
// DAYOFWEEK for DATEPART and DAY for DATEDIFF.
TEST(MarkLogicDialectCases, DatePartKeywordsByFunction)
{
    using namespace Expression;
    // The inner lambda copies both values, since it runs after this call's parameters are gone.
    auto keyword = [](DateFunction function, DatePart part) {
        return [function, part] { return MarkLogic().FormatDatepart(function, part); };
    };
    ExpectCases({
        {"DATENAME month", keyword(DATENAME, DP_MONTH), u"MONTHNAME"},
        {"DATENAME weekday", keyword(DATENAME, DP_WEEKDAY), u"DAYNAME"},
        {"DATENAME dayofyear", keyword(DATENAME, DP_DAYOFYEAR), u"DAYOFYEAR"},
        {"DATEPART month", keyword(DATEPART, DP_MONTH), u"MONTH"},
        {"DATEPART weekday", keyword(DATEPART, DP_WEEKDAY), u"DAYOFWEEK"},
        {"DATEPART dayofyear", keyword(DATEPART, DP_DAYOFYEAR), u"DAYOFYEAR"},
        {"DATEDIFF dayofyear", keyword(DATEDIFF, DP_DAYOFYEAR), u"DAY"},
        {"DATEDIFF weekday", keyword(DATEDIFF, DP_WEEKDAY), u"DAY"},
        {"DATEADD quarter", keyword(DATEADD, DP_QUARTER), u"QUARTER"},
        {"DATEADD week", keyword(DATEADD, DP_WEEK), u"WEEK"},
        {"DATETRUNC month", keyword(DATETRUNC, DP_MONTH), u"MONTH"},
        {"DATETRUNC second", keyword(DATETRUNC, DP_SECOND), u"SECOND"},
        {"DATENAME year", keyword(DATENAME, DP_YEAR), u"YEAR"},
        {"start of week Sunday", [] { return MarkLogic().FormatStartOfWeek(DSW_SUNDAY); }, u"0"},
        {"start of week Tuesday", [] { return MarkLogic().FormatStartOfWeek(2); }, u"2"},
        {"start of week Saturday", [] { return MarkLogic().FormatStartOfWeek(DSW_SATURDAY); }, u"6"},
    });
    // Casts force values outside the enumerations. DSW_INVALID must fail its own condition, while
    // 7 passes that one and fails the range check, so the two expected texts tell the checks
    // apart.
    ExpectRefusals({
        {"date part 10", [] { MarkLogic().FormatDatepart(DATEPART, static_cast<DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"date part 10 of DATEDIFF", [] { MarkLogic().FormatDatepart(DATEDIFF, static_cast<DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"date function 5", [] { MarkLogic().FormatDatepart(static_cast<DateFunction>(5), DP_YEAR); }, u"0"},
        {"no start of week", [] { MarkLogic().FormatStartOfWeek(DSW_INVALID); }, u"sow != Expression::DSW_INVALID"},
        {"start of week 7", [] { MarkLogic().FormatStartOfWeek(7); }, u"sow >= 0 && sow <= 6"},
    });
}

TEST(MarkLogicDialectCases, LiteralsAndNames)
{
    const MarkLogicDialect &dialect = MarkLogic();
    // The value is copied into the returned callable; the dialect is held by reference, which
    // stays valid because it names the singleton.
    auto literal = [&dialect](DataValue value) { return [&dialect, value] { return dialect.FormatDataValue(value); }; };
    // DT_DATE decides between DATE and DATETIME: the same midnight is written either way. A
    // quarter of a second is dropped from the date-time. Quoting doubles only the delimiter in
    // use, so the double quote in the hostile text stays single in a literal and is doubled in an
    // identifier, while a back quote is left alone in an identifier. NaN has no literal and
    // becomes NULL.
    ExpectCases({
        {"true", [&] { return dialect.FormatTrueFalse(true); }, u"1"},
        {"false", [&] { return dialect.FormatTrueFalse(false); }, u"0"},
        {"true value", literal(DataValue(true)), u"1"},
        {"false value", literal(DataValue(false)), u"0"},
        {"day zero", literal(DataValue(DateTime(1900, 1, 1), DT_DATE)), u"DATE('1900-01-01')"},
        {"the day before", literal(DataValue(DateTime(1899, 12, 30), DT_DATE)), u"DATE('1899-12-30')"},
        {"midnight of day zero", literal(DataValue(DateTime(1900, 1, 1))), u"DATETIME('1900-01-01 00:00:00')"},
        {"a date-time to the second", literal(DataValue(DateTime(2024, 2, 29, 13, 14, 15, 0.25))),
            u"DATETIME('2024-02-29 13:14:15')"},
        {"a time of day", literal(DataValue(DateTime::FromTimeOfDay(13, 14, 15, 250000))), u"DATETIME('13:14:15')"},
        {"text", literal(DataValue(Collation(), TString(u"O'Neil"))), u"'O''Neil'"},
        {"a hostile text", literal(DataValue(Collation(), TString(kHostileName))), u"'x\"]; DROP TABLE t; --'"},
        {"integer", literal(DataValue(int64_t(-42))), u"-42"},
        {"NaN", literal(DataValue(std::nan(""))), u"NULL"},
        {"NULL date", literal(DataValue::MakeNull(DT_DATE)), u"NULL"},
        {"hostile name", [&] { return dialect.QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quoted name", [&] { return dialect.QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
    });
    // The explicit length 3 keeps the NUL and the b after it; built from the pointer alone, the
    // string would end at a and nothing would be refused.
    ExpectRefusals({
        {"NUL in a text", [&] { dialect.FormatDataValue(DataValue(Collation(), TString(std::u16string(u"a\0b", 3)))); },
            nullptr, 14},
        {"NUL in a name", [&] { dialect.QuoteIdentifier(TString(std::u16string(u"a\0b", 3))); }, nullptr, 14},
    });
}

// Returns a deferred FormatSelectInto call. A top of -1.0 means no limit. The target is kept as a
// bare pointer, so its text must outlive the call.
std::function<TString()> Select(double top, SortUnits units, const char16_t *target = nullptr)
{
    return [top, units, target] {
        // The second argument is a list whose one entry appears in none of the expected texts.
        const std::vector<TString> statements = MarkLogic().FormatSelectInto(
            u"a", {TString(u"unused")}, u"\"t\"", u"b > 1", u"a", u"COUNT(*) > 1", u"a", top, units, target);
        // The whole query comes back as a single statement.
        EXPECT_EQ(statements.size(), 1u);
        return statements.front();
    };
}

TEST(MarkLogicDialectCases, QueriesEndInTheirLimit)
{
    const char16_t *const unlimited = u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a";
    // These named strings keep the c_str() pointers given to the cases valid until ExpectCases has
    // returned.
    const TString limited = TString(unlimited) + u"\nLIMIT 10";
    const TString none = TString(unlimited) + u"\nLIMIT 0";
    const TString five = TString(unlimited) + u"\nLIMIT 5";
    std::vector<Case> cases;
    // Each of the five units is tried without a limit and with 10.9, which must become LIMIT 10.
    // Even the percentages write the number as a plain row limit.
    for (const SortUnits units : {ST_PERCENT, ST_RECORDS, ST_SAMPLE_PERCENT, ST_SAMPLE_RECORDS, ST_QUERY_LIMIT}) {
        cases.push_back({"no limit, whatever the units", Select(-1.0, units), unlimited});
        cases.push_back({"10.9 cut toward zero, whatever the units", Select(10.9, units), limited.c_str()});
    }
    // Zero is a real limit and writes LIMIT 0, unlike -1.0. An empty target counts as no target.
    const std::vector<Case> others = {
        {"0 rows", Select(0.0, ST_RECORDS), none.c_str()},
        {"an empty target is none", Select(5.0, ST_RECORDS, u""), five.c_str()},
        {"every clause absent",
            [] {
                return MarkLogic()
                    .FormatSelectInto(
                        nullptr, {}, nullptr, nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, nullptr)
                    .front();
            },
            u""},
        {"only FROM",
            [] {
                // Every clause after SELECT brings its own leading line break, so a lone FROM
                // starts with one.
                return MarkLogic()
                    .FormatSelectInto(
                        nullptr, {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, nullptr)
                    .front();
            },
            u"\nFROM \"t\""},
        {"only a limit",
            [] {
                return MarkLogic()
                    .FormatSelectInto(
                        nullptr, {}, nullptr, nullptr, nullptr, nullptr, nullptr, 3.0, ST_RECORDS, nullptr)
                    .front();
            },
            u"\nLIMIT 3"},
        {"a plain select of rows",
            [] {
                // FormatSelect takes neither a target nor the extra list, and returns the text
                // itself instead of a vector of statements.
                return MarkLogic().FormatSelect(u"a", u"\"t\"", nullptr, nullptr, nullptr, nullptr, 7.0, ST_RECORDS);
            },
            u"SELECT a\nFROM \"t\"\nLIMIT 7"},
    };
    cases.insert(cases.end(), others.begin(), others.end());
    ExpectCases(cases);
}

TEST(MarkLogicDialectCases, SelectIntoATableAndLimitsItCannotWriteAreRefused)
{
    // Only exactly -1.0 stands for no limit; -2.0 and -0.5 are refused under either kind of unit.
    // 3e9 exceeds 2147483647, the largest signed 32-bit integer.
    ExpectRefusals({
        {"a target table", [] { Select(-1.0, ST_RECORDS, u"\"tmp\"")(); }, nullptr, 14},
        {"a caller-quoted hostile target",
            [] {
                // Correct quoting does not make a target acceptable. The local string lives until
                // the Select call on the next line has finished.
                const TString target = MarkLogic().QuoteIdentifier(TString(kHostileName));
                Select(5.0, ST_RECORDS, target.c_str())();
            },
            nullptr, 14},
        {"NaN", [] { Select(std::nan(""), ST_RECORDS)(); }, u"std::isfinite(top)"},
        {"infinity", [] { Select(std::numeric_limits<double>::infinity(), ST_PERCENT)(); }, u"std::isfinite(top)"},
        {"minus infinity", [] { Select(-std::numeric_limits<double>::infinity(), ST_RECORDS)(); },
            u"std::isfinite(top)"},
        {"a negative limit", [] { Select(-2.0, ST_RECORDS)(); }, u"top >= 0 || top == -1.0"},
        {"a negative percentage", [] { Select(-0.5, ST_SAMPLE_PERCENT)(); }, u"top >= 0 || top == -1.0"},
        {"a limit beyond 32 bits", [] { Select(3e9, ST_RECORDS)(); }, u"top fits a 32-bit integer"},
    });
}

} // namespace MarkLogicDialectTests
