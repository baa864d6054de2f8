// The Kognitio dialect's texts that PostgreSQL 15 reads as Kognitio does, on the fixture through
// psqlodbc (no Kognitio server runs here): DATE'' and TIMESTAMP'' literals, CAST(NULL AS INT),
// permanent and temporary tables with bulk inserts, a row limit, the function rows of standard SQL
// at their edges, hexagonal binning against its geometry, and the date formulas of intervals and
// EXTRACT against the date reference. What PostgreSQL reads otherwise (TABLESAMPLE without a
// method, DOUBLE and TINYINT, MAXLIST, INSTR, interval qualifiers) is checked against the texts only.
#include "connectors/kognitio/KognitioDialect.h"
#include "platform/corcore/Tuple.h"
#include "tests/connectors/dialects/DateReference.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace KognitioLiveTests {

using namespace LiveCases;
using DateReference::Moment;
using Expression::Type;

// Has the dialect write SQL, runs it on a PostgreSQL session and compares the values that come
// back. OpenWithCanary prepares a session with its own schema, and the tests on literals and
// tables end by counting the canary's rows. The expected values are worked out apart from the
// dialect: by hand in EdgeRows, by geometry in HexagonCentre and by DateReference for dates. A
// test has to keep to one probe, because the search path, the time zone and the temporary table
// belong to its session.
const KognitioDialect &Kognitio()
{
    return *KognitioDialect::Singleton();
}

// A schema of the test's own holding a canary table, current for the probe's session, in UTC.
SqlProbe OpenWithCanary(const char16_t *schema)
{
    SqlProbe probe = SqlProbe::Postgres(Kognitio());
    const TString quoted = Kognitio().QuoteIdentifier(TString(schema));
    // The order matters: the drop clears what an earlier run left, and the search path must be set
    // before the canary is created, since its unqualified name lands in the path's schema.
    probe.RunStatements({u"DROP SCHEMA IF EXISTS " + quoted + u" CASCADE", u"CREATE SCHEMA " + quoted,
        u"SET search_path TO " + quoted, TString(u"SET TIME ZONE 'UTC'"), TString(u"CREATE TABLE canary (id INTEGER)"),
        TString(u"INSERT INTO canary VALUES (7)")});
    return probe;
}

int64_t CanaryRows(SqlProbe &probe)
{
    // The bare name is found through the search path, so the probe must come from OpenWithCanary.
    // A result of 1 shows that the table still stands with its single row after the quoted names
    // and values went through.
    return IntValue(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)")));
}

TEST(KognitioLive, LiteralsSelectBackAsTheirValues)
{
    SqlProbe probe = OpenWithCanary(u"cortest_kognitio_literals");
    for (const LiveCases::Literal &literal : LiveCases::Literals()) {
        const TString text = Kognitio().FormatDataValue(literal.value);
        ExpectSameValue(probe.Select(text), literal.value, std::string(literal.name) + ": " + text.toUtf8());
    }
    EXPECT_EQ(Kognitio().FormatNULL(DT_UNKNOWN), TString(u"CAST(NULL AS INT)"));
    EXPECT_TRUE(probe.Select(Kognitio().FormatNULL(DT_UNKNOWN)).IsNull());
    EXPECT_EQ(CanaryRows(probe), 1);
}

SQL::ColumnDefinition Definition(const char16_t *name, DataType type, int32_t storage)
{
    return DialectCases::Column(name, type, storage);
}

