// The Sybase IQ dialects' texts that other engines read as Sybase IQ does, each on the engine that
// does: the guarded POWER, text concatenation, the statistics and PERCENTILE_CONT on PostgreSQL 15;
// the day truncation, the parts of a time, the column definitions and the sample's nesting on
// MariaDB; INT's cut toward zero on SQLite (PostgreSQL rounds a real cast to BIGINT instead).
// The DATEADD, DATEDIFF, DATENAME, DATEFLOOR and HTML_PLAN texts and TOP run on none of them.
#include "connectors/sybaseiq/SybaseIQDialect.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/SqlProbe.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace SybaseIQLiveTests {

using DialectCalls::Call;
using Expression::Type;

// Both accessors hand out their dialect as a const SybaseIQDialect reference, so a test can put
// IQ() or IQ151() in the same place, and a call on either reaches the overrides of the object
// behind it.
const SybaseIQDialect &IQ()
{
    return *SybaseIQDialect::Singleton();
}
const SybaseIQDialect &IQ151()
{
    return *SybaseIQ151Dialect::Singleton();
}

// The texts go into the formula as SQL and not as values, so each one brings its own quotes, casts
// and parentheses, as 'a' and (-8.0) do below.
Expression::FormatArguments Arguments(std::initializer_list<const char16_t *> texts)
{
    Expression::FormatArguments arguments;
    for (const char16_t *text : texts)
        arguments.emplace_back(text);
    return arguments;
}

// A value as text (PostgreSQL's numeric results reach the driver as text); none for NULL.
std::optional<std::string> TextOf(const DataValue &value)
{
    // The null check comes first so that a NULL and an empty text stay apart: the first gives
    // nullopt, the second an empty string.
    if (value.IsNull())
        return std::nullopt;
    return value.GetString().toUtf8();
}

// FormatSelectInto returns a list of statements, and the callers here need one that yields rows. A
// wrong count is reported without stopping; at(0) then throws on an empty list instead of reading
// past its end.
std::vector<std::vector<DataValue>> OneQuery(SqlProbe &probe, const std::vector<TString> &statements)
{
    EXPECT_EQ(statements.size(), 1u);
    return probe.Query(statements.at(0));
}

