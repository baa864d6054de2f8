// The Composite dialect's function table: the audit of its rows as data, its fifty date-part
// formulas, the rows that give NULL outside their domains, and ISNULL of a condition.
#include "connectors/composite/CompositeFunctionTable.h"
#include "connectors/composite/CompositeDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// Audits the Composite dialect's function table and then checks the SQL that its rows and
// date-part formulas produce. Call() picks a row by function name and argument types and fills in
// placeholder names such as x and y, while Formula() does the same for a date function and part
// with a and b. The expected texts therefore show where each argument lands and which condition
// guards it. Nothing is run on a server, and the tests share the one dialect instance without
// changing it.
COR_AUDIT_FUNCTION_TABLE(CompositeFunctionTable(), 131);

namespace CompositeFunctionTableTests {

using namespace DialectCases;
using Expression::FormatArgument;
using Expression::Type;

// Returns the base type, so the tests reach the table through the interface that the dialects have
// in common.
const BaseDialect &Composite()
{
    return *CompositeDialect::Singleton();
}

// The types choose the row and the arguments merely fill it: ISNULL with a Bool gives a CASE
// expression, and with a Real the plain (x IS NULL), although both get the same x.
TString Call(const char16_t *name, const std::vector<Type> &types, const Expression::FormatArguments &arguments)
{
    return FormatRow(Composite(), name, types, arguments);
}

// A date-part formula with the arguments "a" and "b" after the keyword.
TString Formula(Expression::DateFunction function, Expression::DatePart part)
{
    // The list's order fixes the placeholders: the keyword is %1, "a" is %2 and "b" is %3. The
    // week formula (DATE_TRUNC('week',(%2 + 1)) - 1) therefore comes out with a in place of %2.
    return Expression::TranslateFormula(Composite().GetDatepartFormula(function, part, false),
        {Composite().FormatDatepart(function, part), TString(u"a"), TString(u"b")});
}

TEST(CompositeDialectFunctionTable, EveryDateFunctionHasAFormulaForEveryPart)
{
    const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(Composite());
    // Five date functions times ten date parts make 50, so a formula missing for one pair shows up
    // in this count.
    EXPECT_EQ(formulas.plain, 50u);
    EXPECT_EQ(formulas.customStartOfWeek, 0u);
    // The row's function name is printed on failure, since the flag alone would not tell which row
    // lacks it.
    Composite().GetFunctionSet().ForEachRow(
        [](const Expression::FunctionSet::Row &row) { EXPECT_TRUE(row.flag) << row.function->name.toUtf8(); });
    // A query's own start of week finds the plain formula.
    EXPECT_EQ(Composite().GetDatepartFormula(Expression::DATETRUNC, Expression::DP_WEEK, true).toUtf8(),
        "(DATE_TRUNC('week',(%2 + 1)) - 1)");
}

TEST(CompositeDialectFunctionTable, IsNullOfAConditionHoldsOnlyWhenItIsUnknown)
{
    const Expression::FormatArguments x{FormatArgument(u"x")};
    // A condition is first turned into a value: true gives 1, false gives 0, and an unknown one
    // matches neither WHEN and gives NULL. IS NULL then holds for the unknown case alone. The
    // other types are values already and are tested directly.
    ExpectCases({
        {"ISNULL of a condition", [&] { return Call(u"ISNULL", {Type::Bool}, x); },
            u"((CASE WHEN x THEN 1 WHEN NOT x THEN 0 ELSE NULL END) IS NULL)"},
        {"ISNULL of a real", [&] { return Call(u"ISNULL", {Type::Real}, x); }, u"(x IS NULL)"},
        {"ISNULL of a timestamp", [&] { return Call(u"ISNULL", {Type::DateTime}, x); }, u"(x IS NULL)"},
        {"ISNULL of an integer, the base's", [&] { return Call(u"ISNULL", {Type::Int}, x); }, u"(x IS NULL)"},
        {"ISNULL of a date, the base's", [&] { return Call(u"ISNULL", {Type::Date}, x); }, u"(x IS NULL)"},
        {"IFNULL of dates",
            [&] {
                // Order matters: x is the value and y its replacement. The server's two-argument
                // ISNULL does this work, which is not the one-argument test of the same name
                // above.
                return Call(u"IFNULL", {Type::Date, Type::Date}, {FormatArgument(u"x"), u"y"});
            },
            u"ISNULL(x, y)"},
        {"ZN", [&] { return Call(u"ZN", {Type::Real}, x); }, u"NVL(x,0)"},
    });
}

TEST(CompositeDialectFunctionTable, RowsGiveNullOutsideTheirDomains)
{
    const Expression::FormatArguments x{FormatArgument(u"x")};
    const Expression::FormatArguments xy{FormatArgument(u"x"), FormatArgument(u"y")};
    const Expression::FormatArguments xyz{FormatArgument(u"x"), FormatArgument(u"y"), FormatArgument(u"z")};
    // The guards are CASE expressions without ELSE, and SQL gives NULL when no WHEN matches. LN of
    // -1 thus yields NULL instead of reaching the server's LN, and the bounds follow the function:
    // LN needs x > 0, while SQRT also takes 0.
    ExpectCases({
        {"DIV by zero",
            [&] {
                // The guard tests the divisor, so 7 DIV 0 matches no WHEN and gives NULL.
                return Call(u"DIV", {Type::Int, Type::Int}, xy);
            },
            u"CASE WHEN y <> 0 THEN ( x / y ) END"},
        {"LN", [&] { return Call(u"LN", {Type::Real}, x); }, u"(CASE WHEN x > 0 THEN LN(x) END)"},
        {"LOG", [&] { return Call(u"LOG", {Type::Real}, x); }, u"(CASE WHEN x > 0 THEN LOG10(x) END)"},
        {"SQRT", [&] { return Call(u"SQRT", {Type::Real}, x); }, u"(CASE WHEN x >= 0 THEN SQRT(x) END)"},
        {"ACOS", [&] { return Call(u"ACOS", {Type::Real}, x); }, u"(CASE WHEN x BETWEEN -1 AND 1 THEN ACOS(x) END)"},
        {"COT", [&] { return Call(u"COT", {Type::Real}, x); }, u"(CASE WHEN x <> 0 THEN COT(x) END)"},
        {"power of reals",
            [&] {
                // A negative base is allowed when the exponent is whole. For x = -8 and y = 2,
                // FLOOR(y) = y holds and POWER runs; for y = 0.5, FLOOR gives 0, the guard fails
                // and the result is NULL.
                return Call(Expression::OPFN_POWER, {Type::Real, Type::Real}, xy);
            },
            u"(CASE WHEN x >= 0 OR FLOOR(y) = y THEN POWER(x,y) END)"},
        {"power to an integer",
            [&] {
                // An integer exponent is whole by its type, so this row needs no guard and writes
                // a bare POWER.
                return Call(u"POWER", {Type::Real, Type::Int}, xy);
            },
            u"POWER(x,y)"},
        {"PI", [&] { return Call(u"PI", {}, {}); }, u"PI()"},
        {"ROUND to an integer", [&] { return Call(u"ROUND", {Type::Real}, x); }, u"ROUND(x)"},
        {"CHAR of a real", [&] { return Call(u"CHAR", {Type::Real}, x); },
            u"(CASE WHEN CAST(x AS INT) BETWEEN 0 AND 255 THEN CHR(CAST(x AS INT)) END)"},
        {"LEFT of a real length",
            [&] {
                // The length is tested before it is cast, so a negative one gives NULL. An Int
                // length, as in the RIGHT row, is passed on without a cast.
                return Call(u"LEFT", {Type::Str, Type::Real}, xy);
            },
            u"CAST(CASE WHEN y >= 0 THEN LEFT(x,CAST(y AS INT)) END AS VARCHAR)"},
        {"RIGHT",
            [&] {
                return Call(u"RIGHT", {Type::Str, Type::Int}, xy);
            },
            u"CAST(CASE WHEN y >= 0 THEN RIGHT(x,y) END AS VARCHAR)"},
        {"MID of reals",
            [&] {
                // Only the length z is guarded; the start y is cast and handed to SUBSTR as it is.
                return Call(u"MID", {Type::Str, Type::Real, Type::Real}, xyz);
            },
            u"(CASE WHEN z >= 0 THEN SUBSTR(x,CAST(y AS INT),CAST(z AS INT)) END)"},
        {"ENDSWITH",
            [&] {
                // Takes as many characters from the end of x as y has and compares the two, so y
                // needs no escaping as a LIKE pattern would.
                return Call(u"ENDSWITH", {Type::Str, Type::Str}, xy);
            },
            u"RIGHT(x,LENGTH(y)) = y"},
        {"DATE of a text of either ISO length", [&] { return Call(u"DATE", {Type::Str}, x); },
            u"CASE LENGTH(x) WHEN 10 THEN PARSE_DATE(x, 'yyyy-mm-dd') WHEN 19 THEN CAST(PARSE_TIMESTAMP(x, "
            u"'yyyy-mm-dd hh:mi:ss') AS DATE) END"},
        {"STR of a timestamp", [&] { return Call(u"STR", {Type::DateTime}, x); },
            u"FORMAT_DATE(x, 'yyyy-mm-dd hh:mi:ss')"},
        {"NOW", [&] { return Call(u"NOW", {}, {}); }, u"CURRENT_TIMESTAMP()"},
        {"hours between, end minus start",
            [&] {
                // The first argument is the start and the second the end, so the interval is y -
                // x. Its days and hours are added up: 2 days and 5 hours give 2*24 + 5 = 53.
                return Call(u"DATEDIFF_HOUR_INTERNAL", {Type::DateTime, Type::DateTime}, xy);
            },
            u"(DAY(y - x)*24 + HOUR(y - x))"},
        {"days between dates",
            [&] {
                return Call(u"DATEDIFF_DAYOFMONTH_INTERNAL", {Type::Date, Type::Date}, xy);
            },
            u"DAY(y - x)"},
        {"the hour or 0", [&] { return Call(u"DATEPART_HOUR_INTERNAL", {Type::DateTime}, x); }, u"NVL(HOUR(x),0)"},
        {"STDEVP", [&] { return Call(u"STDEVP", {Type::Real}, x); }, u"STDDEV_POP(x)"},
        {"VARP", [&] { return Call(u"VARP", {Type::Real}, x); }, u"VARIANCE_POP(x)"},
    });
}

TEST(CompositeDialectFunctionTable, DateFormulas)
{
    using namespace Expression;
    // In DATEADD a is the number and b the date; in DATEDIFF a is the start and b the end. Years
    // are counted as whole runs of 365 days, so 364 days give 0 and 730 give 2. Seconds add up the
    // interval's fields: 1 day 2:03:04 is 86400 + 7200 + 180 + 4 = 93784. For DATEPART of a week,
    // with DAYOFWEEK 7 on 1 January and integer division, day 1 gives (6+1+6)/7 = 1 and day 2
    // gives 14/7 = 2.
    ExpectCases({
        {"DATEADD of years, NULL first", [] { return Formula(DATEADD, DP_YEAR); },
            u"(CASE WHEN a IS NOT NULL THEN DATEADD('yy', CAST(a AS BIGINT), b) END)"},
        {"DATEADD of days of the year", [] { return Formula(DATEADD, DP_DAYOFYEAR); },
            u"(CASE WHEN a IS NOT NULL THEN DATEADD('d', CAST(a AS BIGINT), b) END)"},
        {"DATEADD of days", [] { return Formula(DATEADD, DP_DAY); },
            u"(CASE WHEN a IS NOT NULL THEN DATEADD('d', CAST(a AS BIGINT), b) END)"},
        {"DATEADD of weekdays", [] { return Formula(DATEADD, DP_WEEKDAY); },
            u"(CASE WHEN a IS NOT NULL THEN DATEADD('dw', CAST(a AS BIGINT), b) END)"},
        {"DATEADD of seconds to a timestamp", [] { return Formula(DATEADD, DP_SECOND); },
            u"(CASE WHEN a IS NOT NULL THEN DATEADD('s', CAST(a AS BIGINT), CAST(b AS TIMESTAMP)) END)"},
        {"DATEDIFF of years by 365 days", [] { return Formula(DATEDIFF, DP_YEAR); }, u"FLOOR(DAY(b - a)/365)"},
        {"DATEDIFF of quarters", [] { return Formula(DATEDIFF, DP_QUARTER); }, u"ROUND(MONTHS_BETWEEN(b,a)/3)"},
        {"DATEDIFF of months", [] { return Formula(DATEDIFF, DP_MONTH); }, u"ROUND(MONTHS_BETWEEN(b,a))"},
        {"DATEDIFF of days of the year", [] { return Formula(DATEDIFF, DP_DAYOFYEAR); }, u"DAY(b - a)"},
        {"DATEDIFF of weekdays", [] { return Formula(DATEDIFF, DP_WEEKDAY); }, u"DAY(b - a)"},
        {"DATEDIFF of seconds", [] { return Formula(DATEDIFF, DP_SECOND); },
            u"(DAY(b - a)*86400 + HOUR(b - a)*3600 + MINUTE(b - a)*60 + SECOND(b - a))"},
        {"DATETRUNC of a week, a day before the server's", [] { return Formula(DATETRUNC, DP_WEEK); },
            u"(DATE_TRUNC('week',(a + 1)) - 1)"},
        {"DATETRUNC of a weekday is its day", [] { return Formula(DATETRUNC, DP_WEEKDAY); }, u"DATE_TRUNC('day', a)"},
        {"DATEPART of a week", [] { return Formula(DATEPART, DP_WEEK); },
            u"((6+DAYOFYEAR(a)+MOD((6+DAYOFWEEK(DATE_TRUNC('year',a))),7))/7)"},
        {"DATEPART of a weekday", [] { return Formula(DATEPART, DP_WEEKDAY); }, u"EXTRACTDOW(a)"},
        {"DATENAME of a week", [] { return Formula(DATENAME, DP_WEEK); },
            u"CAST(((6+DAYOFYEAR(a)+MOD((7+DAYOFWEEK(DATE_TRUNC('year',a))-1),7))/7) AS VARCHAR)"},
        {"DATENAME of a month", [] { return Formula(DATENAME, DP_MONTH); }, u"FORMAT_DATE(a,'Month')"},
        {"DATENAME of a year", [] { return Formula(DATENAME, DP_YEAR); }, u"CAST(EXTRACTYEAR(a) AS VARCHAR)"},
    });
}

} // namespace CompositeFunctionTableTests
