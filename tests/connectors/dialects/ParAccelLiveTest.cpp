// The ParAccel dialects' texts that PostgreSQL reads as ParAccel does, on the PostgreSQL 15 fixture:
// date names and truncations, the rows at the edges of their domains, literals (text literals with
// backslash escapes read, as ParAccel reads them, and not), intervals added to dates, the batched
// INSERTs, every row of which must arrive, and the random sample of a share of the rows.
#include "connectors/paraccel/ParAccelDialect.h"
#include "platform/corcore/Tuple.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ParAccelLiveTests {

using Expression::Type;

// PostgreSQL's numeric results reach the driver as text.
int64_t CountOf(SqlProbe &probe, const TString &query)
{
    // The query must give exactly one row of one column. Another shape records a non-fatal failure
    // and returns -1, a value no count can have, so the caller's own comparison fails as well.
    const std::vector<std::vector<DataValue>> rows = probe.Query(query);
    if (rows.size() != 1 || rows[0].size() != 1) {
        ADD_FAILURE() << query.toUtf8();
        return -1;
    }
    return std::stoll(rows[0][0].GetString().toUtf8());
}

// A session whose plain literals read backslashes as escapes (as ParAccel's do) or not.
SqlProbe Open(const ParAccelDialect &dialect, bool backslashEscapes)
{
    // Both settings belong to the session, so they hold for what is later run through the returned
    // probe. With standard_conforming_strings off, PostgreSQL reads a backslash in a plain '...'
    // literal as an escape; the second setting silences the warning it would give for that.
    SqlProbe probe = SqlProbe::Postgres(dialect);
    probe.RunStatements(
        {TString(backslashEscapes ? u"SET standard_conforming_strings = off" : u"SET standard_conforming_strings = on"),
            TString(u"SET escape_string_warning = off")});
    return probe;
}

// Evaluates one expression on the server and returns its text. SQL NULL comes back as nullopt, and
// so does a result of the wrong shape, but that one also records a failure, so a test that expects
// nullopt cannot pass on a malformed result.
std::optional<std::string> TextOf(SqlProbe &probe, const TString &expression)
{
    // The cast leaves the formatting to the server, so expected values are written as PostgreSQL
    // prints them: true rather than t, and a timestamp as 2024-02-29 13:45:07.
    const std::vector<std::vector<DataValue>> rows = probe.Query(u"SELECT CAST(" + expression + u" AS TEXT)");
    if (rows.size() != 1 || rows[0].size() != 1) {
        ADD_FAILURE() << expression.toUtf8();
        return std::nullopt;
    }
    if (rows[0][0].IsNull())
        return std::nullopt;
    return rows[0][0].GetString().toUtf8();
}

// Builds the SQL of a date function in two steps: the dialect gives a formula for the function and
// part, then the part's keyword and the date fill its arguments, in that order.
TString Formula(
    const ParAccelDialect &dialect, Expression::DateFunction function, Expression::DatePart part, const TString &date)
{
    return Expression::TranslateFormula(
        dialect.GetDatepartFormula(function, part, false), {dialect.FormatDatepart(function, part), date});
}

