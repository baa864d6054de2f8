// The rows the Sybase ASE dialect registers over the T-SQL table: conversions, string tests, date
// truncations and arithmetic counted from 1900-01-01, powers and rounding as the server writes them.
// Each takes the place of the T-SQL row of its signature, where there is one.
#include "connectors/sybase/SybaseASEDialect.h"

namespace SybaseASERows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATEDIFF;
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

// A macro and not a constant, because the formulas below are built by pasting adjacent literals.
// 1900-01-01 was a Monday, while DATEDIFF in weeks counts Sundays, so the plain week row adds its
// count to Sunday 1899-12-31: Wednesday 2024-03-13 goes to Sunday 2024-03-10.
#define COR_SYBASE_ORIGIN u"\"1900-01-01 00:00:00\""
// Counts whole parts from the origin and adds them back, which drops everything smaller. For month
// and 2024-03-15 the count is 124 * 12 + 2 = 1490, and 1490 months after the origin is 2024-03-01
// 00:00:00. The date is %2 because the part is the function's first argument.
#define COR_SYBASE_TRUNC(part)                                                                                         \
    u"( DATEADD(" part u", DATEDIFF(" part u", " COR_SYBASE_ORIGIN u", %2), " COR_SYBASE_ORIGIN u" ) )"

// DATEDIFF counts midnights, so 1900-01-03 gives 2.0 at any hour. The cast turns its integer into
// the real number that both FLOAT rows declare.
constexpr const char16_t *kDaysSince1900 = u"CAST(DATEDIFF(day, '1900-01-01', %1) AS DOUBLE PRECISION)";
constexpr const char16_t *kTruncDay = COR_SYBASE_TRUNC(u"day");
// Days go in as seconds because DATEADD takes a whole number of units: 1.5 days is 129600 seconds,
// where adding days would lose the half. The date row and the date-time row share this formula.
constexpr const char16_t *kPlusDays = u"(DATEADD(ss, (%2 * 60 * 60 * 24), CAST(%1 AS DATETIME) ))";
// Takes days off by adding negative seconds: 0.25 days becomes -21600.
constexpr const char16_t *kMinusDays = u"(DATEADD(ss, (-%2 * 60 * 60 * 24), CAST(%1 AS DATETIME) ))";