TEST(KognitioLive, TablesTakeBulkInsertsAndASelectEndsInItsLimit)
{
    SqlProbe probe = OpenWithCanary(u"cortest_kognitio_tables");
    // The first and third names are hostile ones, so their quoting is tried in CREATE TABLE, in
    // the inserts and, for the first, in ORDER BY.
    const std::vector<SQL::ColumnDefinition> columns{Definition(DialectCases::kHostileBackQuoteName, DT_INTEGER, 20),
        Definition(u"r", DT_REAL, 4), Definition(DialectCases::kHostileName, DT_STRING, 129),
        Definition(u"t", DT_DATETIME, 135)};
    std::vector<RefCntPtr<Tuple>> tuples;
    for (int64_t row = 0; row < 600; ++row) {
        // Quarters have exact binary forms, so the reals can be compared with EXPECT_EQ. The text
        // is NULL where row % 9 is 3; among the ten rows read back, 599 down to 590, that is row
        // 597 alone.
        tuples.push_back(new Tuple({DataValue(row), DataValue(row / 4.0),
            row % 9 == 3 ? DataValue::MakeNull(DT_STRING) : DataValue(Collation(), TString(LiveCases::kCanaryText)),
            DataValue(DateTime(2000 + static_cast<int>(row % 30), 2, 28, 13, 14, 15, (row % 7) / 8.0))}));
    }
    const QualifiedName permanent({TString(u"cortest_kognitio_tables"), TString(DialectCases::kHostileName)});
    // This name has no schema because PostgreSQL refuses to create a temporary table in a named
    // ordinary schema.
    const QualifiedName temporary({TString(u"tmp")});
    for (const auto &[table, isTemporary] : {std::pair{permanent, false}, std::pair{temporary, true}}) {
        SCOPED_TRACE(isTemporary ? "temporary" : "permanent");
        probe.RunStatements(Kognitio().FormatCreateTable(table, isTemporary, false, columns));
        const TString quoted = Kognitio().QuoteQualifiedName(table);
        const std::vector<TString> inserts = Kognitio().FormatInsert(quoted, columns, tuples);
        // The 600 rows must not fit in one statement, or the splitting into batches would go
        // untested.
        EXPECT_GT(inserts.size(), 1u);
        probe.RunStatements(inserts);
        const TString order = Kognitio().QuoteIdentifier(TString(DialectCases::kHostileBackQuoteName)) + u" DESC";
        // A limit of 10.9 has to give 10 rows: the fraction is cut off, not rounded up to 11.
        const std::vector<TString> select = Kognitio().FormatSelectInto(
            u"*", {}, quoted.c_str(), nullptr, nullptr, nullptr, order.c_str(), 10.9, ST_RECORDS, nullptr);
        const std::vector<std::vector<DataValue>> rows = probe.Query(select.front());
        // ASSERT leaves the test on a short result, because the loop below counts on ten rows
        // being there.
        ASSERT_EQ(rows.size(), 10u);
        for (size_t index = 0; index < rows.size(); ++index) {
            // The rows come in descending order, so index 0 is tuple 599 and index 2 is 597, the
            // one with the NULL text.
            const Tuple::Values expected = tuples[tuples.size() - 1 - index]->GetValues();
            EXPECT_EQ(IntValue(rows[index][0]), expected[0].GetInt());
            EXPECT_EQ(RealValue(rows[index][1]), expected[1].GetReal());
            EXPECT_EQ(rows[index][2].IsNull(), expected[2].IsNull());
            EXPECT_EQ(rows[index][2].GetString().toUtf8(), expected[2].GetString().toUtf8());
            EXPECT_EQ(rows[index][3].GetDatetime().Format(), expected[3].GetDatetime().Format());
        }
        // The SELECT shows only the last ten rows; the count shows that the earlier batches
        // arrived too.
        EXPECT_EQ(IntValue(probe.Select(u"(SELECT COUNT(*) FROM " + quoted + u")")), 600);
    }
    EXPECT_EQ(CanaryRows(probe), 1);
}

const double kPi = 3.14159265358979323846;