TEST(ParAccelLive, FunctionsLiteralsAndIntervalsReadAsWritten)
{
    using namespace Expression;
    const ParAccelDialect &base = *ParAccelDialect::Singleton();
    const ParAccelDialect &v35 = *ParAccel35Dialect::Singleton();
    const ParAccelDialect &v40 = *ParAccel40Dialect::Singleton();
    // One session serves all three dialects, since the versions differ here only in the text they
    // produce and the server just evaluates that text.
    SqlProbe probe = SqlProbe::Postgres(base);
    // A leap day that falls on a Thursday, with hour, minute and second all nonzero, so that
    // cutting at each unit leaves a visibly different time.
    const TString moment = base.FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7)));
    const TString day = base.FormatDataValue(DataValue(DateTime(2024, 2, 29), DT_DATE));

    EXPECT_EQ(TextOf(probe, moment), "2024-02-29 13:45:07");
    EXPECT_EQ(TextOf(probe, day), "2024-02-29");
    EXPECT_EQ(TextOf(probe, base.FormatDataValue(DataValue(true))), "true");
    EXPECT_EQ(TextOf(probe, base.FormatDataValue(DataValue(false))), "false");
    EXPECT_EQ(TextOf(probe, Formula(base, DATENAME, DP_MONTH, day)), "February");
    EXPECT_EQ(TextOf(probe, Formula(base, DATENAME, DP_WEEKDAY, day)), "Thursday");
    // The 3.5 dialect keeps the blank padding of month names: PostgreSQL pads them to nine
    // characters, so the eight letters of February get one blank. The base dialect returns the
    // name unpadded.
    EXPECT_EQ(TextOf(probe, Formula(v35, DATENAME, DP_MONTH, day)), "February ");

    // Each entry is the moment 2024-02-29 13:45:07 with what lies below the unit reset to its
    // start. February lies in the first quarter, so quarter and year both give January 1.
    const std::pair<Expression::DatePart, const char *> truncations[] = {{DP_YEAR, "2024-01-01 00:00:00"},
        {DP_QUARTER, "2024-01-01 00:00:00"}, {DP_MONTH, "2024-02-01 00:00:00"}, {DP_DAY, "2024-02-29 00:00:00"},
        {DP_HOUR, "2024-02-29 13:00:00"}, {DP_MINUTE, "2024-02-29 13:45:00"}, {DP_SECOND, "2024-02-29 13:45:07"}};
    for (const auto &[part, expected] : truncations)
        EXPECT_EQ(TextOf(probe, Formula(v35, DATETRUNC, part, moment)), expected) << int(part);

    // Finds the dialect's formula by function name and argument types, then fills in the
    // arguments. The types matter as much as the name, as one name can stand for several
    // overloads.
    auto row = [](const ParAccelDialect &dialect, const char16_t *name, std::vector<Type> types,
                   Expression::FormatArguments arguments) {
        return DialectCases::FormatRow(dialect, name, types, arguments);
    };
    // PostgreSQL raises an error for a negative base with a fractional exponent, so the formula
    // has to turn that case into NULL before the server computes the power.
    EXPECT_EQ(TextOf(probe, row(base, u"POWER", {Type::Real, Type::Real}, {TString(u"(-8.0)"), TString(u"0.5")})),
        std::nullopt);
    // A negative base stays allowed when the exponent is a whole number, even one written as 3.0:
    // the guard must look at the value, not at how it is written.
    EXPECT_EQ(
        TextOf(probe,
            row(base, u"POWER", {Type::Real, Type::Real}, {TString(u"CAST(-2 AS DOUBLE PRECISION)"), TString(u"3.0")})),
        "-8");
    EXPECT_EQ(
        TextOf(probe, row(base, Expression::OPFN_PLUS, {Type::Str, Type::Str}, {TString(u"'a'"), TString(u"'b'")})),
        "ab");
    // The code is cut, not rounded: 65.9 becomes 65, the letter A, where rounding would give 66
    // and B. A code of 256 is just past the one-byte range and gives NULL.
    EXPECT_EQ(TextOf(probe, row(v40, u"CHAR", {Type::Real}, {TString(u"65.9")})), "A");
    EXPECT_EQ(TextOf(probe, row(v40, u"CHAR", {Type::Int}, {TString(u"256")})), std::nullopt);
    // Both parts follow truncation toward zero, so they add up to the number again: -2 and -0.75
    // make -2.75. Rounding down would give -3 and 0.25.
    EXPECT_EQ(TextOf(probe, base.FormatIntegerPart(u"(-2.75)")), "-2");
    EXPECT_EQ(TextOf(probe, base.FormatFractionalPart(u"(-2.75)")), "-0.75");

    // Quarters count as three months, so two lead from January 1 to July 1. Weekday and day of
    // year both step by single days, so five of either lead to January 6. A date plus an interval
    // is a timestamp in PostgreSQL, hence the time in each result.
    const std::pair<std::pair<int32_t, Expression::DatePart>, const char *> intervals[] = {
        {{2, DP_QUARTER}, "2020-07-01 00:00:00"}, {{3, DP_WEEK}, "2020-01-22 00:00:00"},
        {{-1, DP_YEAR}, "2019-01-01 00:00:00"}, {{5, DP_WEEKDAY}, "2020-01-06 00:00:00"},
        {{5, DP_DAYOFYEAR}, "2020-01-06 00:00:00"}, {{90, DP_MINUTE}, "2020-01-01 01:30:00"}};
    for (const auto &[interval, expected] : intervals)
        EXPECT_EQ(TextOf(probe, u"DATE '2020-01-01' + " + base.FormatIntervalLiteral(interval.first, interval.second)),
            expected);
}