TEST(SybaseIQLive, RowsAndStatisticsReadAlikeOnPostgres)
{
    SqlProbe probe = SqlProbe::Postgres(IQ151());
    const Type r = Type::Real, s = Type::Str;
    struct Case
    {
        const char *name;
        TString expression;
        std::optional<std::string> expected;
    };
    // The expressions are built while the table is initialised, before any of them is queried. A
    // negative base with the exponent 0.5 must give NULL, where PostgreSQL's own power function
    // raises an error; with the whole exponent 3.0 the guard has to let -2 through, giving -8.
    const Case cases[] = {
        {"POWER of a negative base and a fraction", Call(IQ(), u"POWER", {r, r}, Arguments({u"(-8.0)", u"0.5"})),
            std::nullopt},
        {"POWER of a negative base and a whole exponent",
            Call(IQ151(), u"POWER", {r, r}, Arguments({u"CAST(-2 AS DOUBLE PRECISION)", u"3.0"})), "-8"},
        {"power operator",
            Call(IQ(), Expression::OPFN_POWER, {r, Type::Int}, Arguments({u"CAST(2 AS DOUBLE PRECISION)", u"10"})),
            "1024"},
        {"texts joined", Call(IQ(), Expression::OPFN_PLUS, {s, s}, Arguments({u"'a'", u"'b'"})), "ab"},
        {"a NULL joined", Call(IQ151(), Expression::OPFN_PLUS, {s, s}, Arguments({u"CAST(NULL AS TEXT)", u"'b'"})),
            std::nullopt},
        {"TRIM", Call(IQ(), u"TRIM", {s}, Arguments({u"'  a b  '"})), "a b"},
        {"a literal with a quote", IQ().FormatDataValue(DataValue(Collation(), TString(u"it's \u00e9"))),
            "it's \u00e9"},
        {"a hostile literal", IQ().FormatDataValue(DataValue(Collation(), TString(u"x'); DROP TABLE t; --"))),
            "x'); DROP TABLE t; --"},
        {"a timestamp", IQ().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7))), "2024-02-29 13:45:07"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cast to TEXT lets one comparison serve numbers, texts and timestamps alike, and a
        // NULL stays NULL through it.
        const auto rows = probe.Query(u"SELECT CAST(" + testCase.expression + u" AS TEXT)");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(TextOf(rows[0][0]), testCase.expected) << testCase.expression.toUtf8();
    }

    // x is 1 to 4, y twice x: sample variance 5/3, population variance 1.25.
    const Expression::FormatArguments x = Arguments({u"x"}), xy = Arguments({u"x", u"y"});
    // The mean of x is 2.5 and its squared deviations add up to 5, so the deviations are the roots
    // of 5/3 and of 5/4. As y is twice x, the covariances are twice the variances, 10/3 and 2.5,
    // and the correlation is 1. The 0.25 percentile lies at 0.25 * 3 = 0.75 of a step past the
    // first value, which interpolates to 1.75.
    const std::pair<TString, double> aggregates[] = {{Call(IQ(), u"STDEV", {r}, x), 1.2909944487358056},
        {Call(IQ(), u"STDEVP", {r}, x), 1.118033988749895}, {Call(IQ(), u"VAR", {r}, x), 5.0 / 3},
        {Call(IQ(), u"VARP", {r}, x), 1.25}, {Call(IQ(), u"COVAR", {r, r}, xy), 10.0 / 3},
        {Call(IQ(), u"COVARP", {r, r}, xy), 2.5}, {Call(IQ(), u"CORR", {r, r}, xy), 1.0},
        {Call(IQ151(), u"PERCENTILE", {r, Type::ConstantReal}, Arguments({u"x", u"0.25"})), 1.75}};
    for (const auto &[aggregate, expected] : aggregates) {
        const auto rows = probe.Query(
            u"SELECT " + aggregate + u" FROM (VALUES (1.0, 2.0), (2.0, 4.0), (3.0, 6.0), (4.0, 8.0)) AS v(x, y)");
        ASSERT_EQ(rows.size(), 1u);
        // The results are floating point, roots and thirds among them, so they are compared within
        // a tolerance and not for equality.
        EXPECT_NEAR(DialectCalls::RealOf(rows[0][0]), expected, 1e-9) << aggregate.toUtf8();
    }
    // The forms of one row: 0 for a value, NULL for a NULL.
    EXPECT_EQ(TextOf(probe.Select(DialectCalls::SingleRow(IQ(), u"STDEVP", r).replace(u"x", u"5.0"))), "0");
    // The first operand is 1.0, so the first WHEN falls through and the second one has to give the
    // NULL. A form that tested one operand alone would return 0 here.
    const TString covariance = Expression::TranslateFormula(
        TString(u"CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE PRECISION)\nWHEN %2 IS NULL THEN CAST(NULL AS DOUBLE "
                u"PRECISION)\nELSE 0.0\n END"),
        {TString(u"1.0"), TString(u"CAST(NULL AS DOUBLE PRECISION)")});
    EXPECT_EQ(TextOf(probe.Select(covariance)), std::nullopt);

    // No rows for a row limit of 0; every clause as written.
    const char16_t *values = u"(VALUES (1, 'a'), (2, 'a'), (3, 'b')) AS v(n, g)";
    // The condition n > 1 matches two rows, so the empty result comes from the limit of 0 and not
    // from the WHERE clause.
    EXPECT_TRUE(OneQuery(
        probe, IQ().FormatSelectInto(u"n", {}, values, u"n > 1", nullptr, nullptr, nullptr, 0, ST_RECORDS, nullptr))
                    .empty());
    // Group a has two rows and group b one, so HAVING leaves a with its count of 2. The limit of
    // -1 stands for no limit and writes no TOP, which PostgreSQL would refuse.
    const auto grouped = OneQuery(probe,
        IQ151().FormatSelectInto(
            u"g, COUNT(*)", {}, values, u"n > 0", u"g", u"COUNT(*) > 1", u"g", -1, ST_RECORDS, nullptr));
    ASSERT_EQ(grouped.size(), 1u);
    EXPECT_EQ(TextOf(grouped[0][0]), "a");
    EXPECT_EQ(DialectCalls::IntegerOf(grouped[0][1]), 2);
}

