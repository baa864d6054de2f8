// The rows of the Sybase IQ dialects' function tables, in the order they are registered. POWER of a
// negative base and a fractional exponent is NULL rather than a server error.
#include "connectors/sybaseiq/SybaseIQFunctionTable.h"

namespace SybaseIQRows {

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

// FLOOR(%2) <> %2 holds only for a fractional exponent. With -8 and 0.5, FLOOR gives 0, which
// differs from 0.5, so the result is NULL; with -8 and 3.0 both sides are 3 and POWER gives -512.
// A NULL argument makes the test unknown and falls to ELSE, where POWER returns NULL. Both
// arguments are written more than once, so a long expression is repeated in the SQL.
constexpr const char16_t *kPower = u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POWER(%1,%2) END)";
// Second formula of the sample statistics, fitting a single value: they divide by n - 1, which is
// 0 for one value, so there is no result. The cast gives the NULL a numeric type.
constexpr const char16_t *kNullDouble = u"CAST(NULL AS DOUBLE PRECISION)";
// Counterpart for the population statistics, which divide by n: one value of 5 has the mean 5 and
// a deviation of 0, hence 0.0. A NULL is not counted as a value and stays NULL. COVARP spells out
// the same rule for two arguments.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE PRECISION) ELSE 0.0 END)";
// The week number of the year for a week starting on %3.
constexpr const char16_t *kCustomWeek =
    u"(7 + DATEPART(DY, %2) - 1 + MOD(7 + DATEPART(DW, DATEFLOOR(YEAR, %2)) - %3, 7)) / 7";

