/*
 * Maps the platform's functions, operators and date parts to Kognitio SQL formulas in which %1, %2
 * and so on stand for the arguments. Many rows carry constant text; some name a function that
 * builds the formula from the dialect, so that its own conversions and NULL forms are used.
 * Several formulas test their arguments in a CASE and answer NULL where the server's function has
 * no result. KognitioFunctionTable turns the rows into one shared table, which KognitioDialect
 * registers after the base's functions.
 */
#include "connectors/kognitio/KognitioFunctionTable.h"

#include "platform/cordata/DialectFunctions.h"
#include "platform/cordata/GenericODBCDialect.h"

// A namespace of its own: the table's letters stay out of the other files of a batch.
namespace KognitioRows {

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
using Expression::OPFN_DIVIDE;
using Expression::OPFN_MINUS;
using Expression::OPFN_MULTIPLY;
using Expression::OPFN_PLUS;
using Expression::OPFN_POWER;

// A negative base with a fractional exponent has no real power: NULL instead of the server's error.
constexpr const char16_t *kPowerOfReals = u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POWER(%1,%2) END)";
// An integer exponent needs no guard: FLOOR(%2) <> %2 could not be true for it, and a negative
// base has a real power, as with -2 to the 3, which is -8.
constexpr const char16_t *kPowerOfInteger = u"POWER(%1,%2)";
// STDEVP and VARP pass this where STDEV and VAR pass NULL. One value on its own has a population
// spread of zero, but its sample spread is undefined because the divisor n - 1 is zero. A NULL
// value stays NULL.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";
// The difference of two timestamps counts as seconds, and a day has 86400 of them. Timestamps 36
// hours apart give 129600 / 86400.00 = 1.5; the decimal divisor keeps the fraction.
constexpr const char16_t *kTimestampDaysApart = u"(%1 - %2) / 86400.00";
constexpr const char16_t *kSum = u"(%1 + %2)";
// In date part formulas %1 is the part, so the start is %2 and the end %3, and the result is
// positive when the end is later. DAY, WEEKDAY and DAYOFYEAR share the text because all three
// advance by one per day. DAY(8) allows eight digits of days in the interval.
constexpr const char16_t *kDaysOfTimestamps = u"CAST((CAST(%3 AS TIMESTAMP) - CAST(%2 AS TIMESTAMP)) DAY(8) AS INT)";
// The cast to DATE drops the time: 2024-03-05 17:30 becomes 2024-03-05. DATETRUNC uses it for DAY
// and DAYOFYEAR, which truncate to the same point.
constexpr const char16_t *kMidnight = u"CAST(%2 AS DATE)";
// Compares two arguments within one row, unlike the aggregate MAX. The real, integer and string
// rows share the text, so a change here reaches all three.
constexpr const char16_t *kGreatest = u"MAXLIST(%1, %2)";
// The counterpart for the two-argument MIN, shared by the same three kinds of argument.
constexpr const char16_t *kLeast = u"MINLIST(%1, %2)";
// Casting one operand is enough to make the product floating point, even when %1 is an exact
// decimal. Real times real and real times integer use it; the integer times real row casts %2
// instead, so that the real operand is again the one cast.
constexpr const char16_t *kTimesRealFirst = u"(CAST(%1 AS FLOAT) * %2)";
// The week of the year for a week starting on "%3": the week holding January 1 is the first.
constexpr const char16_t *kWeekForCustomStart =
    u"((6 + EXTRACT(DOY FROM %2) + MOD(8 + EXTRACT(DOW FROM DATE(YEAR(%2), 1, 1)) - %3, 7)) / 7)";

