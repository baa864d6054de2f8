// The Snowflake dialect's texts that another server reads as Snowflake does (no Snowflake server runs
// here): on the PostgreSQL 15 fixture the '...'::DATE literal, the templates that give NULL outside
// their functions' domains, and the samples into a temporary table; on MariaDB, which reads a
// backslash in a literal as an escape as Snowflake does, texts with backslashes and quotes, the
// canary kept. '...'::TIMESTAMP_NTZ and the DY and MON patterns are checked against the texts only.
#include "connectors/snowflake/SnowflakeDialect.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace SnowflakeLiveTests {

using DialectCalls::IntegerOf;
using Expression::Type;

const SnowflakeDialect &Snow()
{
    return *SnowflakeDialect::Singleton();
}

// PostgreSQL's numeric results reach the driver as text: the value counts.
double RealOf(const DataValue &value)
{
    if (const TString *text = value.GetStringIfText())
        return std::stod(text->toUtf8());
    if (value.GetDataType() == DT_INTEGER)
        return static_cast<double>(value.GetInt());
    return value.GetReal();
}

TString CallWithReals(const char16_t *function, const std::vector<double> &operands)
{
    const std::vector<Type> types(operands.size(), Type::Real);
    const Expression::FunctionRef row = Snow().TryResolveFunction(TString(function), types);
    if (!row) {
        ADD_FAILURE() << "no row " << TString(function).toUtf8();
        return TString(u"NULL");
    }
    Expression::FormatArguments arguments;
    for (const double operand : operands)
        arguments.emplace_back(Snow().FormatDataValue(DataValue(operand)), DataValue(operand));
    return row->Format(arguments, false);
}

TEST(SnowflakeLive, DateLiteralsAndNullOutsideTheDomainsOnPostgres)
{
    SqlProbe probe = SqlProbe::Postgres(Snow());
    const TString date = Snow().FormatDataValue(DataValue(DateTime(2017, 2, 23), DT_DATE));
    EXPECT_EQ(date, TString(u"'2017-02-23'::DATE"));
    EXPECT_EQ(probe.Select(date).GetDatetime().Format(), DateTime(2017, 2, 23).Format());

    struct Bound
    {
        const char *name;
        const char16_t *function;
        std::vector<double> operands;
        std::optional<double> expected;
    };
    const Bound bounds[] = {
        {"division by zero", Expression::OPFN_DIVIDE, {5, 0}, std::nullopt},
        {"division", Expression::OPFN_DIVIDE, {5, 2}, 2.5},
        {"modulo by zero", Expression::OPFN_MODULO, {7.5, 0}, std::nullopt},
        {"modulo", Expression::OPFN_MODULO, {7.5, 2}, 1.5},
        {"COT(0)", u"COT", {0}, std::nullopt},
        {"LN(0)", u"LN", {0}, std::nullopt},
        {"LN(-1)", u"LN", {-1}, std::nullopt},
        {"LN(1)", u"LN", {1}, 0.0},
        {"LOG(0)", u"LOG", {0}, std::nullopt},
        {"LOG(100)", u"LOG", {100}, 2.0},
        {"LOG to base 1", u"LOG", {8, 1}, std::nullopt},
        {"LOG to a negative base", u"LOG", {8, -2}, std::nullopt},
        {"LOG of 8 to base 2", u"LOG", {8, 2}, 3.0},
        {"SQRT(-1)", u"SQRT", {-1}, std::nullopt},
        {"SQRT(4)", u"SQRT", {4}, 2.0},
        {"a negative number to a fractional power", u"POWER", {-8, 0.5}, std::nullopt},
        {"a negative number to a whole power", u"POWER", {-2, 3}, -8.0},
        {"the power operator likewise", Expression::OPFN_POWER, {-8, 1.0 / 3}, std::nullopt},
        {"the power operator", Expression::OPFN_POWER, {2, 10}, 1024.0},
    };
    for (const Bound &bound : bounds) {
        const TString sql = CallWithReals(bound.function, bound.operands);
        SCOPED_TRACE(std::string(bound.name) + ": " + sql.toUtf8());
        const DataValue got = probe.Select(sql);
        if (!bound.expected) {
            EXPECT_TRUE(got.IsNull());
            continue;
        }
        ASSERT_FALSE(got.IsNull());
        EXPECT_NEAR(RealOf(got), *bound.expected, 1e-9);
    }
}