// Several formulas guard a special case. Concatenation tests for nulls, since the server reads a
// null operand of + as an empty string. The power operator gives NULL for -8 to the power 0.5, but
// -512 for -8 to the power 3. Truncation to the second counts minutes and adds the seconds, as
// seconds since 1900 outgrow a 32-bit DATEDIFF in 1968. With a custom week start of 2, Wednesday
// (weekday 4) goes back (7 + 4 - 2) % 7 = 2 days, to Monday. Two date-times 36 hours apart differ
// by 129600 / 86400 = 1.5.
constexpr Row kRows[] = {
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"CAST(DATEDIFF(day, '1900-01-01', %1) AS BIGINT)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d,
        u"CAST( ( DATEADD(day, DATEDIFF(day, " COR_SYBASE_ORIGIN u", %1), " COR_SYBASE_ORIGIN u" ) ) AS DATETIME)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, d, r, kDaysSince1900),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, kDaysSince1900),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"CONVERT(nvarchar, %1, 101)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d,
        u"(CASE\n\tWHEN 0 = ISDATE(CAST(%1 AS VARCHAR)) THEN NULL\n\tELSE DATEADD(day, DATEDIFF(day, " COR_SYBASE_ORIGIN u", CAST(CAST(%1 AS VARCHAR) as datetime)), " COR_SYBASE_ORIGIN u") END)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t, u"DATEADD(day, %1, \"1900-01-01\" )"),

    Function2(u"STARTSWITH", FC_STRING, s, s, b,
        u"( CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE LEFT(%1,LEN(%2)) END = %2 )"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b,
        u"( CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE RIGHT(RTRIM(%1),LEN(%2)) END  = %2 )"),
    Function2(u"CONTAINS", FC_STRING, s, s, b,
        u"( CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE CHARINDEX(%2,%1) END > 0 )"),
    Function2(u"FIND", FC_STRING, s, s, i,
        u"CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE CHARINDEX(%2,%1) END"),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL WHEN %3 IS NULL THEN NULL ELSE "
        u"CHARINDEX(%2,%1,cast(%3 as int)) END"),

    DatepartFormula(DATEDIFF, DP_WEEKDAY, u"DATEDIFF(day, %2, %3)"),
    DatepartFormula(DATETRUNC, DP_YEAR, COR_SYBASE_TRUNC(u"year")),
    DatepartFormula(DATETRUNC, DP_QUARTER, COR_SYBASE_TRUNC(u"quarter")),
    DatepartFormula(DATETRUNC, DP_MONTH, COR_SYBASE_TRUNC(u"month")),
    DatepartFormula(
        DATETRUNC, DP_WEEK, u"( DATEADD(week, DATEDIFF(week, " COR_SYBASE_ORIGIN u", %2), \"1899-12-31 00:00:00\") )"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"(DATEADD( day,-((7 + DATEPART(weekday, %2) - %3) % 7),DATEADD(day, DATEDIFF(day, " COR_SYBASE_ORIGIN u", %2), " COR_SYBASE_ORIGIN u")))"),
    DatepartFormula(DATETRUNC, DP_WEEKDAY, kTruncDay),
    DatepartFormula(DATETRUNC, DP_DAY, kTruncDay),
    DatepartFormula(DATETRUNC, DP_DAYOFYEAR, COR_SYBASE_TRUNC(u"dayofyear")),
    DatepartFormula(DATETRUNC, DP_HOUR, COR_SYBASE_TRUNC(u"hour")),
    DatepartFormula(DATETRUNC, DP_MINUTE, COR_SYBASE_TRUNC(u"minute")),
    DatepartFormula(DATETRUNC, DP_SECOND,
        u"DATEADD(second, DATEPART(second, %2), DATEADD(minute, DATEDIFF(minute, " COR_SYBASE_ORIGIN u", %2), " COR_SYBASE_ORIGIN u"))"),

    Real2(u"POWER", FC_NUMBER, u"POWER(CAST(%1 as float),%2)"),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r,
        u"CASE WHEN %1>= 0 OR (%1 < 0 AND (%2 - CAST(%2 AS INTEGER))=0)THEN POWER(CAST(%1 as float),%2) ELSE NULL END"),
    Real1(u"ROUND", FC_NUMBER, u"ROUND(%1,0)"),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(%1,%2)"),
    Function0(u"TODAY", FC_DATE, d,
        u"DATEADD(DAY, DATEDIFF(DAY, " COR_SYBASE_ORIGIN u", GETDATE()), " COR_SYBASE_ORIGIN u")"),

    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, r, t, kPlusDays),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, d, i, d, kPlusDays),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, r, t, kMinusDays),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, i, t, kMinusDays),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, t, r,
        u"CAST((DATEDIFF(ss, CAST(%2 AS DATETIME), CAST(%1 AS DATETIME))) AS DOUBLE PRECISION) / CAST((60 * 60 * 24) "
        u"AS DOUBLE PRECISION)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, t, t, b, u"(CAST(%1 AS DATETIME) = CAST(%2 AS DATETIME))"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, t, t, b, u"(CAST(%1 AS DATETIME) > CAST(%2 AS DATETIME))"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, t, t, b, u"(CAST(%1 AS DATETIME) < CAST(%2 AS DATETIME))"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, t, t, b, u"(CAST(%1 AS DATETIME) >= CAST(%2 AS DATETIME))"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, t, t, b, u"(CAST(%1 AS DATETIME) <= CAST(%2 AS DATETIME))"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, t, t, b, u"(CAST(%1 AS DATETIME) <> CAST(%2 AS DATETIME))"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s,
        u"CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE %1 + %2 END"),
};

#undef COR_SYBASE_TRUNC
#undef COR_SYBASE_ORIGIN

} // namespace SybaseASERows

const FunctionTable::Table &SybaseASEFunctionTable()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the language makes this initialization happen once even with several threads.
    static const FunctionTable::Table table = FunctionTable::MakeTable("sybasease", SybaseASERows::kRows);
    return table;
}
