// The rows of the Aster nCluster dialects' function tables, in the order they are registered. The
// server's functions are PostgreSQL's: a value outside a function's domain becomes NULL through a
// CASE rather than a server error.
#include "connectors/aster/AsterNClusterFunctionTable.h"

#include "platform/cordata/DialectFunctions.h"

// A namespace of its own: the tables' letters stay out of the other files of a batch.
namespace AsterRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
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

// Unlike the template rows, the split needs an object built for the dialect that registers it, so
// the table stores this function's address and the dialect is passed in when the row is loaded.
Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    return std::make_shared<NativeSplitFunction>(dialect, TString(u"SPLIT_PART(%1, %2, %3)"), TString());
}

// A negative base with a fractional exponent has no real result, and the server raises an error
// for it. -8 to the power 0.5 gives FLOOR(0.5) = 0, which differs from 0.5, so the result is NULL;
// -2 to the power 3 passes the test and gives -8. A NULL argument makes the condition unknown and
// reaches POWER, which returns NULL. Five rows share this template, so a change here reaches the
// operator, POWER and POWER_INTERNAL together.
constexpr const char16_t *kPower = u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POWER(%1,%2) END)";
// Second template of the sample aggregates and of CORR, which have no value for a single row: a
// sample variance divides by n - 1, here 0. The cast gives the NULL a numeric type, which a bare
// NULL lacks.
constexpr const char16_t *kNullDouble = u"CAST(NULL AS DOUBLE PRECISION)";
// Counterpart for the population aggregates: a single value equals its own mean, so its spread is
// 0. A NULL input is ignored by an aggregate and must stay NULL instead of turning into 0. The
// COVARP row spells out the same test for its two arguments.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE PRECISION) ELSE 0.0 END)";
// Week 1 holds January 1; weeks start on Sunday, or (custom start of week) on the day in %3.
constexpr const char16_t *kWeekOfYear =
    u"FLOOR((7 + EXTRACT(DOY FROM %2) - 1 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', %2))) / 7)";
// MOD gives the days from the start of the week to January 1. EXTRACT yields a double, which MOD
// does not accept, hence the cast; the added 7 keeps the dividend from going negative, since MOD
// would keep the sign. If January 1 is a Monday (DOW 1) and %3 is 1, the offset is 0: day 7 gives
// FLOOR(13 / 7) = 1 and day 8 gives 14 / 7 = 2. With %3 as 0 the offset is 1, day 7 is already in
// week 2, and the result equals kWeekOfYear.
constexpr const char16_t *kWeekOfYearFromStart = u"FLOOR((7 + EXTRACT(DOY FROM %2) - 1 + MOD( CAST(7 + EXTRACT(DOW "
                                                 u"FROM DATE_TRUNC('YEAR', %2)) - %3 AS BIGINT),7 ) ) / 7)";