// An integer exponent gets a POWER row of its own without the CASE, since it can never be
// fractional. The "+" of strings tests both sides for NULL itself, so its result does not depend
// on how || treats NULL. In DATEADD and DATEDIFF the day, day of year and weekday all count in
// DAY, because a step of one is one day in each; DATENAME keeps them apart. The only truncation
// here is to the day, by a cast to DATE that drops the time and a cast back.
constexpr Row kSybaseIQRows[] = {
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, i, r, u"POWER(%1,%2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s,
        u"(CASE WHEN %1 IS NULL OR %2 IS NULL THEN NULL ELSE %1 || %2 END)"),

    Function2(u"POWER", FC_NUMBER, r, i, r),
    Real2(u"POWER", FC_NUMBER, kPower),

    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", kNullDouble),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VAR_SAMP(%1)", kNullDouble),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VAR_POP(%1)", kZeroUnlessNull),
    Agg2(u"COVAR", FC_AGGREGATE, r, r, r, u"COVAR_SAMP(%1, %2)", kNullDouble),
    Agg2(u"COVARP", FC_AGGREGATE, r, r, r, u"COVAR_POP(%1, %2)",
        u"CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE PRECISION)\nWHEN %2 IS NULL THEN CAST(NULL AS DOUBLE "
        u"PRECISION)\nELSE 0.0\n END"),
    Agg2(u"CORR", FC_AGGREGATE, r, r, r, u"CORR(%1, %2)", kNullDouble),

    Function1(u"TRIM", FC_STRING, s, s),

    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"CAST(%1 AS BIGINT)"),

    Function1(u"ISDATE", FC_LOGICAL | FC_DATE, s, b, u"ISDATE(%1)=1"),

    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, u"POWER(%1,%2)"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i, u"DATEDIFF(DAY, %1, %2)"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, t, t, i, u"DATEDIFF(DAY, %1, %2)"),
    Function2(u"DATEDIFF_HOUR_INTERNAL", FC_INTERNAL, t, t, i, u"DATEDIFF(HOUR, %1, %2)"),
    Function2(u"DATEDIFF_MINUTE_INTERNAL", FC_INTERNAL, t, t, i, u"DATEDIFF(MINUTE, %1, %2)"),
    Function2(u"DATEDIFF_SECOND_INTERNAL", FC_INTERNAL, t, t, i, u"DATEDIFF(SECOND, %1, %2)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"HOUR(CAST(%1 AS DATETIME))"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"MINUTE(CAST(%1 AS DATETIME))"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"SECOND(CAST(%1 AS DATETIME))"),

    DatepartFormula(DATEADD, DP_YEAR, u"DATEADD(YEAR, %2, %3)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"DATEADD(QUARTER, %2, %3)"),
    DatepartFormula(DATEADD, DP_MONTH, u"DATEADD(MONTH, %2, %3)"),
    DatepartFormula(DATEADD, DP_DAYOFYEAR, u"DATEADD(DAY, %2, %3)"),
    DatepartFormula(DATEADD, DP_DAY, u"DATEADD(DAY, %2, %3)"),
    DatepartFormula(DATEADD, DP_WEEKDAY, u"DATEADD(DAY, %2, %3)"),
    DatepartFormula(DATEADD, DP_WEEK, u"DATEADD(WEEK, %2, %3)"),
    DatepartFormula(DATEADD, DP_HOUR, u"DATEADD(HOUR, %2, %3)"),
    DatepartFormula(DATEADD, DP_MINUTE, u"DATEADD(MINUTE, %2, %3)"),
    DatepartFormula(DATEADD, DP_SECOND, u"DATEADD(SECOND, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"DATEDIFF(YEAR, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_QUARTER, u"DATEDIFF(QUARTER, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_MONTH, u"DATEDIFF(MONTH, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, u"DATEDIFF(DAY, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_DAY, u"DATEDIFF(DAY, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, u"DATEDIFF(DAY, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_WEEK, u"DATEDIFF(WEEK, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_HOUR, u"DATEDIFF(HOUR, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_MINUTE, u"DATEDIFF(MINUTE, %2, %3)"),
    DatepartFormula(DATEDIFF, DP_SECOND, u"DATEDIFF(SECOND, %2, %3)"),
    DatepartFormula(DATENAME, DP_YEAR, u"DATENAME(YEAR, %2)"),
    DatepartFormula(DATENAME, DP_QUARTER, u"DATENAME(QUARTER, %2)"),
    DatepartFormula(DATENAME, DP_MONTH, u"DATENAME(MONTH, %2)"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"DATENAME(DAYOFYEAR, %2)"),
    DatepartFormula(DATENAME, DP_DAY, u"DATENAME(DAY, %2)"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"DATENAME(WEEKDAY, %2)"),
    DatepartFormula(DATENAME, DP_WEEK, u"DATENAME(WEEK, %2)"),
    DatepartFormula(DATENAME, DP_HOUR, u"DATENAME(HOUR, %2)"),
    DatepartFormula(DATENAME, DP_MINUTE, u"DATENAME(MINUTE, %2)"),
    DatepartFormula(DATENAME, DP_SECOND, u"DATENAME(SECOND, %2)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"CAST(CAST(%2 AS DATE) AS DATETIME)"),
};

// 15.1's day truncation takes the place of the one above: the formula added last holds.
constexpr Row kSybaseIQ151Rows[] = {
    Agg(u"MEDIAN", FC_AGGREGATE, r, r, u"MEDIAN(%1)", u"%1"),
    Agg2(u"PERCENTILE", FC_AGGREGATE, r, f, r, u"PERCENTILE_CONT(%2) WITHIN GROUP (ORDER BY %1 ASC)", u"%1")
        .WithFlag(false),
    DatepartFormula(DATETRUNC, DP_YEAR, u"DATEFLOOR(YEAR, %2)"),
    DatepartFormula(DATETRUNC, DP_QUARTER, u"DATEFLOOR(QUARTER, %2)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"DATEFLOOR(MONTH, %2)"),
    DatepartFormula(DATETRUNC, DP_DAYOFYEAR, u"DATEFLOOR(DAY, %2)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"DATEFLOOR(DAY, %2)"),
    DatepartFormula(DATETRUNC, DP_WEEKDAY, u"DATEFLOOR(DAY, %2)"),
    DatepartFormula(DATETRUNC, DP_WEEK, u"DATEFLOOR(WEEK, %2)"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"DATEFLOOR(HOUR, %2)"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"DATEFLOOR(MINUTE, %2)"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"DATEFLOOR(SECOND, %2)"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kCustomWeek),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK, kCustomWeek),
    // The two blanks after the first "7 +" belong to the template.
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"(DAYS(%3) - MOD(7 +  DATEPART(DW,%3) - %4, 7) - DAYS(%2) + MOD(7 + DATEPART(DW,%2) - %4, 7)) / 7"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK, u"DATEFLOOR( DAY, %2 ) - MOD(7 + DATEPART(DW,%2) - %3 ,7)"),
};

// Both tables are constexpr and so complete before any code runs; a dialect may be created at any
// moment without depending on the order of static initialization.
constexpr Table kSybaseIQTable = MakeTable("SybaseIQ", kSybaseIQRows);
// In the week templates, MOD(7 + DW - start, 7) is the number of days since the week began; the
// added 7 keeps it from going negative. In a year beginning on a Monday (DW 2) with weeks from
// Sunday (1) it is 1, so day 6 gives (7 + 6 - 1 + 1) / 7 = 1 and day 7 gives 14 / 7 = 2. DATEDIFF
// moves both dates back to their week's start before dividing, so a Saturday and the Sunday after
// it are 1 week apart.
constexpr Table kSybaseIQ151Table = MakeTable("SybaseIQ151", kSybaseIQ151Rows);

} // namespace SybaseIQRows

// The reference is to a constant with static storage, so it stays valid for the whole run and the
// caller owns nothing.
const FunctionTable::Table &SybaseIQFunctionTable()
{
    return SybaseIQRows::kSybaseIQTable;
}

// These rows only add to or replace those of SybaseIQFunctionTable; DATEADD, for example, has no
// row here. Load this table second: in the reverse order the day truncation would fall back to the
// double cast.
const FunctionTable::Table &SybaseIQ151FunctionTable()
{
    return SybaseIQRows::kSybaseIQ151Table;
}