// The point's hexagon on a grid of unit hexagons: centres 3 apart along x and the root of 3
// along y, and a second lattice shifted by half a step each way.
constexpr const char16_t *kHexbinX =
    u"(((CASE WHEN (ABS((%2) - (CAST( ( (%2) / SQRT(cast(3.0 as float)) ) AS NUMERIC(18, 0) ) * SQRT(cast(3.0 as "
    u"float))))) + SQRT(cast(3.0 as float)) * ((ABS((%1) - (CAST( ( (%1) / 3.0 ) AS NUMERIC(18, 0) ) * 3.0))) - 1.0) "
    u"> 0.0 THEN 1.5 ELSE 0.0 END) - (CASE WHEN ((%1) - (CAST( ( (%1) / 3.0 ) AS NUMERIC(18, 0) ) * 3.0) < 0.0) AND "
    u"((CASE WHEN (ABS((%2) - (CAST( ( (%2) / SQRT(cast(3.0 as float)) ) AS NUMERIC(18, 0) ) * SQRT(cast(3.0 as "
    u"float))))) + SQRT(cast(3.0 as float)) * ((ABS((%1) - (CAST( ( (%1) / 3.0 ) AS NUMERIC(18, 0) ) * 3.0))) - 1.0) "
    u"> 0.0 THEN 1.5 ELSE 0.0 END) > 0.0) THEN 3.0 ELSE 0.0 END)) + (CAST( ( (%1) / 3.0 ) AS NUMERIC(18, 0) ) * "
    u"3.0))";
constexpr const char16_t *kHexbinY =
    u"CAST( (((CASE WHEN (ABS((%2) - (CAST( ( (%2) / SQRT(cast(3.0 as float)) ) AS NUMERIC(18, 0) ) * SQRT(cast(3.0 "
    u"as float))))) + SQRT(cast(3.0 as float)) * ((ABS((%1) - (CAST( ( (%1) / 3.0 ) AS NUMERIC(18, 0) ) * 3.0))) - "
    u"1.0) > 0.0 THEN SQRT(cast(3.0 as float)) / 2.0 ELSE 0.0 END) - (CASE WHEN ((%2) - (CAST( ( (%2) / "
    u"SQRT(cast(3.0 as float)) ) AS NUMERIC(18, 0) ) * SQRT(cast(3.0 as float))) < 0.0) AND ((CASE WHEN (ABS((%2) - "
    u"(CAST( ( (%2) / SQRT(cast(3.0 as float)) ) AS NUMERIC(18, 0) ) * SQRT(cast(3.0 as float))))) + SQRT(cast(3.0 "
    u"as float)) * ((ABS((%1) - (CAST( ( (%1) / 3.0 ) AS NUMERIC(18, 0) ) * 3.0))) - 1.0) > 0.0 THEN SQRT(cast(3.0 "
    u"as float)) / 2.0 ELSE 0.0 END) > 0.0) THEN SQRT(cast(3.0 as float)) ELSE 0.0 END)) + (CAST( ( (%2) / "
    u"SQRT(cast(3.0 as float)) ) AS NUMERIC(18, 0) ) * SQRT(cast(3.0 as float)))) AS NUMERIC(18,3) )";

// The row operations receive a BaseDialect, but the formatting calls they make need the generic
// ODBC interface. These rows therefore work only with dialects derived from GenericODBCDialect.
const GenericODBCDialect &Odbc(const BaseDialect &dialect)
{
    // The pointer form of the cast gives null on a mismatch, which the check must catch before the
    // dereference.
    const auto *odbc = dynamic_cast<const GenericODBCDialect *>(&dialect);
    COR_CHECK(odbc);
    return *odbc;
}

// The code cut toward zero by the dialect's own integer part; a negative code has no character.
TString CharOfCode(const BaseDialect &dialect)
{
    // The literal "%1" is handed in as the expression, so the placeholder survives in the finished
    // formula and is filled with the real argument later. A code of 65.9 becomes CHR(65). A NULL
    // code fails the comparison, takes the ELSE branch and gives NULL.
    return u"(CASE WHEN (%1 >= 0) THEN CHR(" + Odbc(dialect).FormatIntegerPart(TString(u"%1")) + u") ELSE NULL END)";
}