const std::vector<RowCase> &EdgeRows()
{
    const std::vector<Type> rr{Type::Real, Type::Real};
    const std::vector<Type> ri{Type::Real, Type::Int};
    // The last field's type tells the kind of result: std::monostate stands for NULL, and bins of
    // 7 by 2 expect int64_t(3), the floor of 3.5. Day counts become whole before they are added,
    // so the time of day stays: 28 February 2024 06:00 plus 1.5 gives the 29th at 06:00, and 1
    // March 06:00 less 1.5 goes back 2 days to 28 February.
    static const std::vector<RowCase> rows = {
        {"a negative base to a fractional power", Expression::OPFN_POWER, rr, {R(-8), R(0.5)}, std::monostate()},
        {"a negative base to a whole power", u"POWER", rr, {R(-2), R(3)}, -8.0},
        {"an integer power", u"POWER", ri, {R(2), I(10)}, 1024.0},
        {"COT(0)", u"COT", {Type::Real}, {R(0)}, std::monostate()},
        {"COT(1)", u"COT", {Type::Real}, {R(1)}, std::cos(1.0) / std::sin(1.0)},
        {"LN(0)", u"LN", {Type::Real}, {R(0)}, std::monostate()},
        {"LN(e)", u"LN", {Type::Real}, {R(std::exp(1.0))}, 1.0},
        {"LOG(-1)", u"LOG", {Type::Real}, {R(-1)}, std::monostate()},
        {"LOG(100)", u"LOG", {Type::Real}, {R(100)}, 2.0},
        {"SQRT(-1)", u"SQRT", {Type::Real}, {R(-1)}, std::monostate()},
        {"SQRT", u"SQRT", {Type::Real}, {R(2.25)}, 1.5},
        {"DEGREES", u"DEGREES", {Type::Real}, {R(kPi)}, 180.0},
        {"RADIANS", u"RADIANS", {Type::Real}, {R(180)}, kPi},
        {"SQUARE", u"SQUARE", {Type::Real}, {R(-3)}, 9.0},
        {"ROUND", u"ROUND", {Type::Real}, {R(2.5)}, 3.0},
        {"SIGN", u"SIGN", {Type::Real}, {R(-2.5)}, int64_t(-1)},
        {"bins", Expression::SYSFN_NUMBIN, rr, {R(7), R(2)}, int64_t(3)},
        {"ASCII of the first", u"ASCII", {Type::Str}, {S(u"Abc")}, int64_t(65)},
        {"CHAR cuts its code down", u"CHAR", {Type::Real}, {R(65.9)}, std::string("A")},
        {"CHAR of a negative code", u"CHAR", {Type::Real}, {R(-1)}, std::monostate()},
        {"SPACE", u"SPACE", {Type::Int}, {I(3)}, std::string("   ")},
        {"SPACE of 0", u"SPACE", {Type::Int}, {I(0)}, std::string("")},
        {"SPACE of a negative count", u"SPACE", {Type::Int}, {I(-1)}, std::monostate()},
        {"SPACE of a real", u"SPACE", {Type::Real}, {R(2)}, std::string("  ")},
        {"LEFT_INTERNAL", u"LEFT_INTERNAL", {Type::Str, Type::Int}, {S(u"hello"), I(2)}, std::string("he")},
        {"RIGHT_INTERNAL", u"RIGHT_INTERNAL", {Type::Str, Type::Int}, {S(u"hello"), I(2)}, std::string("lo")},
        {"MID_INTERNAL", u"MID_INTERNAL", {Type::Str, Type::Int, Type::Int}, {S(u"hello"), I(2), I(3)},
            std::string("ell")},
        {"MID", u"MID", {Type::Str, Type::Real, Type::Real}, {S(u"hello"), R(2), R(3)}, std::string("ell")},
        {"MID of a negative length", u"MID", {Type::Str, Type::Int, Type::Int}, {S(u"hello"), I(2), I(-1)},
            std::monostate()},
        {"MID to the end", u"MID", {Type::Str, Type::Int}, {S(u"hello"), I(3)}, std::string("llo")},
        {"LTRIM", u"LTRIM", {Type::Str}, {S(u"  a  ")}, std::string("a  ")},
        {"REPLACE", u"REPLACE", {Type::Str, Type::Str, Type::Str}, {S(u"a-b-c"), S(u"-"), S(u"+")},
            std::string("a+b+c")},
        {"concatenation", Expression::OPFN_PLUS, {Type::Str, Type::Str}, {S(u"a'"), S(u"b")}, std::string("a'b")},
        {"STARTSWITH after the blanks", u"STARTSWITH", {Type::Str, Type::Str}, {S(u"  hello"), S(u"he")}, true},
        {"ENDSWITH before the blanks", u"ENDSWITH", {Type::Str, Type::Str}, {S(u"hello  "), S(u"lo")}, true},
        {"ENDSWITH of the start", u"ENDSWITH", {Type::Str, Type::Str}, {S(u"hello"), S(u"he")}, false},
        {"INT of a real", u"INT", {Type::Real}, {R(2.7)}, int64_t(2)},
        {"INT of a text", u"INT", {Type::Str}, {S(u"12")}, int64_t(12)},
        {"STR of an integer", u"STR", {Type::Int}, {I(-42)}, std::string("-42")},
        {"STR of true", u"STR", {Type::Bool}, {DataValue(true)}, std::string("1")},
        {"STR of false", u"STR", {Type::Bool}, {DataValue(false)}, std::string("0")},
        {"a real by an integer", Expression::OPFN_DIVIDE, ri, {R(7), I(2)}, 3.5},
        {"a real by zero", Expression::OPFN_DIVIDE, ri, {R(7), I(0)}, std::monostate()},
        {"an integer by a real", Expression::OPFN_DIVIDE, {Type::Int, Type::Real}, {I(7), R(2)}, 3.5},
        {"a real by a real zero", Expression::OPFN_DIVIDE, rr, {R(1), R(0)}, std::monostate()},
        {"a product", Expression::OPFN_MULTIPLY, ri, {R(2.5), I(2)}, 5.0},
        {"days added round down", Expression::OPFN_PLUS, {Type::DateTime, Type::Real},
            {DataValue(DateTime(2024, 2, 28, 6)), R(1.5)}, DateTime(2024, 2, 29, 6)},
        {"days taken away round up", Expression::OPFN_MINUS, {Type::DateTime, Type::Real},
            {DataValue(DateTime(2024, 3, 1, 6)), R(1.5)}, DateTime(2024, 2, 28, 6)},
        {"days after a date", Expression::OPFN_PLUS, {Type::Date, Type::Int},
            {DataValue(DateTime(2024, 2, 28), DT_DATE), I(2)}, DateTime(2024, 3, 1)},
        {"days before a date", Expression::OPFN_MINUS, {Type::Date, Type::Int},
            {DataValue(DateTime(1900, 1, 1), DT_DATE), I(2)}, DateTime(1899, 12, 30)},
        {"IFNULL of a missing date", u"IFNULL", {Type::Date, Type::DateTime},
            {DataValue::MakeNull(DT_DATE), DataValue(DateTime(2024, 2, 29, 1, 2, 3))}, DateTime(2024, 2, 29, 1, 2, 3)},
        {"IFNULL of a date", u"IFNULL", {Type::DateTime, Type::Date},
            {DataValue::MakeNull(DT_DATETIME), DataValue(DateTime(2024, 2, 29), DT_DATE)}, DateTime(2024, 2, 29)},
    };
    return rows;
}