TEST(SybaseIQLive, DatePartsColumnsAndSamplesReadAlikeOnMariaDb)
{
    SqlProbe probe = SqlProbe::MariaDb(IQ(), true);
    const TString moment = IQ().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7)));
    const Expression::FormatArguments at{Expression::FormatArgument(moment)};
    // The formula takes the date part's text as its first operand and the moment as its second, so
    // the order in this list matters. Cutting 13:45:07 to the day must leave midnight of the same
    // leap day.
    const TString day =
        Expression::TranslateFormula(IQ().GetDatepartFormula(Expression::DATETRUNC, Expression::DP_DAY, false),
            {IQ().FormatDatepart(Expression::DATETRUNC, Expression::DP_DAY), moment});
    EXPECT_EQ(TextOf(probe.Select(u"CAST(" + day + u" AS CHAR)")), "2024-02-29 00:00:00");
    EXPECT_EQ(DialectCalls::IntegerOf(probe.Select(Call(IQ(), u"DATEPART_HOUR_INTERNAL", {Type::DateTime}, at))), 13);
    EXPECT_EQ(DialectCalls::IntegerOf(probe.Select(Call(IQ(), u"DATEPART_MINUTE_INTERNAL", {Type::DateTime}, at))), 45);
    EXPECT_EQ(DialectCalls::IntegerOf(probe.Select(Call(IQ(), u"DATEPART_SECOND_INTERNAL", {Type::DateTime}, at))), 7);

    const QualifiedName table({TString(u"cortest_sybaseiq_columns")});
    const std::vector<SQL::ColumnDefinition> columns{DialectCases::Column(u"id", DT_INTEGER, 20),
        DialectCases::Column(DialectCases::kHostileName, DT_STRING, 130), DialectCases::Column(u"b", DT_BOOLEAN, 11),
        DialectCases::Column(u"r", DT_REAL, 5), DialectCases::Column(u"d", DT_DATE, 133)};
    // A failed ASSERT leaves the test before its last statement, so a table from such a run may
    // still exist; without this drop the CREATE TABLE would then fail.
    probe.RunStatement(u"DROP TABLE IF EXISTS " + IQ().QuoteQualifiedName(table));
    probe.RunStatements(IQ().FormatCreateTable(table, false, false, columns));
    // A quote, an accented letter and a character beyond the first plane must all survive the
    // literal, the column and the way back.
    const TString text(u"it's \u00e9 \U0001F600");
    // The values of a tuple stand in the order of the columns. The second row writes NULL as a
    // text, a real and a date, and false beside the first row's true.
    probe.RunStatements(IQ().FormatInsert(IQ().QuoteQualifiedName(table), columns,
        {RefCntPtr<Tuple>(new Tuple({DataValue(int64_t(1)), DataValue(Collation(), text), DataValue(true),
             DataValue(0.5), DataValue(DateTime(2024, 2, 29), DT_DATE)})),
            RefCntPtr<Tuple>(new Tuple({DataValue(int64_t(2)), DataValue::MakeNull(DT_STRING), DataValue(false),
                DataValue::MakeNull(DT_REAL), DataValue::MakeNull(DT_DATE)}))}));
    // The checks below address rows by index, so ORDER BY has to fix which comes first. The date
    // is cast so that it can be compared as text.
    const auto rows = probe.Query(u"SELECT id, " + IQ().QuoteIdentifier(DialectCases::kHostileName) +
        u", b, CAST(d AS CHAR) FROM " + IQ().QuoteQualifiedName(table) + u" ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(TextOf(rows[0][1]), text.toUtf8());
    EXPECT_EQ(DialectCalls::IntegerOf(rows[0][2]), 1);
    EXPECT_EQ(DialectCalls::IntegerOf(rows[1][2]), 0);
    EXPECT_EQ(TextOf(rows[0][3]), "2024-02-29");
    EXPECT_EQ(TextOf(rows[1][1]), std::nullopt);

    // The sample's nesting and RAND() order, without TOP: a sample of no rows, and no sample.
    const TString from = IQ().QuoteQualifiedName(table);
    // Both rows satisfy id > 0, so it is the limit of 0 that empties the sample.
    EXPECT_TRUE(OneQuery(probe,
        IQ151().FormatSelectInto(
            u"id", {}, from.c_str(), u"id > 0", nullptr, nullptr, nullptr, 0, ST_SAMPLE_RECORDS, nullptr))
                    .empty());
    EXPECT_EQ(OneQuery(probe,
                  IQ().FormatSelectInto(
                      u"id", {}, from.c_str(), u"id > 1", nullptr, nullptr, nullptr, -1, ST_SAMPLE_RECORDS, nullptr))
                  .size(),
        1u);
    probe.RunStatement(u"DROP TABLE " + from);
}

TEST(SybaseIQLive, IntegerOfARealIsCutTowardZeroOnSqlite)
{
    // Locals are destroyed in reverse order, so the folder is declared first to outlive the probe
    // whose database file lies in it.
    CorTest::TempDir folder;
    SqlProbe probe = SqlProbe::Sqlite(IQ(), folder / "sybaseiq.sqlite");
    // 2.7 tells a cut from rounding, which would give 3, and -2.7 tells it from a floor, which
    // would give -3.
    const std::pair<const char16_t *, int64_t> cases[] = {{u"2.7", 2}, {u"(-2.7)", -2}, {u"0.5", 0}};
    for (const auto &[real, expected] : cases)
        EXPECT_EQ(
            DialectCalls::IntegerOf(probe.Select(Call(IQ151(), u"INT", {Type::Real}, Arguments({real})))), expected)
            << TString(real).toUtf8();
    // Joining with NULL must give NULL on SQLite too; a text that took NULL for an empty string
    // would return a.
    EXPECT_EQ(
        TextOf(probe.Select(Call(IQ(), Expression::OPFN_PLUS, {Type::Str, Type::Str}, Arguments({u"'a'", u"NULL"})))),
        std::nullopt);
}

} // namespace SybaseIQLiveTests