// The sample forms into a temporary table are statements PostgreSQL reads as they are written.
TEST(SnowflakeLive, SamplesFillATemporaryTable)
{
    SqlProbe probe = SqlProbe::Postgres(Snow());
    probe.RunStatements({TString(u"DROP TABLE IF EXISTS cortest_snow_rows"),
        TString(u"CREATE TEMPORARY TABLE cortest_snow_rows AS SELECT g AS n FROM generate_series(1, 20) AS g")});
    struct Sample
    {
        const char *name;
        double top;
        SortUnits units;
        int64_t rows;
    };
    const Sample samples[] = {
        {"7.9 rows at random", 7.9, ST_SAMPLE_RECORDS, 7},
        {"more rows than there are", 50, ST_SAMPLE_RECORDS, 20},
        {"100 percent", 100, ST_SAMPLE_PERCENT, 20},
        {"no percent", 0, ST_SAMPLE_PERCENT, 0},
        {"a negative percentage", -5, ST_SAMPLE_PERCENT, 0},
        {"10 rows", 10, ST_RECORDS, 10},
        {"no limit", -1, ST_RECORDS, 20},
    };
    for (const Sample &sample : samples) {
        SCOPED_TRACE(sample.name);
        const TString target = Snow().QuoteIdentifier(TString(u"cortest sample \"T\""));
        probe.RunStatement(u"DROP TABLE IF EXISTS " + target);
        const std::vector<TString> statements = Snow().FormatSelectInto(
            u"n", {}, u"cortest_snow_rows", u"n > 0", nullptr, nullptr, u"n", sample.top, sample.units, target.c_str());
        ASSERT_EQ(statements.size(), 1u);
        probe.RunStatements(statements);
        EXPECT_EQ(IntegerOf(probe.Select(u"(SELECT COUNT(*) FROM " + target + u")")), sample.rows)
            << statements.front().toUtf8();
    }
}

// A database of the test's own on MariaDB holding a canary table, current for the probe's session.
SqlProbe OpenMariaDbWithCanary()
{
    SqlProbe probe = SqlProbe::MariaDb(Snow(), false);
    probe.RunStatements({TString(u"DROP DATABASE IF EXISTS cortest_snow_literals"),
        TString(u"CREATE DATABASE cortest_snow_literals CHARACTER SET utf8mb4"), TString(u"USE cortest_snow_literals"),
        TString(u"CREATE TABLE canary (id INTEGER)"), TString(u"INSERT INTO canary VALUES (7)")});
    return probe;
}

TEST(SnowflakeLive, BackslashesAndQuotesInLiteralsReadBackOnAServerThatEscapes)
{
    SqlProbe probe = OpenMariaDbWithCanary();
    const TString texts[] = {TString(u"a\\"), TString(u"\\'; DROP TABLE canary; --"), TString(u"a\\nb\\tc\\\\"),
        TString(u"O'Brien \\' \\\\'"), TString(LiveCases::kCanaryText), TString(u"\u00e9\U0001F600"), TString()};
    for (const TString &text : texts) {
        const TString literal = Snow().FormatDataValue(DataValue(Collation(), text));
        SCOPED_TRACE(literal.toUtf8());
        EXPECT_EQ(probe.Select(literal).GetString().toUtf8(), text.toUtf8());
    }
    EXPECT_EQ(IntegerOf(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)"))), 1);
}

} // namespace SnowflakeLiveTests