TEST(KognitioLive, FunctionRowsAtTheirEdges)
{
    SqlProbe probe = OpenWithCanary(u"cortest_kognitio_rows");
    for (const RowCase &row : EdgeRows()) {
        const TString sql = WriteCall(Kognitio(), TString(row.function), row.types, row.arguments);
        SCOPED_TRACE(std::string(row.name) + ": " + sql.toUtf8());
        ExpectResult(probe.Select(sql), row.expected);
    }
    // Negative values tell cutting toward zero from FLOOR: -2.5 has to give -2 and -0.5, where
    // FLOOR would give -3. std::trunc cuts the same way.
    for (const double value : {-2.5, -0.25, 0.0, 0.75, 3.0}) {
        SCOPED_TRACE(value);
        const TString text = Kognitio().FormatDataValue(DataValue(value));
        EXPECT_EQ(IntValue(probe.Select(Kognitio().FormatIntegerPart(text))), static_cast<int64_t>(std::trunc(value)));
        EXPECT_NEAR(RealValue(probe.Select(Kognitio().FormatFractionalPart(text))), value - std::trunc(value), 1e-12);
    }
    // The NULL row must not count in the aggregates. The other four have mean 2.5 and squared
    // deviations 2.25 + 0.25 + 0.25 + 2.25 = 5.
    probe.RunStatements(
        {TString(u"CREATE TABLE v (x DOUBLE PRECISION)"), TString(u"INSERT INTO v VALUES (1), (2), (3), (4), (NULL)")});
    // The sample forms divide the 5 by 3 and the population forms by 4, hence 5/3 and 1.25.
    const std::pair<const char16_t *, double> aggregates[] = {
        {u"STDEV", std::sqrt(5.0 / 3.0)}, {u"STDEVP", std::sqrt(1.25)}, {u"VAR", 5.0 / 3.0}, {u"VARP", 1.25}};
    for (const auto &[name, expected] : aggregates) {
        // The row is used without a null test, so each name here has to resolve for one real
        // argument.
        const TString sql = Kognitio().TryResolveFunction(TString(name), {Type::Real})->Format({u"x"}, false);
        EXPECT_NEAR(RealValue(probe.Select(u"(SELECT " + sql + u" FROM v)")), expected, 1e-9) << sql.toUtf8();
    }
}

