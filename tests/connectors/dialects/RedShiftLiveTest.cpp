// The RedShift dialect's texts that PostgreSQL 15 reads as RedShift does, on the fixture through
// psqlodbc (no RedShift server runs here): backslash literals in a session that reads them
// (standard_conforming_strings off), typed date literals, TO_CHAR's names, SPLIT_PART, the function
// rows at their boundaries, the week formulas against the date reference, the temporary-table check,
// SELECT INTO a temporary table, DROP of a name with a quote, and the null-safe comparison over
// stand-ins of NVL and NVL2. What PostgreSQL lacks (DATETIME, NVARCHAR, TOP, DATEADD) is checked
// against the texts only.
#include "connectors/redshift/RedShiftDialect.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <gtest/gtest.h>

namespace RedShiftLiveTests {

using DialectCases::Column;
using Expression::Type;
using LiveCases::IntValue;

const RedShiftDialect &RedShift()
{
    return *RedShiftDialect::Singleton();
}

// A schema of the test's own, current for the probe's session, whose plain literals read backslash
// escapes as RedShift's do.
SqlProbe Open(const char16_t *schema)
{
    SqlProbe probe = SqlProbe::Postgres(RedShift());
    const TString quoted = RedShift().QuoteIdentifier(TString(schema));
    probe.RunStatements({u"DROP SCHEMA IF EXISTS " + quoted + u" CASCADE", u"CREATE SCHEMA " + quoted,
        u"SET search_path TO " + quoted, TString(u"SET standard_conforming_strings = off"),
        TString(u"SET escape_string_warning = off"), TString(u"SET TIME ZONE 'UTC'")});
    return probe;
}

int64_t TablesNamed(SqlProbe &probe, const TString &name)
{
    return IntValue(
        probe.Select(u"(SELECT COUNT(*) FROM pg_class WHERE relname = " + RedShift().QuoteStringLiteral(name) + u")"));
}

TEST(RedShiftLive, BackslashLiteralsSelectBackAsTheirValues)
{
    SqlProbe probe = Open(u"cortest_redshift_literals");
    probe.RunStatements({TString(u"CREATE TABLE canary (id INTEGER)"), TString(u"INSERT INTO canary VALUES (7)")});
    const TString texts[] = {TString(u"a\tb\nc\rd\be\ff"), TString(u"\u0001 and \u001b"), TString(u"a\\b"),
        TString(u"\\'; DROP TABLE canary; --"), TString(LiveCases::kCanaryText), TString(u"O'Neil"),
        TString(u"caf\u00e9 \U0001F600"), TString()};
    for (const TString &text : texts) {
        const TString literal = RedShift().FormatDataValue(DataValue(Collation(), text));
        SCOPED_TRACE(literal.toUtf8());
        EXPECT_EQ(probe.Select(literal).GetString().toUtf8(), text.toUtf8());
    }
    EXPECT_EQ(IntValue(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)"))), 1);

    const DateTime day(2020, 2, 29);
    const DateTime moment(2020, 2, 29, 13, 45, 7, 0.25);
    EXPECT_EQ(probe.Select(RedShift().FormatDataValue(DataValue(day, DT_DATE))).GetDatetime().Format(), day.Format());
    EXPECT_EQ(probe.Select(RedShift().FormatDataValue(DataValue(moment))).GetDatetime(), moment);
    EXPECT_EQ(IntValue(probe.Select(RedShift().FormatDataValue(DataValue(true)))), 1);
}

TEST(RedShiftLive, FunctionRowsAtTheirBoundaries)
{
    SqlProbe probe = Open(u"cortest_redshift_rows");
    const TString march = RedShift().FormatDataValue(DataValue(DateTime(2024, 3, 5, 14, 7, 9)));
    EXPECT_EQ(probe.Select(DialectCalls::DateCall(RedShift(), Expression::DATENAME, Expression::DP_MONTH, {march}))
                  .GetString()
                  .toUtf8(),
        "March");
    EXPECT_EQ(probe.Select(DialectCalls::DateCall(RedShift(), Expression::DATENAME, Expression::DP_WEEKDAY, {march}))
                  .GetString()
                  .toUtf8(),
        "Tuesday");
    EXPECT_EQ(probe
                  .Select(DialectCalls::Call(RedShift(), u"SPLIT", {Type::Str, Type::Str, Type::Int},
                      {DialectCalls::Text(RedShift(), u"a,b,c"), DialectCalls::Text(RedShift(), u","),
                          DialectCalls::Token(3)}))
                  .GetString()
                  .toUtf8(),
        "c");
    // A boolean value is written 1, which PostgreSQL takes for no condition; it has no DATEADD,
    // DATEDIFF or DATETIME.
    LiveCases::ExpectBoundaryRows(probe, {"STR of true", "days between date-times", "days added"});
}

TEST(RedShiftLive, WeeksFromAChosenStartAgreeWithTheReference)
{
    SqlProbe probe = Open(u"cortest_redshift_weeks");
    using namespace Expression;
    LiveCases::ExpectDatePartsAgree(probe, {}, {{DATENAME, DATEPART, DATEDIFF, DATETRUNC}, {DP_WEEK}, false});
}

TEST(RedShiftLive, TheTemporaryTableCheckRunsAndLeavesNoTable)
{
    SqlProbe probe = Open(u"cortest_redshift_check");
    SQL::ColumnDefinition numeric = Column(u"amount", DT_REAL, 131);
    numeric.precision = 12;
    numeric.scale = 2;
    SQL::ColumnDefinition required = Column(u"id", DT_INTEGER, 3);
    required.nullable = false;
    const std::vector<SQL::ColumnDefinition> columns{required, Column(u"big", DT_INTEGER, 20),
        Column(u"name", DT_STRING, 129), Column(u"flag", DT_BOOLEAN, 11), Column(u"day", DT_DATE, 133), numeric,
        Column(u"ratio", DT_REAL, 5), Column(u"gone", DT_UNKNOWN, 0)};
    const TString name(u"#T_check_O'Neil");
    const std::vector<TString> check = RedShift().FormatTempTableCheck(QualifiedName({name}), columns);
    ASSERT_EQ(check.size(), 1u);
    probe.RunStatements(check);
    EXPECT_EQ(TablesNamed(probe, name), 0);
}

TEST(RedShiftLive, SelectIntoMakesATemporaryTableOfTheQuotedName)
{
    SqlProbe probe = Open(u"cortest_redshift_into");
    probe.RunStatements({TString(u"CREATE TABLE source (id INTEGER, name VARCHAR(10))"),
        TString(u"INSERT INTO source VALUES (1, 'a'), (2, 'b'), (3, 'c')")});
    const TString target = RedShift().QuoteIdentifier(TString(DialectCases::kHostileName));
    const std::vector<TString> statements = RedShift().FormatSelectInto(u"id, name", {}, u"source", u"id > 1", nullptr,
        nullptr, u"id", SQL::SelectTop::kNoLimit, ST_RECORDS, target.c_str());
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_NE(statements.front().find(u"\nINTO TEMP\"x\"\"]"), TString::npos) << statements.front().toUtf8();
    probe.RunStatements(statements);
    EXPECT_EQ(IntValue(probe.Select(u"(SELECT COUNT(*) FROM " + target + u")")), 2);
    EXPECT_EQ(IntValue(probe.Select(TString(u"(SELECT COUNT(*) FROM source)"))), 3);
}

// The name reached DROP TABLE with its quote doubled: the server looked for another table, and the
// temporary table stayed.
TEST(RedShiftLive, DroppingATemporaryTableNamedWithAQuoteDropsIt)
{
    SqlProbe probe = Open(u"cortest_redshift_drop");
    const TString name(u"O'Neil");
    probe.RunStatements(
        RedShift().FormatCreateTable(QualifiedName({name}), true, false, {Column(u"id", DT_INTEGER, 3)}));
    ASSERT_EQ(TablesNamed(probe, name), 1);
    probe.RunStatements(RedShift().FormatDropTable(RedShift().QuoteIdentifier(name)));
    EXPECT_EQ(TablesNamed(probe, name), 0);
}

// NOT before the first of the two tests alone called a value and a NULL the same.
TEST(RedShiftLive, TheNullSafeComparisonTellsANullFromAValue)
{
    SqlProbe probe = Open(u"cortest_redshift_distinct");
    probe.RunStatements({TString(u"CREATE FUNCTION nvl(anyelement, anyelement) RETURNS anyelement LANGUAGE sql AS "
                                 u"'SELECT COALESCE($1, $2)'"),
        TString(u"CREATE FUNCTION nvl2(anyelement, integer, integer) RETURNS integer LANGUAGE sql AS "
                u"'SELECT CASE WHEN $1 IS NULL THEN $3 ELSE $2 END'")});
    struct Pair
    {
        const char *name;
        DataType type;
        const char16_t *left;
        const char16_t *right;
        bool same;
    };
    const Pair pairs[] = {
        {"a value and NULL", DT_INTEGER, u"1", u"CAST(NULL AS INTEGER)", false},
        {"the sentinel and NULL", DT_INTEGER, u"0", u"CAST(NULL AS INTEGER)", false},
        {"two NULLs", DT_INTEGER, u"CAST(NULL AS INTEGER)", u"CAST(NULL AS INTEGER)", true},
        {"two equal values", DT_INTEGER, u"2", u"2", true},
        {"two values", DT_INTEGER, u"2", u"3", false},
        {"the empty string and NULL", DT_STRING, u"CAST('' AS TEXT)", u"CAST(NULL AS TEXT)", false},
        {"a date and NULL", DT_DATE, u"(DATE '1900-01-01')", u"CAST(NULL AS DATE)", false},
        {"TRUE and NULL", DT_BOOLEAN, u"TRUE", u"CAST(NULL AS BOOLEAN)", false},
    };
    for (const Pair &pair : pairs) {
        SCOPED_TRACE(pair.name);
        for (const bool notDistinct : {true, false}) {
            const TString test =
                RedShift().FormatIsDistinct(TString(pair.left), TString(pair.right), pair.type, notDistinct);
            EXPECT_EQ(probe.Select(test).GetBool(), pair.same == notDistinct) << test.toUtf8();
        }
    }
}

} // namespace RedShiftLiveTests