// FIND searches from the start position and shifts the hit back: 'c' in 'abcabc' from 4 is found
// at 3 of 'abc', so 3 + 4 - 1 = 6. A NULL start is tested first because GREATEST ignores NULLs and
// would search from 1. In date rows %2 is the date; in DATEDIFF %2 and %3 are the start and end,
// and %4 the first weekday. The week difference moves both Julian days back to their week's first
// day, so the division by 7 is exact: Saturday 1006 to Sunday 1007, weeks starting on Sunday, is
// (1007 - 0 - 1006 + 6) / 7 = 1.
constexpr Row kAsterNClusterRows[] = {
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, i, r, kPower),
    Real2(u"POWER", FC_NUMBER, kPower),
    Function2(u"POWER", FC_NUMBER, r, i, r, kPower),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, kPower),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN COT(%1) ELSE NULL END)"),
    Real1(u"DEGREES", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real0(u"PI", FC_NUMBER),
    Real1(u"RADIANS", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"({fn MOD(CAST(%1 AS INT), %2)})"),
    Real1(u"ROUND", FC_NUMBER),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(CAST(%1 AS NUMERIC),CAST(%2 AS INTEGER))"),
    Function2(u"ROUND", FC_NUMBER, r, i, r, u"ROUND(CAST(%1 AS NUMERIC),%2)"),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", kNullDouble),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VAR_SAMP(%1)", kNullDouble),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VAR_POP(%1)", kZeroUnlessNull),
    Agg2(u"COVAR", FC_AGGREGATE, r, r, r, u"COVAR_SAMP(%1, %2)", kNullDouble),
    Agg2(u"COVARP", FC_AGGREGATE, r, r, r, u"COVAR_POP(%1, %2)",
        u"(CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE PRECISION) WHEN %2 IS NULL THEN CAST(NULL AS DOUBLE "
        u"PRECISION) ELSE 0.0 END)"),
    Agg2(u"CORR", FC_AGGREGATE, r, r, r, u"CORR(%1, %2)", kNullDouble),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function1(u"ASCII", FC_STRING, s, i),
    Function1(u"CHAR", FC_STRING, r, s, u"(CASE WHEN (%1 >= 0) THEN CHR(CAST(TRUNC(%1) AS INTEGER)) ELSE NULL END)"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"SPACE", FC_STRING, i, s, u"(CASE WHEN %1 >= 0 THEN LPAD('',%1) ELSE NULL END)"),
    Function1(u"SPACE", FC_STRING, r, s, u"(CASE WHEN %1 >= 0 THEN LPAD('',CAST(TRUNC(%1) AS INTEGER)) ELSE NULL END)"),
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"(CASE\n\tWHEN %3 IS NULL THEN NULL\n\tWHEN 0 = STRPOS(SUBSTR(%1,GREATEST(1,%3)),CAST(%2 AS TEXT)) THEN "
        u"0\n\tELSE (STRPOS(SUBSTR(%1,GREATEST(1,%3)),CAST(%2 AS TEXT)) + GREATEST(1,%3) - 1)\tEND)"),
    // "FLOOR(%3)AS" without a blank belongs to the template.
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"(CASE\n\tWHEN %3 IS NULL THEN NULL\n\tWHEN 0 = STRPOS(SUBSTR(%1,GREATEST(1,CAST(FLOOR(%3) AS "
        u"INTEGER))),CAST(%2 AS TEXT)) THEN 0\n\tELSE (STRPOS(SUBSTR(%1,GREATEST(1,CAST(FLOOR(%3)AS "
        u"INTEGER))),CAST(%2 AS TEXT)) + GREATEST(1,CAST(FLOOR(%3) AS INTEGER)) - 1)\tEND)"),
    Object(&MakeSplit).WithFlag(false),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"CAST(TRUNC(%1) AS BIGINT)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"CAST(TRUNC(CAST(%1 AS DOUBLE PRECISION)) AS BIGINT)"),

    DatepartFormula(DATETRUNC, DP_YEAR, u"CAST(DATE_TRUNC('YEAR', %2) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_QUARTER, u"CAST(DATE_TRUNC('QUARTER', %2) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"CAST(DATE_TRUNC('MONTH', %2) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"CAST(DATE_TRUNC('DAY', %2) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"CAST(DATE_TRUNC('HOUR', %2) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"CAST(DATE_TRUNC('MINUTE', %2) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"CAST(DATE_TRUNC('SECOND', %2) AS TIMESTAMP)"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"(DATE_TRUNC( 'day', %2) + (-( MOD( CAST(7 + EXTRACT(DOW FROM %2) - %3 AS BIGINT) , 7)) * INTERVAL '1 DAY'))"),
    DatepartFormula(DATEPART, DP_YEAR, u"EXTRACT(YEAR FROM %2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"EXTRACT(QUARTER FROM %2)"),
    DatepartFormula(DATEPART, DP_MONTH, u"EXTRACT(MONTH FROM %2)"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"EXTRACT(DOY FROM %2)"),
    DatepartFormula(DATEPART, DP_DAY, u"EXTRACT(DAY FROM %2)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"(1 + EXTRACT(DOW FROM %2))"),
    DatepartFormula(DATEPART, DP_WEEK, kWeekOfYear),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekOfYearFromStart),
    DatepartFormula(DATEPART, DP_HOUR, u"EXTRACT(HOUR FROM %2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"EXTRACT(MINUTE FROM %2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"EXTRACT(SECOND FROM %2)"),
    DatepartFormula(DATENAME, DP_QUARTER, u"TO_CHAR(%2, 'Q')"),
    DatepartFormula(DATENAME, DP_MONTH, u"TO_CHAR(%2, 'Month')"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"TO_CHAR(%2, 'DDD')"),
    DatepartFormula(DATENAME, DP_DAY, u"TO_CHAR(%2, 'DD')"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"TO_CHAR(%2, 'Day')"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + EXTRACT(DOY FROM %2) - 1 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', %2))) / 7) AS TEXT)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + EXTRACT(DOY FROM %2) - 1 + MOD( CAST(7 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', %2)) - %3 AS "
        u"BIGINT),7 ) ) / 7) AS TEXT)"),
    DatepartFormula(DATENAME, DP_HOUR, u"TO_CHAR(%2, 'HH24')"),
    DatepartFormula(DATENAME, DP_MINUTE, u"TO_CHAR(%2, 'MI')"),
    DatepartFormula(DATENAME, DP_SECOND, u"TO_CHAR(%2, 'SS')"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"(( CAST(TO_CHAR(%3, 'J') AS BIGINT) - MOD(CAST(7 + EXTRACT(DOW FROM %3) - %4 AS INT), 7) - "
        u"CAST(TO_CHAR(%2, 'J') AS BIGINT) + MOD(CAST(7 + EXTRACT(DOW FROM %2) - %4 AS INT), 7)) / 7)"),
};

// The server raises an error for the logarithm of zero or a negative number, so the CASE returns
// NULL first. The two-argument LOG is a quotient, value first and base second: LOG(8) / LOG(2) =
// 3. Base 1 is excluded because its logarithm is 0 and would be the divisor. The internal LEFT and
// MID hold the length at 1 or more, since SUBSTR refuses a negative length.
constexpr Row kAsterNCluster46Rows[] = {
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LN(%1) ELSE NULL END)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG(%1) ELSE NULL END)"),
    Real2(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(%1)/LOG(%2) ELSE NULL END)"),
    Function2(u"LEFT_INTERNAL", FC_INTERNAL, s, i, s, u"SUBSTR(%1,1,GREATEST(1,CAST(FLOOR(%2) AS INTEGER)))"),
    Function3(
        u"MID_INTERNAL", FC_INTERNAL, s, i, i, s, u"SUBSTR(%1,CAST(%2 AS INT),GREATEST(1,CAST(FLOOR(%3) AS INTEGER)))"),
};

constexpr Table kAsterNClusterTable = MakeTable("AsterNCluster", kAsterNClusterRows);
// Holds only what 4.6 adds, so it cannot serve a dialect alone: arithmetic, string and date rows
// come from the older table.
constexpr Table kAsterNCluster46Table = MakeTable("AsterNCluster46", kAsterNCluster46Rows);

} // namespace AsterRows

// The table is a compile-time constant, so the reference stays valid for the whole run and can be
// taken even while other static objects are being initialized.
const FunctionTable::Table &AsterNClusterFunctionTable()
{
    return AsterRows::kAsterNClusterTable;
}

const FunctionTable::Table &AsterNCluster46FunctionTable()
{
    return AsterRows::kAsterNCluster46Table;
}
