// The rows of the ParAccel dialects' function tables, in the order they are registered. The server
// derives from PostgreSQL: "^" is its power operator and "||" its concatenation.
#include "connectors/paraccel/ParAccelFunctionTable.h"

#include "platform/cordata/GenericODBCDialect.h"

namespace ParAccelRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATEADD;
using Expression::DATEDIFF;
using Expression::DATENAME;
using Expression::DATEPART;
using Expression::DATETRUNC;
using Expression::DP_DAY;
using Expression::DP_DAYOFYEAR;
using Expression::DP_HOUR;
using Expression::DP_MINUTE;
using Expression::DP_MONTH;
using Expression::DP_QUARTER;
using Expression::DP_SECOND;
using Expression::DP_WEEK;
using Expression::DP_WEEKDAY;
using Expression::DP_YEAR;

// A negative base with a fractional exponent has no real power: NULL rather than a server error.
constexpr const char16_t *kPower = u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE %1 ^ %2 END)";
// Serves the rows whose second argument is an integer. A whole exponent can't meet FLOOR(%2) <>
// %2, so the CASE of kPower would have nothing to catch: -8 to the power 3 is computed here, while
// -8 to the power 0.5 goes through kPower and gives NULL.
constexpr const char16_t *kIntegerPower = u"%1 ^ %2";

// A text to a real, then the real to an integer: the two conversions of the dialect.
TString TextToInteger(const BaseDialect &dialect)
{
    // The cast is unchecked, so the INT row for text that uses this function may be registered
    // only for dialects derived from GenericODBCDialect.
    const auto &odbc = static_cast<const GenericODBCDialect &>(dialect);
    // The inner call wraps %1 in the text-to-real conversion and the outer one wraps that result,
    // so the returned text is still a template with %1 in it, like the constant formulas. Going
    // through a real lets a text such as '3.7' convert, where a direct cast to integer in
    // PostgreSQL's SQL would fail.
    return odbc.AddCorvaneTypeConversion(
        odbc.AddCorvaneTypeConversion(TString(u"%1"), Expression::Type::Str, Expression::Type::Real),
        Expression::Type::Real, Expression::Type::Int);
}

// FIND searches the tail of the text and shifts the hit back: for 'banana', 'an' and start 3, the
// tail 'nana' has the hit at 2, and 2 + 3 - 1 gives 4. INT4LARGER lifts a start below 1 to 1, and
// a miss returns 0 before the shift can turn it into a false position. A real start is floored
// first, so 3.9 searches from 3. The date rows spell out their part and leave %1 unused. DATEADD
// of quarters counts in months: 2 quarters add 6.
constexpr Row kParAccelRows[] = {
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, i, r, kIntegerPower),
    Real2(u"POWER", FC_NUMBER, kPower),
    Function2(u"POWER", FC_NUMBER, r, i, r, kIntegerPower),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, kIntegerPower),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"(CASE\n\tWHEN %3 IS NULL THEN NULL\n\tWHEN 0 = STRPOS(SUBSTR(%1,INT4LARGER(1,%3)),CAST(%2 AS TEXT)) THEN "
        u"0\n\tELSE (STRPOS(SUBSTR(%1,INT4LARGER(1,%3)),CAST(%2 AS TEXT)) + INT4LARGER(1,%3) - 1)\tEND)"),
    // "FLOOR(%3)AS" without a blank belongs to the template.
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"(CASE\n\tWHEN %3 IS NULL THEN NULL\n\tWHEN 0 = STRPOS(SUBSTR(%1,INT4LARGER(1,CAST(FLOOR(%3) AS "
        u"INTEGER))),CAST(%2 AS TEXT)) THEN 0\n\tELSE (STRPOS(SUBSTR(%1,INT4LARGER(1,CAST(FLOOR(%3)AS "
        u"INTEGER))),CAST(%2 AS TEXT)) + INT4LARGER(1,CAST(FLOOR(%3) AS INTEGER)) - 1)\tEND)"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"CAST(%1 AS BIGINT)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i).FromOperation(&TextToInteger),
    DatepartFormula(DATENAME, DP_YEAR, u"TO_CHAR(%2, 'YYYY')"),
    DatepartFormula(DATENAME, DP_QUARTER, u"TO_CHAR(%2, 'Q')"),
    DatepartFormula(DATENAME, DP_MONTH, u"TO_CHAR(%2, 'FMMonth')"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"TO_CHAR(%2, 'FMDDD')"),
    DatepartFormula(DATENAME, DP_DAY, u"TO_CHAR(%2, 'FMDD')"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"TO_CHAR(%2, 'FMDay')"),
    DatepartFormula(DATENAME, DP_HOUR, u"TO_CHAR(%2, 'FMHH24')"),
    DatepartFormula(DATENAME, DP_MINUTE, u"TO_CHAR(%2, 'FMMI')"),
    DatepartFormula(DATENAME, DP_SECOND, u"TO_CHAR(%2, 'FMSS')"),
    DatepartFormula(DATEADD, DP_MONTH, u"DATEADD(MONTH, %2, %3)"),
    DatepartFormula(DATEADD, DP_YEAR, u"DATEADD(YEAR, %2, %3)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"DATEADD(MONTH, 3 * %2, %3)"),
    Function0(u"NOW", FC_DATE, t, u"SYSDATE").WithFlag(false),
};