// Gives DATENAME the same week number as DATEPART, as text. Suppose January 1 has DOW 3 and weeks
// start on 1: MOD(8 + 3 - 1, 7) is 3, so day 4 of the year gives (6 + 4 + 3) / 7 = 1 in whole
// numbers and day 5 gives 14 / 7 = 2. With weeks starting on 2 the MOD is 2, and the change comes
// one day later, on day 6.
TString WeekNameForCustomStart(const BaseDialect &dialect)
{
    // The conversion wraps the whole formula, whose %2 and %3 are still open and must come through
    // unchanged. For KognitioDialect the wrapper is TO_CHAR.
    return Odbc(dialect).AddCorvaneTypeConversion(
        TString(kWeekForCustomStart), Expression::Type::Int, Expression::Type::Str);
}

// A zero divisor gives the dialect's NULL of a real.
TString Quotient(const BaseDialect &dialect, const char16_t *division)
{
    // The test looks at %2 as passed, before any cast in the division text. With a divisor of 0
    // the CASE picks the NULL branch; with a NULL divisor the comparison is not true, and the
    // division itself gives NULL.
    return u"(CASE WHEN %2 = 0 THEN " + Odbc(dialect).FormatNULLExpression(Expression::Type::Real) + u" ELSE " +
        division + u" END)";
}

// Casts the dividend, so 7.0 divided by the integer 2 is computed in floating point and gives 3.5.
TString RealByInteger(const BaseDialect &dialect)
{
    return Quotient(dialect, u"CAST(%1 AS FLOAT) / %2");
}

// Casts the divisor instead, which also covers an integer dividend: 7 divided by 2.0 gives 3.5.
// Integer by real and real by real both use it.
TString ByReal(const BaseDialect &dialect)
{
    return Quotient(dialect, u"%1 / CAST(%2 AS FLOAT)");
}

// A factory and not a formula, because the split function object is constructed with the dialect.
// The token number %3 fills two arguments of STRCHOP, so callers still pass just three values.
Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    return std::make_shared<NativeSplitFunction>(dialect, TString(u"STRCHOP(%1, %2, %3, %3)"), TString());
}