TEST(ParAccelLive, BatchedInsertsDeliverEveryRow)
{
    // The order here must match the values of each tuple below. The second column's name holds a
    // quote, a bracket and a comment mark, so the statements parse only if the dialect quotes it.
    const std::vector<SQL::ColumnDefinition> columns{DialectCases::Column(u"id", DT_INTEGER, 3),
        DialectCases::Column(DialectCases::kHostileName, DT_STRING, 130), DialectCases::Column(u"r", DT_REAL, 5),
        DialectCases::Column(u"at", DT_DATETIME, 135), DialectCases::Column(u"d", DT_DATE, 133),
        DialectCases::Column(u"b", DT_BOOLEAN, 11)};
    std::vector<RefCntPtr<Tuple>> tuples;
    const TString megabyte(1 << 20, u'm');
    // Row 7 carries 1,048,576 characters, far more than its neighbours; the other texts end in a
    // quote that has to be doubled. The ids run from 0 to 39.
    for (int64_t id = 0; id < 40; ++id) {
        const TString text = id == 7 ? megabyte : TString(u"row ") + TString::number(static_cast<long long>(id)) + u"'";
        tuples.push_back(RefCntPtr<Tuple>(new Tuple({DataValue(id), DataValue(Collation(), text), DataValue(id * 0.5),
            DataValue(DateTime(2024, 2, 29, 1, 2, 3)), DataValue(DateTime(2024, 2, 29), DT_DATE),
            DataValue(id % 2 == 0)})));
    }
    // The 41st row is NULL in every column but its id, which makes the non-NULL counts below 40
    // while the row count is 41.
    tuples.push_back(RefCntPtr<Tuple>(
        new Tuple({DataValue(int64_t(99)), DataValue::MakeNull(DT_STRING), DataValue::MakeNull(DT_REAL),
            DataValue::MakeNull(DT_DATETIME), DataValue::MakeNull(DT_DATE), DataValue::MakeNull(DT_BOOLEAN)})));
    // The cast gives both elements of the braced list the same pointer type, which the loop needs
    // to deduce the type of the list.
    for (const ParAccelDialect *dialect :
        {ParAccelDialect::Singleton(), static_cast<const ParAccelDialect *>(ParAccel40Dialect::Singleton())}) {
        SqlProbe probe = SqlProbe::Postgres(*dialect);
        // The table is not temporary, and the ASSERT below leaves the test before the final DROP
        // when it fails. Dropping first clears what such a run left behind.
        probe.RunStatements({TString(u"DROP TABLE IF EXISTS cortest_paraccel_insert"),
            TString(u"CREATE TABLE cortest_paraccel_insert (id INTEGER, \"x\"\"]; DROP TABLE t; --\" TEXT, r DOUBLE "
                    u"PRECISION, at TIMESTAMP, d DATE, b BOOLEAN)")});
        const std::vector<TString> texts = dialect->FormatInsert(u"cortest_paraccel_insert", columns, tuples);
        // More than one statement proves that the rows were really split, so the counts below also
        // cover the rows at the borders between batches.
        EXPECT_GT(texts.size(), 1u);
        probe.RunStatements(texts);
        const auto rows = probe.Query(TString(u"SELECT COUNT(*), SUM(LENGTH(\"x\"\"]; DROP TABLE t; --\")), "
                                              u"COUNT(r), COUNT(at), COUNT(d), COUNT(b) FROM cortest_paraccel_insert"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].GetString().toUtf8(), "41");
        EXPECT_EQ(rows[0][2].GetString().toUtf8(), "40");
        EXPECT_EQ(rows[0][5].GetString().toUtf8(), "40");
        // Checks that the NULLs arrived as NULL in all five columns, not as an empty string or a
        // zero.
        const auto nulls = probe.Query(
            TString(u"SELECT COUNT(*) FROM cortest_paraccel_insert WHERE id = 99 AND r IS NULL AND at IS NULL AND d IS "
                    u"NULL AND b IS NULL AND \"x\"\"]; DROP TABLE t; --\" IS NULL"));
        EXPECT_EQ(nulls[0][0].GetString().toUtf8(), "1");
        const auto big = probe.Query(TString(u"SELECT LENGTH(\"x\"\"]; DROP TABLE t; --\") FROM "
                                             u"cortest_paraccel_insert WHERE id = 7"));
        EXPECT_EQ(big[0][0].GetString().toUtf8(), std::to_string(1 << 20));
        probe.RunStatement(TString(u"DROP TABLE cortest_paraccel_insert"));
    }
}