// The centre of the hexagon that holds the point, as the binning computes it: a quotient cast to
// NUMERIC(18, 0) is rounded half away from zero.
std::pair<double, double> HexagonCentre(double x, double y)
{
    const double root3 = std::sqrt(3.0);
    // Hexagons of side 1 have their centres on two grids: multiples of 3 by multiples of root 3,
    // and the same grid shifted by 1.5 and root3 / 2. These two lines find the nearest point of
    // the first grid.
    const double qx = std::round(x / 3.0) * 3.0;
    const double qy = std::round(y / root3) * root3;
    const double rx = x - qx;
    const double ry = y - qy;
    // The slanted edge runs from (1, 0) to (0.5, root3 / 2), where this expression is 0; the
    // absolute values fold the four corners into one. The flat edges need no test, since the
    // rounding keeps |ry| at root3 / 2 or less.
    const bool outside = std::abs(ry) + root3 * (std::abs(rx) - 1.0) > 0.0;
    // An outside point moves to the shifted centre on its own side, by 1.5 or by 1.5 - 3 = -1.5.
    // For (1.4, 0.9), qx is 0, qy is 1.732, rx is 1.4 and ry is -0.832; the test gives about
    // 1.525, so the centre is (1.5, 0.866).
    const double centreX = (outside ? 1.5 : 0.0) - (rx < 0.0 && outside ? 3.0 : 0.0) + qx;
    const double centreY = (outside ? root3 / 2.0 : 0.0) - (ry < 0.0 && outside ? root3 : 0.0) + qy;
    // The y centre is rounded to three decimals: 0.8660254 left unrounded would be off from 0.866
    // by about 0.000025, far more than the 1e-9 the test allows.
    return {centreX, std::round(centreY * 1000.0) / 1000.0};
}

