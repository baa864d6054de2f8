// The Aster nCluster dialects' function tables: the audit of the rows as data, the 4.6 table over the
// older one, the flags, the templates at the edges of their domains and the split object.
#include "connectors/aster/AsterNClusterFunctionTable.h"
#include "connectors/aster/AsterNClusterDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <string>

// Checks the function tables of the two Aster dialects, first as data and then by the SQL they
// produce. The audit lines take each table with its expected row count, and the first test
// compares the two dialects' full row lists. The later tests go from a dialect to text by one of
// three routes: an ordinary call, the single-row form of an aggregate, or a date part formula.
// Arguments are bare names such as x and y, so the guards and casts put around them show plainly
// in the expected text.
COR_AUDIT_FUNCTION_TABLE(AsterNClusterFunctionTable(), 71);
// Counts just the rows that 4.6 adds. The first test below expects the same difference of five
// between the dialects, so a new row changes both numbers.
COR_AUDIT_FUNCTION_TABLE(AsterNCluster46FunctionTable(), 5);

namespace AsterFunctionTableTests {

using namespace DialectCases;
using Expression::FormatArgument;
using Expression::Type;

// Returned as the base class, so the calls go through the common interface and both dialects can
// stand in one list without casts.
const BaseDialect &Aster()
{
    return *AsterNClusterDialect::Singleton();
}

const BaseDialect &Aster46()
{
    return *AsterNCluster46Dialect::Singleton();
}

// The types choose the row and the arguments supply the text, and the two are not checked against
// each other here. FIND with an integer start and with a real start are thus different rows fed
// the same arguments.
TString Call(const BaseDialect &dialect, const char16_t *name, const std::vector<Type> &types,
    const Expression::FormatArguments &arguments)
{
    return FormatRow(dialect, name, types, arguments);
}

// The cast gives null when nothing resolves or when the function is of another class. The helper
// then returns a text that matches no expected one, so the case fails with a readable message and
// no null is dereferenced.
TString SingleRow(
    const BaseDialect &dialect, const char16_t *name, std::vector<Type> types, const std::vector<TString> &arguments)
{
    const auto *row =
        dynamic_cast<const Expression::TemplateFunction *>(dialect.TryResolveFunction(TString(name), types).get());
    return row ? row->FormatSingleRow(arguments) : TString(u"no aggregate");
}

TString Formula(const BaseDialect &dialect, Expression::DateFunction function, Expression::DatePart part,
    bool customStartOfWeek, std::vector<TString> arguments)
{
    // The formula counts the date part's text as its first argument, so it goes in front and the
    // caller's arguments move up by one: a DATEDIFF formula sees the part, a, b and then the start
    // of the week.
    arguments.insert(arguments.begin(), dialect.FormatDatepart(function, part));
    return Expression::TranslateFormula(dialect.GetDatepartFormula(function, part, customStartOfWeek), arguments);
}

using FunctionTableAudit::RowsOf;

TEST(AsterDialectFunctionTable, The46TableIsTheOlderOneInOrderAndFiveRowsMore)
{
    const std::vector<std::string> older = RowsOf(Aster());
    const std::vector<std::string> newer = RowsOf(Aster46());
    // This has to be an ASSERT: std::equal below reads older.size() elements from newer, and a
    // shorter list would be read past its end.
    ASSERT_EQ(newer.size(), older.size() + 5);
    EXPECT_TRUE(std::equal(older.begin(), older.end(), newer.begin()));
    // HasFunction is asked by name alone, which is why four names are checked where five rows are
    // added.
    for (const char16_t *name : {u"LN", u"LOG", u"LEFT_INTERNAL", u"MID_INTERNAL"}) {
        EXPECT_FALSE(Aster().GetFunctionSet().HasFunction(TString(name))) << TString(name).toUtf8();
        EXPECT_TRUE(Aster46().GetFunctionSet().HasFunction(TString(name))) << TString(name).toUtf8();
    }
    // Every row's flag is true but the split's.
    for (const BaseDialect *dialect : {&Aster(), &Aster46()}) {
        dialect->GetFunctionSet().ForEachRow([](const Expression::FunctionSet::Row &row) {
            EXPECT_EQ(row.flag, row.function->name != u"SPLIT") << row.function->name.toUtf8();
        });
        // The false flag does not keep SPLIT from being found by its name and argument types, in
        // either dialect.
        EXPECT_TRUE(dialect->TryResolveFunction(TString(u"SPLIT"), {Type::Str, Type::Str, Type::Int}));
        // Both dialects must give the same counts: 4.6 adds function rows but no date part
        // formulas.
        const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(*dialect);
        EXPECT_EQ(formulas.plain, 26u);
        EXPECT_EQ(formulas.customStartOfWeek, 4u);
        // No DATENAME of a year; DATEDIFF only by weeks of a custom start.
        EXPECT_TRUE(dialect->GetDatepartFormula(Expression::DATENAME, Expression::DP_YEAR, false).empty());
        EXPECT_TRUE(dialect->GetDatepartFormula(Expression::DATEDIFF, Expression::DP_DAY, false).empty());
        EXPECT_TRUE(dialect->GetDatepartFormula(Expression::DATEDIFF, Expression::DP_WEEK, false).empty());
    }
}

TEST(AsterDialectFunctionTable, RowsGiveNullOutsideTheirDomains)
{
    const Expression::FormatArguments xy{FormatArgument(u"x"), FormatArgument(u"y")};
    const Expression::FormatArguments find{FormatArgument(u"s"), FormatArgument(u"t"), FormatArgument(u"p")};
    // The comparison is exact, down to tabs, line breaks and spaces inside the templates, so
    // reformatting a template means changing its text here.
    ExpectCases({
        {"power of reals",
            [&] {
                // A negative base with a fractional exponent has no real result. For x = -8 and y
                // = 0.5, FLOOR(y) is 0 and differs from y, so the row gives NULL; for x = -2 and y
                // = 3 it goes on to POWER and gives -8.
                return Call(Aster(), Expression::OPFN_POWER, {Type::Real, Type::Real}, xy);
            },
            u"(CASE WHEN x < 0 AND FLOOR(y) <> y THEN NULL ELSE POWER(x,y) END)"},
        {"POWER_INTERNAL",
            [&] {
                return Call(Aster46(), u"POWER_INTERNAL", {Type::Real, Type::Int}, xy);
            },
            u"(CASE WHEN x < 0 AND FLOOR(y) <> y THEN NULL ELSE POWER(x,y) END)"},
        {"COT", [&] { return Call(Aster(), u"COT", {Type::Real}, {FormatArgument(u"x")}); },
            u"(CASE WHEN x <> 0 THEN COT(x) ELSE NULL END)"},
        {"ATAN2",
            [&] {
                return Call(Aster(), u"ATAN2", {Type::Real, Type::Real}, xy);
            },
            u"ATAN2(x,y)"},
        {"PI", [&] { return Call(Aster(), u"PI", {}, {}); }, u"PI()"},
        {"modulo",
            [&] {
                // The text is an ODBC escape, {fn ...}, which the driver has to translate before
                // the server sees it.
                return Call(Aster(), Expression::OPFN_MODULO, {Type::Int, Type::Int}, xy);
            },
            u"({fn MOD(CAST(x AS INT), y)})"},
        {"ROUND to real places",
            [&] {
                // PostgreSQL's ROUND with two arguments takes a numeric and an integer, so both
                // arguments are cast.
                return Call(Aster(), u"ROUND", {Type::Real, Type::Real}, xy);
            },
            u"ROUND(CAST(x AS NUMERIC),CAST(y AS INTEGER))"},
        {"CHAR", [&] { return Call(Aster(), u"CHAR", {Type::Real}, {FormatArgument(u"x")}); },
            u"(CASE WHEN (x >= 0) THEN CHR(CAST(TRUNC(x) AS INTEGER)) ELSE NULL END)"},
        {"SPACE of a real", [&] { return Call(Aster(), u"SPACE", {Type::Real}, {FormatArgument(u"x")}); },
            u"(CASE WHEN x >= 0 THEN LPAD('',CAST(TRUNC(x) AS INTEGER)) ELSE NULL END)"},
        {"FIND from an integer start",
            [&] {
                // For s = 'banana', t = 'an' and p = 3, the search runs in 'nana', finds 2 and
                // returns 2 + 3 - 1 = 4. The branch for 0 is needed because a miss would otherwise
                // return 0 + 3 - 1 = 2. The NULL test is needed because PostgreSQL's GREATEST
                // skips nulls and would start at 1.
                return Call(Aster(), u"FIND", {Type::Str, Type::Str, Type::Int}, find);
            },
            u"(CASE\n\tWHEN p IS NULL THEN NULL\n\tWHEN 0 = STRPOS(SUBSTR(s,GREATEST(1,p)),CAST(t AS TEXT)) THEN "
            u"0\n\tELSE (STRPOS(SUBSTR(s,GREATEST(1,p)),CAST(t AS TEXT)) + GREATEST(1,p) - 1)\tEND)"},
        {"FIND from a real start",
            [&] {
                // FLOOR comes before the cast because PostgreSQL rounds when it casts to an
                // integer: a start of 2.9 has to mean 2, not 3.
                return Call(Aster46(), u"FIND", {Type::Str, Type::Str, Type::Real}, find);
            },
            u"(CASE\n\tWHEN p IS NULL THEN NULL\n\tWHEN 0 = STRPOS(SUBSTR(s,GREATEST(1,CAST(FLOOR(p) AS "
            u"INTEGER))),CAST(t AS TEXT)) THEN 0\n\tELSE (STRPOS(SUBSTR(s,GREATEST(1,CAST(FLOOR(p)AS "
            u"INTEGER))),CAST(t AS TEXT)) + GREATEST(1,CAST(FLOOR(p) AS INTEGER)) - 1)\tEND)"},
        {"concatenation",
            [&] {
                return Call(Aster(), Expression::OPFN_PLUS, {Type::Str, Type::Str}, xy);
            },
            u"(x || y)"},
        {"INT of a text", [&] { return Call(Aster(), u"INT", {Type::Str}, {FormatArgument(u"x")}); },
            u"CAST(TRUNC(CAST(x AS DOUBLE PRECISION)) AS BIGINT)"},
        {"STDEV", [&] { return Call(Aster(), u"STDEV", {Type::Real}, {FormatArgument(u"x")}); }, u"STDDEV(x)"},
        {"STDEVP of one row", [&] { return SingleRow(Aster(), u"STDEVP", {Type::Real}, {TString(u"x")}); },
            u"(CASE WHEN x IS NULL THEN CAST(NULL AS DOUBLE PRECISION) ELSE 0.0 END)"},
        {"COVARP of one row",
            [&] {
                // The population covariance of a single row is 0, unless either value is null. The
                // cast gives the NULL branches the type of a double.
                return SingleRow(Aster(), u"COVARP", {Type::Real, Type::Real}, {TString(u"x"), TString(u"y")});
            },
            u"(CASE WHEN x IS NULL THEN CAST(NULL AS DOUBLE PRECISION) WHEN y IS NULL THEN CAST(NULL AS DOUBLE "
            u"PRECISION) ELSE 0.0 END)"},
        {"LOG to a base, 4.6",
            [&] {
                // A quotient of logarithms does not depend on the base LOG uses: for x = 8 and y =
                // 2 it is 3. A base of 1 is excluded because LOG(1) is 0 and would be a divisor.
                return Call(Aster46(), u"LOG", {Type::Real, Type::Real}, xy);
            },
            u"(CASE WHEN x > 0 AND y > 0 AND y <> 1 THEN LOG(x)/LOG(y) ELSE NULL END)"},
        {"MID_INTERNAL, 4.6",
            [&] {
                // Reuses the arguments of FIND, so t is the start position here and p the length.
                return Call(Aster46(), u"MID_INTERNAL", {Type::Str, Type::Int, Type::Int}, find);
            },
            u"SUBSTR(s,CAST(t AS INT),GREATEST(1,CAST(FLOOR(p) AS INTEGER)))"},
        {"DATETRUNC of a quarter",
            [] { return Formula(Aster(), Expression::DATETRUNC, Expression::DP_QUARTER, false, {TString(u"d")}); },
            u"CAST(DATE_TRUNC('QUARTER', d) AS TIMESTAMP)"},
        {"DATETRUNC of a week from Monday",
            [] {
                // The expression counts the days back to the start of the week, with DOW 0 for
                // Sunday. From Monday, a Sunday gives 7 + 0 - 1 = 6 days and a Wednesday 9 mod 7 =
                // 2. Adding 7 keeps the dividend from going negative.
                return Formula(Aster(), Expression::DATETRUNC, Expression::DP_WEEK, true,
                    {TString(u"d"), Aster().FormatStartOfWeek(1)});
            },
            u"(DATE_TRUNC( 'day', d) + (-( MOD( CAST(7 + EXTRACT(DOW FROM d) - 1 AS BIGINT) , 7)) * INTERVAL '1 "
            u"DAY'))"},
        {"DATEPART of a weekday",
            [] { return Formula(Aster46(), Expression::DATEPART, Expression::DP_WEEKDAY, false, {TString(u"d")}); },
            u"(1 + EXTRACT(DOW FROM d))"},
        {"DATENAME of a week from Tuesday",
            [] {
                // The inner MOD is the offset of January 1 within its week. If that day is a
                // Monday, the offset is (7 + 1 - 2) mod 7 = 6, so day 1 gives 13 / 7, floored to
                // week 1, and Tuesday, day 2, gives 14 / 7 = 2.
                return Formula(Aster(), Expression::DATENAME, Expression::DP_WEEK, true,
                    {TString(u"d"), Aster().FormatStartOfWeek(2)});
            },
            u"CAST(FLOOR((7 + EXTRACT(DOY FROM d) - 1 + MOD( CAST(7 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', d)) - 2 AS "
            u"BIGINT),7 ) ) / 7) AS TEXT)"},
        {"DATEDIFF of weeks from Saturday",
            [] {
                // Each date is moved back to the start of its week as a Julian day number, so the
                // difference is a multiple of 7. From a Friday to the next day, the offsets are 6
                // and 0, and (1 + 6) / 7 counts one week although one day has passed.
                return Formula(Aster(), Expression::DATEDIFF, Expression::DP_WEEK, true,
                    {TString(u"a"), TString(u"b"), Aster().FormatStartOfWeek(6)});
            },
            u"(( CAST(TO_CHAR(b, 'J') AS BIGINT) - MOD(CAST(7 + EXTRACT(DOW FROM b) - 6 AS INT), 7) - "
            u"CAST(TO_CHAR(a, 'J') AS BIGINT) + MOD(CAST(7 + EXTRACT(DOW FROM a) - 6 AS INT), 7)) / 7)"},
    });
}

TEST(AsterDialectFunctionTable, SplitTakesTokensFromTheStartOnly)
{
    const std::vector<Type> types{Type::Str, Type::Str, Type::Int};
    auto split = [&](const BaseDialect &dialect, const FormatArgument &token) {
        return Call(dialect, u"SPLIT", types, {FormatArgument(u"s"), FormatArgument(u"','"), token});
    };
    // A constant token carries its value, so 2 is checked while the text is built and needs no
    // guard. A column's value is not known then, so the CASE makes rows below 1 give NULL at run
    // time.
    ExpectCases({
        {"token 2", [&] { return split(Aster(), FormatArgument(u"2", DataValue(int64_t(2)))); },
            u"SPLIT_PART(s, ',', 2)"},
        {"a token of a column", [&] { return split(Aster46(), FormatArgument(u"n")); },
            u"(CASE WHEN (n) >= 1 THEN SPLIT_PART(s, ',', (n)) ELSE NULL END)"},
    });
    // The same limit applied to constants: 0 and -1 are refused outright and do not become a query
    // that returns NULL.
    ExpectRefusals({
        {"token 0", [&] { split(Aster(), FormatArgument(u"0", DataValue(int64_t(0)))); }, nullptr, 14},
        {"a token from the end", [&] { split(Aster46(), FormatArgument(u"-1", DataValue(int64_t(-1)))); }, nullptr, 14},
    });
}

} // namespace AsterFunctionTableTests