// Holds only what differs from the inherited table. A part without a row here keeps its earlier
// formula, as the weekday name of DATENAME does. Without FM, TO_CHAR pads its result: minute 5
// reads '05' here and '5' from the earlier row. The part name is quoted in DATE_TRUNC, DATEPART
// and DATEADD but bare in DATEDIFF, so keep each function's form when adding a part.
constexpr Row kParAccel35Rows[] = {
    DatepartFormula(DATETRUNC, DP_YEAR, u"DATE_TRUNC('YEAR', %2)"),
    DatepartFormula(DATETRUNC, DP_QUARTER, u"DATE_TRUNC('QUARTER', %2)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"DATE_TRUNC('MONTH', %2)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"DATE_TRUNC('DAY', %2)"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"DATE_TRUNC('HOUR', %2)"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"DATE_TRUNC('MINUTE', %2)"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"DATE_TRUNC('SECOND', %2)"),
    DatepartFormula(DATEPART, DP_YEAR, u"DATEPART('YEAR', %2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"DATEPART('QUARTER', %2)"),
    DatepartFormula(DATEPART, DP_MONTH, u"DATEPART('MONTH', %2)"),
    DatepartFormula(DATEPART, DP_DAY, u"DATEPART('DAY', %2)"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"DATEPART('DAYOFYEAR', %2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"DATEPART('HOUR', %2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"DATEPART('MINUTE', %2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"DATEPART('SECOND', %2)"),
    DatepartFormula(DATENAME, DP_YEAR, u"TO_CHAR(%2, 'YYYY')"),
    DatepartFormula(DATENAME, DP_QUARTER, u"TO_CHAR(%2, 'Q')"),
    DatepartFormula(DATENAME, DP_MONTH, u"TO_CHAR(%2, 'Month')"),
    DatepartFormula(DATENAME, DP_DAY, u"TO_CHAR(%2, 'DD')"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"TO_CHAR(%2, 'DDD')"),
    DatepartFormula(DATENAME, DP_HOUR, u"TO_CHAR(%2, 'HH24')"),
    DatepartFormula(DATENAME, DP_MINUTE, u"TO_CHAR(%2, 'MI')"),
    DatepartFormula(DATENAME, DP_SECOND, u"TO_CHAR(%2, 'SS')"),
    DatepartFormula(DATEADD, DP_YEAR, u"DATEADD('YEAR', %2, %3)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"DATEADD('QUARTER', %2, %3)"),
    DatepartFormula(DATEADD, DP_MONTH, u"DATEADD('MONTH', %2, %3)"),
    DatepartFormula(DATEADD, DP_DAY, u"DATEADD('DAY', %2, %3)"),
    DatepartFormula(DATEADD, DP_WEEK, u"DATEADD('WEEK', %2, %3)"),
    DatepartFormula(DATEADD, DP_HOUR, u"DATEADD('HOUR', %2, %3)"),
    DatepartFormula(DATEADD, DP_MINUTE, u"DATEADD('MINUTE', %2, %3)"),
    DatepartFormula(DATEADD, DP_SECOND, u"DATEADD('SECOND', %2, %3)"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"DATEDIFF(YEAR, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_QUARTER, u"DATEDIFF(QUARTER, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_MONTH, u"DATEDIFF(MONTH, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_DAY, u"DATEDIFF(DAY, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_WEEK, u"DATEDIFF(WEEK, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_HOUR, u"DATEDIFF(HOUR, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_MINUTE, u"DATEDIFF(MINUTE, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_SECOND, u"DATEDIFF(SECOND, %2, %3)"),
};

// The range is tested before the fraction is cut off: 65.9 gives CHR(65), 'A', and 255.5 still
// passes as 255, but -0.5 gives NULL although it would truncate to 0. A NULL argument fails both
// comparisons and also ends in the ELSE.
constexpr const char16_t *kCharInRange =
    u"(CASE WHEN (%1 >= 0) AND (%1 < 256) THEN CHR(CAST(TRUNC(%1) AS INTEGER)) ELSE NULL END)";

// The integer and the real row of CHAR share one formula, as TRUNC leaves a whole number
// unchanged.
constexpr Row kParAccel40Rows[] = {
    Function0(u"NOW", FC_DATE, t, u"SYSDATE"),
    Function1(u"CHAR", FC_STRING, i, s, kCharInRange),
    Function1(u"CHAR", FC_STRING, r, s, kCharInRange),
};

// The rows and the three tables are constant expressions, ready before any code runs, so the
// accessors below can be called even while other static objects are being built.
constexpr Table kParAccelTable = MakeTable("ParAccel", kParAccelRows);
constexpr Table kParAccel35Table = MakeTable("ParAccel35", kParAccel35Rows);
constexpr Table kParAccel40Table = MakeTable("ParAccel40", kParAccel40Rows);

} // namespace ParAccelRows

// The returned reference stays valid for the whole run, and the caller must not free it.
const FunctionTable::Table &ParAccelFunctionTable()
{
    return ParAccelRows::kParAccelTable;
}

const FunctionTable::Table &ParAccel35FunctionTable()
{
    return ParAccelRows::kParAccel35Table;
}

const FunctionTable::Table &ParAccel40FunctionTable()
{
    return ParAccelRows::kParAccel40Table;
}