TEST(KognitioLive, HexagonalBinsAreTheirHexagonsCentres)
{
    // No canary or schema is needed, because the calls take constants and read no table.
    SqlProbe probe = SqlProbe::Postgres(Kognitio());
    // The points fall inside and outside the first grid's hexagons and cover the four combinations
    // of signs: (-0.4, -0.8) stays with the centre (0, 0), while (1.2, -0.1) moves to (1.5,
    // -0.866).
    for (const auto &[x, y] : std::vector<std::pair<double, double>>{{0.2, 0.3}, {1.4, 0.9}, {-2.2, 1.1}, {4.1, -3.3},
             {10.7, 20.2}, {-0.4, -0.8}, {2.9, 1.7}, {-7.6, -5.1}, {1.2, -0.1}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const auto [centreX, centreY] = HexagonCentre(x, y);
        EXPECT_NEAR(
            RealValue(probe.Select(WriteCall(Kognitio(), TString(u"HEXBINX"), {Type::Real, Type::Real}, {R(x), R(y)}))),
            centreX, 1e-9);
        EXPECT_NEAR(
            RealValue(probe.Select(WriteCall(Kognitio(), TString(u"HEXBINY"), {Type::Real, Type::Real}, {R(x), R(y)}))),
            centreY, 1e-9);
    }
}

DateTime ToDateTime(const Moment &moment)
{
    const boost::gregorian::date day = moment.date();
    const boost::posix_time::time_duration time = moment.time_of_day();
    // A fraction of a second in the moment is left out. The literal and the expected values both
    // pass through here, so they are cut alike.
    return DateTime(day.year(), day.month(), day.day(), time.hours(), time.minutes(), static_cast<int>(time.seconds()));
}

TString Formula(Expression::DateFunction function, Expression::DatePart part, std::vector<TString> arguments)
{
    // The keyword goes in front to take %1, which leaves %2 and up to the arguments.
    arguments.insert(arguments.begin(), Kognitio().FormatDatepart(function, part));
    const TString formula = Kognitio().GetDatepartFormula(function, part, false);
    // An empty formula is reported here, before its text reaches the server. ASSERT macros need a
    // void function, hence EXPECT, and the run goes on.
    EXPECT_FALSE(formula.empty());
    return Expression::TranslateFormula(formula, arguments);
}

TEST(KognitioLive, IntervalAndExtractFormulasAgreeWithTheReference)
{
    using namespace Expression;
    SqlProbe probe = OpenWithCanary(u"cortest_kognitio_dates");
    for (const Moment &moment : DateReference::Dates()) {
        const TString literal = Kognitio().FormatDataValue(DataValue(ToDateTime(moment)));
        SCOPED_TRACE(literal.toUtf8());
        // DP_QUARTER is not in this list: its template calls ADD_MONTHS, which PostgreSQL does not
        // have.
        for (const DatePart part : {DP_YEAR, DP_WEEK, DP_DAY, DP_HOUR, DP_MINUTE, DP_SECOND}) {
            for (const int64_t count : {-3, 1, 13}) {
                const std::optional<Moment> expected = DateReference::DateAdd(part, count, moment);
                // Where the reference has no result there is nothing to compare with, so the count
                // is skipped.
                if (!expected)
                    continue;
                SCOPED_TRACE(std::to_string(part) + " by " + std::to_string(count));
                const TString number = Kognitio().FormatDataValue(DataValue(count));
                EXPECT_EQ(probe.Select(Formula(DATEADD, part, {number, literal})).GetDatetime().Format(),
                    ToDateTime(*expected).Format());
            }
        }
        // The reference asks for a start of week, but a quarter or a day of the year does not
        // depend on it, so Sunday serves as well as another day.
        EXPECT_EQ(IntValue(probe.Select(Formula(DATEPART, DP_QUARTER, {literal}))),
            *DateReference::DatePart(DP_QUARTER, moment, DSW_SUNDAY));
        EXPECT_EQ(IntValue(probe.Select(Formula(DATENAME, DP_QUARTER, {literal}))),
            *DateReference::DatePart(DP_QUARTER, moment, DSW_SUNDAY));
        EXPECT_EQ(IntValue(probe.Select(Formula(DATEPART, DP_DAYOFYEAR, {literal}))),
            *DateReference::DatePart(DP_DAYOFYEAR, moment, DSW_SUNDAY));
        // The template for seconds is the bare value, so it agrees with the reference only because
        // ToDateTime has already left out fractions.
        for (const DatePart part : {DP_DAY, DP_DAYOFYEAR, DP_SECOND}) {
            SCOPED_TRACE(static_cast<int>(part));
            EXPECT_EQ(probe.Select(Formula(DATETRUNC, part, {literal})).GetDatetime().Format(),
                ToDateTime(*DateReference::DateTrunc(part, moment, DSW_SUNDAY)).Format());
        }
    }
}

} // namespace KognitioLiveTests