// Type letters list the arguments and then the result, so one name can have several rows. Week
// truncation steps back (7 + DAYOFWEEK + 1 - start) MOD 7 days: DAYOFWEEK 3 with start 2 gives 9
// MOD 7 = 2. Quarter truncation takes month quarter * 3 - 2, so quarter 3 starts in month 7.
// DATEDIFF_QUARTER_INTERNAL counts quarters from year 0: November 2023 to February 2024 is 8097 -
// 8096 = 1. Adding months or quarters uses ADD_MONTHS and then puts the original time of day back.
// FLOAT of a date counts days from 1900-01-01, so noon on January 2, 1900 is 1.5.
constexpr Row kKognitioRows[] = {
    Function2(OPFN_POWER, FC_OPERATOR, r, r, r, kPowerOfReals),
    Function2(OPFN_POWER, FC_OPERATOR, r, i, r, kPowerOfInteger),
    Real2(u"POWER", FC_NUMBER, kPowerOfReals),
    Function2(u"POWER", FC_NUMBER, r, i, r),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, kPowerOfInteger),
    Real1(u"ROUND", FC_NUMBER, u"ROUND(%1,0)"),
    Real2(u"ROUND", FC_NUMBER),
    Function2(u"ROUND", FC_NUMBER, r, i, r),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN COS(%1)/SIN(%1) ELSE NULL END)"),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LN(%1) ELSE NULL END)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG10(%1) ELSE NULL END)"),
    Real0(u"PI", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SQUARE", FC_NUMBER, u"POWER(%1,2)"),
    Real1(u"SQRT", FC_NUMBER, u"CASE WHEN %1 >= 0 THEN SQRT((cast(%1 as float))) ELSE NULL END"),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Real1(u"DEGREES", FC_NUMBER, u"(cast(%1 as float) * 45 / ATAN(1))"),
    Real1(u"RADIANS", FC_NUMBER, u"(cast(%1 as float) * ATAN(1) / 45)"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"CAST(FLOOR(%1 / %2) AS INTEGER)"),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV_SAMP(%1)", u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VAR_SAMP(%1)", u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VAR_POP(%1)", kZeroUnlessNull),
    Function2(OPFN_PLUS, FC_OPERATOR, s, s, s, u"CONCAT(%1,%2)"),
    Function1(u"ASCII", FC_STRING, s, i, u"ASCII(LEFT(%1, 1))"),
    Function1(u"CHAR", FC_STRING, r, s).FromOperation(&CharOfCode),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"SPACE", FC_STRING, i, s, u"(CASE WHEN %1 > 0 THEN LPAD(' ', %1) WHEN %1 = 0 THEN '' ELSE NULL END)"),
    Function1(u"SPACE", FC_STRING, r, s,
        u"(CASE WHEN %1 > 0 THEN LPAD(' ', CAST(%1 AS INT)) WHEN %1 = 0 THEN '' ELSE NULL END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"INSTR(%1,%2)"),
    Function3(u"FIND", FC_STRING, s, s, r, i, u"CASE WHEN LENGTH(%1) < %3 THEN 0 ELSE INSTR(%1,%2,%3) END"),
    Function3(u"FIND", FC_STRING, s, s, i, i, u"CASE WHEN LENGTH(%1) < %3 THEN 0 ELSE INSTR(%1,%2,%3) END"),
    Function2(u"LEFT_INTERNAL", FC_INTERNAL, s, i, s, u"LEFT(%1,CAST(%2 AS INT))"),
    Function2(u"RIGHT_INTERNAL", FC_INTERNAL, s, i, s, u"RIGHT(%1,CAST(%2 AS INT))"),
    Function3(u"MID_INTERNAL", FC_INTERNAL, s, i, i, s, u"SUBSTRING(%1, CAST(%2 AS INT), CAST(%3 AS INT))"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i,
        u"CASE WHEN %1 <= 0 THEN CAST(%1 AS BIGINT) ELSE CAST( FLOOR(%1) AS BIGINT) END"),
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"CASE WHEN (%1) THEN '1' WHEN NOT (%1) THEN '0'  ELSE NULL END"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"TO_CHAR(%1)"),
    Function1(u"STR", FC_TYPE_CONVERSION, i, s, u"CAST(%1 AS VARCHAR)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"CAST(CAST(%1 AS FLOAT) AS BIGINT)"),
    Function2(u"IFNULL", FC_LOGICAL, d, t, t, u"COALESCE(CAST(%1 AS TIMESTAMP), %2)").WithFlag(false),
    Function2(u"IFNULL", FC_LOGICAL, t, d, t, u"COALESCE(%1, CAST(%2 AS TIMESTAMP))").WithFlag(false),
    Function1(u"ISDATE", FC_LOGICAL | FC_DATE, s, b, u"IS_DATE(%1) = 1"),
    DatepartFunction1(u"DATEPART", t, i, nullptr),
    DatepartFunction1(u"DATENAME", t, s, nullptr),
    DatepartFunction2(u"DATEDIFF", t, t, i, nullptr),
    DatepartFunction1(u"DATETRUNC", t, t, nullptr),

    DatepartFormula(DATENAME, DP_YEAR, u"CAST(YEAR(%2) AS VARCHAR(5))"),
    DatepartFormula(DATENAME, DP_QUARTER, u"EXTRACT(QUARTER FROM %2)"),
    DatepartFormula(DATENAME, DP_MONTH, u"CAST(MONTH(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"CAST(DAYOFWEEK(%2) + 1 AS VARCHAR(10))"),
    DatepartFormula(DATENAME, DP_DAY, u"CAST(DAYOFMONTH(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_HOUR, u"CAST(HOUR(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_MINUTE, u"CAST(MINUTE(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_SECOND, u"CAST(CAST(SECOND(%2) AS INTEGER) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"TO_CHAR(%2, 'DDD')"),
    DatepartFormula(DATEPART, DP_YEAR, u"YEAR(%2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"EXTRACT(QUARTER FROM %2)"),
    DatepartFormula(DATEPART, DP_MONTH, u"MONTH(%2)"),
    DatepartFormula(DATEPART, DP_WEEK, u" (6 + EXTRACT(DOY FROM %2) + EXTRACT(DOW FROM DATE(YEAR(%2), 1, 1)))/7"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"DAYOFWEEK(%2) + 1"),
    DatepartFormula(DATEPART, DP_DAY, u"DAYOFMONTH(%2)"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"EXTRACT(DOY FROM %2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"HOUR(%2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"MINUTE(%2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"CAST(SECOND(%2) AS INTEGER)"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekForCustomStart),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK, nullptr).FromOperation(&WeekNameForCustomStart),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"CAST(CAST(%2 AS DATE) - ((7 + DAYOFWEEK(%2) + 1 - %3) MOD 7) * INTERVAL '1' DAY AS TIMESTAMP)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"FLOOR((( (( cast(%3 AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS TIMESTAMP) ) / 86400) - ((7 + "
        u"DAYOFWEEK(%3) + 1 - %4) MOD 7)) - ((( cast(%2 AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS TIMESTAMP) ) / "
        u"86400) - ((7 + DAYOFWEEK(%2) + 1 - %4) MOD 7) ) )/7)"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"CAST( FLOOR((( (( cast(%3 AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS TIMESTAMP) ) / 86400) - ((7 + "
        u"DAYOFWEEK(%3)) MOD 7)) - ((( cast(%2 AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS TIMESTAMP) ) / 86400) - "
        u"((7 + DAYOFWEEK(%2)) MOD 7) ) )/7) AS INTEGER)"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"CAST((CAST(%3 AS TIMESTAMP) - CAST(%2 AS TIMESTAMP)) YEAR(8) AS INT)"),
    DatepartFormula(DATEDIFF, DP_MONTH, u"CAST((CAST(%3 AS TIMESTAMP) - CAST(%2 AS TIMESTAMP)) MONTH(8) AS INT)"),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, kDaysOfTimestamps),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, kDaysOfTimestamps),
    DatepartFormula(DATEDIFF, DP_DAY, kDaysOfTimestamps),
    DatepartFormula(DATEDIFF, DP_HOUR, u"CAST((CAST(%3 AS TIMESTAMP) - CAST(%2 AS TIMESTAMP)) HOUR(8) AS INT)"),
    DatepartFormula(DATEDIFF, DP_MINUTE, u"CAST((CAST(%3 AS TIMESTAMP) - CAST(%2 AS TIMESTAMP)) MINUTE(8) AS INT)"),
    DatepartFormula(DATEDIFF, DP_SECOND, u"CAST((CAST(%3 AS TIMESTAMP) - CAST(%2 AS TIMESTAMP)) SECOND(9) AS INT)"),

    // Whole days: a real number of them taken away rounds up, added rounds down.
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t, u"(%1 - CAST(CEIL(%2) AS INTEGER) * INTERVAL '1' DAY)"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, t, r, kTimestampDaysApart),
    Function2(OPFN_MINUS, FC_OPERATOR, t, d, r, u"(%1 - CAST(%2 AS TIMESTAMP)) / 86400.00"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, t, r, u"(CAST(%1 AS TIMESTAMP) - %2) / 86400.00"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, d, r, u"(%1 - %2)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, u"(%1 - CAST(%2 AS INTEGER) * INTERVAL '1' DAY)"),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, u"(%1 + CAST(FLOOR(%2) AS INTEGER) * INTERVAL '1' DAY)"),
    Function2(OPFN_PLUS, FC_OPERATOR, t, t, t, kSum),
    Function2(OPFN_PLUS, FC_OPERATOR, d, d, d, kSum),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, u"(%1 + CAST(%2 AS INTEGER) * INTERVAL '1' DAY)"),
    Function1(u"DATEPART_YEAR_INTERNAL", FC_INTERNAL, d, i, u"YEAR(%1)"),
    Function1(u"DATEPART_QUARTER_INTERNAL", FC_INTERNAL, d, i, u"(MONTH(%1) - 1) / 3 + 1"),
    Function1(u"DATEPART_MONTH_INTERNAL", FC_INTERNAL, d, i, u"MONTH(%1)"),
    Function1(u"DATEPART_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, i, u"DAYOFMONTH(%1)"),
    Function1(u"DATEPART_DAYOFWEEK_INTERNAL", FC_INTERNAL, d, i, u"DAYOFWEEK(%1) + 1"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"HOUR(%1)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"MINUTE(%1)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"CAST(SECOND(%1) AS INTEGER)"),
    DatepartFunction2(u"DATEADD", i, t, t, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '1' %1)"),
    DatepartFormula(DATEADD, DP_YEAR, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '1' YEAR)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"TIMESTAMP(ADD_MONTHS(%3, %2*3), CAST( CAST(%3 AS TIMESTAMP) AS TIME))"),
    DatepartFormula(DATEADD, DP_MONTH, u"TIMESTAMP(ADD_MONTHS(%3, %2), CAST( CAST(%3 AS TIMESTAMP) AS TIME))"),
    DatepartFormula(DATEADD, DP_WEEK, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '7' DAY)"),
    DatepartFormula(DATEADD, DP_DAY, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '1' DAY)"),
    DatepartFormula(DATEADD, DP_HOUR, u"(%3 + CAST(%2 AS BIGINT) * INTERVAL '1' HOUR)"),
    DatepartFormula(DATEADD, DP_MINUTE, u"(%3 + CAST(%2 AS BIGINT) * INTERVAL '1' MINUTE)"),
    DatepartFormula(DATEADD, DP_SECOND, u"(%3 + CAST(%2 AS BIGINT) * INTERVAL '1' SECOND)"),
    Function2(u"DATEDIFF_YEAR_INTERNAL", FC_INTERNAL, d, d, i, u"YEAR(%2) - YEAR(%1)"),
    Function2(u"DATEDIFF_QUARTER_INTERNAL", FC_INTERNAL, d, d, i,
        u"((YEAR(%2) * 4 + (((MONTH(%2) - 1) / 3) + 1)) - (YEAR(%1) * 4 + (((MONTH(%1) - 1) / 3) + 1)))"),
    Function2(
        u"DATEDIFF_MONTH_INTERNAL", FC_INTERNAL, d, d, i, u"YEAR(%2) * 12 + MONTH(%2) - (YEAR(%1) * 12 + MONTH(%1))"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i, u"CAST(%2 - %1 AS INTEGER)"),
    Function2(u"DATEDIFF_HOUR_INTERNAL", FC_INTERNAL, t, t, i,
        u"(CAST(CAST(%2 AS TIMESTAMP) - CAST(%1 AS TIMESTAMP) AS BIGINT)) / 3600"),
    Function2(u"DATEDIFF_MINUTE_INTERNAL", FC_INTERNAL, t, t, i,
        u"(CAST(CAST(%2 AS TIMESTAMP) - CAST(%1 AS TIMESTAMP) AS BIGINT)) / 60"),
    Function2(u"DATEDIFF_SECOND_INTERNAL", FC_INTERNAL, t, t, i,
        u"(CAST(CAST(%2 AS TIMESTAMP) - CAST(%1 AS TIMESTAMP) AS BIGINT))"),
    DatepartFormula(DATETRUNC, DP_YEAR, u"CAST(DATE(EXTRACT(YEAR FROM %2), 1, 1) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"CAST(DATE(EXTRACT(YEAR FROM  %2), EXTRACT(QUARTER FROM  %2) * 3 - 2, 1) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"CAST(DATE(EXTRACT(YEAR FROM %2), EXTRACT(MONTH FROM %2),1) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_WEEK,
        u"(CAST(CAST(%2 AS DATE) - ((DAYOFWEEK(%2) + 1)) * INTERVAL '1' DAY AS TIMESTAMP) + INTERVAL '1' DAY)"),
    DatepartFormula(DATETRUNC, DP_DAY, kMidnight),
    DatepartFormula(DATETRUNC, DP_DAYOFYEAR, kMidnight),
    DatepartFormula(DATETRUNC, DP_HOUR, u"TIMESTAMP(CAST (%2 AS DATE), TIME (EXTRACT (HOUR FROM %2),0,0))"),
    DatepartFormula(
        DATETRUNC, DP_MINUTE, u"TIMESTAMP(CAST (%2 AS DATE), TIME (EXTRACT(HOUR FROM %2), EXTRACT(MINUTE FROM %2),0))"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"%2"),
    Real2(u"HEXBINX", FC_NUMBER, kHexbinX),
    Real2(u"HEXBINY", FC_NUMBER, kHexbinY),
    Real2(u"MAX", FC_NUMBER, kGreatest),
    Int2(u"MAX", FC_NUMBER, kGreatest),
    Function2(u"MAX", FC_STRING, s, s, s, kGreatest),
    Real2(u"MIN", FC_NUMBER, kLeast),
    Int2(u"MIN", FC_NUMBER, kLeast),
    Function2(u"MIN", FC_STRING, s, s, s, kLeast),
    Function1(
        u"FLOAT", FC_TYPE_CONVERSION, t, r, u"CAST((%1 - TIMESTAMP'1900-01-01 00:00:00') AS FLOAT) / (24.0 * 60 * 60)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, d, r,
        u"CAST((CAST(%1 AS TIMESTAMP) - TIMESTAMP'1900-01-01 00:00:00') AS FLOAT) / (24.0 * 60 * 60)"),
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"LEFT (TRIM(%1), CHAR_LENGTH (%2)) = %2"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b, u"RIGHT (TRIM(%1), CHAR_LENGTH (%2)) = %2"),
    Function2(OPFN_DIVIDE, FC_OPERATOR, r, i, r).FromOperation(&RealByInteger),
    Function2(OPFN_DIVIDE, FC_OPERATOR, i, r, r).FromOperation(&ByReal),
    Function2(OPFN_DIVIDE, FC_OPERATOR, r, r, r).FromOperation(&ByReal),
    Function2(OPFN_MULTIPLY, FC_OPERATOR, r, r, r, kTimesRealFirst),
    Function2(OPFN_MULTIPLY, FC_OPERATOR, r, i, r, kTimesRealFirst),
    Function2(OPFN_MULTIPLY, FC_OPERATOR, i, r, r, u"(%1 * CAST(%2 AS FLOAT))"),
    Function3(u"MID", FC_STRING, s, r, r, s,
        u"CASE WHEN %3 >= 0 THEN SUBSTR(%1,cast(%2 AS INTEGER),cast(%3 AS INTEGER)) ELSE NULL END"),
    Function2(u"MID", FC_STRING, s, r, s, u"SUBSTR(%1,cast(%2 AS INTEGER))"),
    Function3(u"MID", FC_STRING, s, i, i, s, u"CASE WHEN %3 >= 0 THEN SUBSTR(%1,%2,%3) ELSE NULL END"),
    Function2(u"MID", FC_STRING, s, i, s, u"SUBSTR(%1,%2)"),
    Object(&MakeSplit).WithFlag(false),
};

} // namespace KognitioRows

// Returns a reference to a static object, so callers need not copy or free it. The rows hold no
// dialect: those built by an operation receive one as a parameter, which lets a single table serve
// without being tied to an instance.
const FunctionTable::Table &KognitioFunctionTable()
{
    // Built on the first call; C++ guarantees that concurrent first calls initialise a local
    // static once.
    static const FunctionTable::Table table = FunctionTable::MakeTable("Kognitio", KognitioRows::kKognitioRows);
    return table;
}