TEST(ParAccelLive, BackslashesNeitherEndNorChangeATextLiteral)
{
    const ParAccelDialect &dialect = *ParAccelDialect::Singleton();
    // The characters are x\' OR 1=1 --. If only the quote were doubled, a server reading escapes
    // would take \' as a quote inside the literal, end it at the second quote and run OR 1=1 as a
    // condition.
    const TString hostile(u"x\\' OR 1=1 --");
    {
        SqlProbe probe = Open(dialect, true);
        // Each text must come back unchanged. A final backslash would otherwise swallow the
        // closing quote, and the \n in C:\new would turn into a line feed.
        for (const TString &text : {hostile, TString(u"ends\\"), TString(u"a\\b"), TString(u"C:\\new"),
                 TString(u"a\tb\nc"), TString(u"\\\\'")}) {
            const TString literal = dialect.FormatDataValue(DataValue(Collation(), text));
            SCOPED_TRACE(literal.toUtf8());
            EXPECT_EQ(TextOf(probe, literal), text.toUtf8());
        }
    }
    for (const bool backslashEscapes : {true, false}) {
        SCOPED_TRACE(backslashEscapes ? "backslash escapes read" : "backslashes plain");
        SqlProbe probe = Open(dialect, backslashEscapes);
        // None of the four rows equals the text, so the filter must count 0. If the literal ended
        // early and OR 1=1 took effect, it would count all 4.
        probe.RunStatements({TString(u"CREATE TEMPORARY TABLE texts (x TEXT)"),
            TString(u"INSERT INTO texts VALUES ('a'), ('x'), ('OR'), ('')")});
        const TString filter =
            u"SELECT COUNT(*) FROM texts WHERE x = " + dialect.FormatDataValue(DataValue(Collation(), hostile));
        EXPECT_EQ(CountOf(probe, filter), 0);
        EXPECT_EQ(CountOf(probe, TString(u"SELECT COUNT(*) FROM texts")), 4);
    }
}

TEST(ParAccelLive, FractionsOfASecondAreKeptAndAShareOfRowsIsSampled)
{
    const ParAccelDialect &dialect = *ParAccelDialect::Singleton();
    SqlProbe probe = Open(dialect, true);
    const DateTime moment(2024, 2, 29, 13, 14, 15, 0.25);
    const TString literal = dialect.FormatDataValue(DataValue(moment));
    EXPECT_EQ(TextOf(probe, literal), "2024-02-29 13:14:15.25");
    // A thousand rows hold the same second without its fraction, and row 0 holds it with .25. The
    // lookup finds one row only if both the INSERT and the literal keep the fraction: if both lost
    // it, all 1001 would match, and if one did, the count would be 0 or 1000.
    probe.RunStatements({TString(u"CREATE TEMPORARY TABLE moments (id INTEGER, at TIMESTAMP)"),
        TString(u"INSERT INTO moments SELECT n, TIMESTAMP '2024-02-29 13:14:15' FROM generate_series(1, 1000) n")});
    probe.RunStatements(dialect.FormatInsert(u"moments",
        {DialectCases::Column(u"id", DT_INTEGER, 3), DialectCases::Column(u"at", DT_DATETIME, 135)},
        {RefCntPtr<Tuple>(new Tuple({DataValue(int64_t(0)), DataValue(moment)}))}));
    EXPECT_EQ(CountOf(probe, u"SELECT COUNT(*) FROM moments WHERE at = " + literal), 1);

    // Without a target, FormatSelectInto gives a plain SELECT, which can be counted as a subquery.
    // The condition id > 0 leaves out row 0, so the share is taken of exactly 1000 rows.
    auto sampled = [&](double percent) {
        const std::vector<TString> statements = dialect.FormatSelectInto(
            u"id", {}, u"moments", u"id > 0", nullptr, nullptr, u"id", percent, ST_SAMPLE_PERCENT, nullptr);
        EXPECT_EQ(statements.size(), 1u);
        return CountOf(probe, u"SELECT COUNT(*) FROM (" + statements.at(0) + u") AS counted");
    };
    // The two ends do not depend on chance: 0 percent must give no row and 100 percent every row.
    EXPECT_EQ(sampled(0), 0);
    EXPECT_EQ(sampled(100), 1000);
    // Half of 1000 rows drawn at random: outside 300 to 700 once in about 10^37 runs.
    const int64_t half = sampled(50);
    EXPECT_GT(half, 300);
    EXPECT_LT(half, 700);

    // With a target and no condition, row 0 is included, so a full share writes 1001 rows to the
    // new table.
    probe.RunStatements(dialect.FormatSelectInto(
        u"id", {}, u"moments", nullptr, nullptr, nullptr, nullptr, 100, ST_SAMPLE_PERCENT, u"sampled"));
    EXPECT_EQ(CountOf(probe, TString(u"SELECT COUNT(*) FROM sampled")), 1001);
}

} // namespace ParAccelLiveTests
