// The rows of the VectorWise dialects' function tables, in the order they are registered. A value
// outside a function's domain becomes NULL through a CASE rather than a server error.
#include "connectors/vectorwise/VectorWiseFunctionTable.h"

namespace VectorWiseRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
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
using Expression::DP_WEEKDAY;
using Expression::DP_YEAR;

// A negative base has no real power for a fractional exponent, and FLOOR(%2) <> %2 detects the
// fraction. For -8 and 0.5 the floor is 0, which differs from 0.5, so the result is NULL; for -8
// and 2 it is equal and POWER gives 64. Rows with an integer exponent use POWER directly, as their
// exponent never has a fraction.
constexpr const char16_t *kPower = u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POWER(%1,%2) END)";
// Last argument of the STDEV and VAR rows. It agrees with the sample statistics of a single value,
// which would divide by n - 1 = 0 and so have no result. The cast gives the NULL a numeric type.
constexpr const char16_t *kNullDouble = u"CAST(NULL AS DOUBLE PRECISION)";
// Counterpart for the population statistics STDEVP and VARP, which divide by n: a single value has
// no spread, so 5 gives 0.0, while a NULL input stays NULL. Using kNullDouble there would lose
// that zero.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE PRECISION) ELSE 0.0 END)";
// Shared by the five IFNULL rows, one for each type, where both arguments and the result have the
// same type. The ZN rows spell out their own form with a constant zero.
constexpr const char16_t *kIfNull = u"IFNULL(%1, %2)";

// Placeholders count from the first argument, but in the date part formulas the date is %2. Real
// modulo works on magnitudes and restores the sign: for -7 and 3, the floor of 2.33 is 2, and -7 -
// (-6) gives -1. FIND with a start searches the tail and shifts the hit back: 'an' in 'banana'
// from 3 is at 2 in 'nana', and 2 + 3 - 1 = 4. Its zero test must come before that shift, or a
// miss would yield 2. The internal quarter relies on integer division: month 5 gives 4 / 3 + 1 =
// 2.
constexpr Row kVectorWiseRows[] = {
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, i, r, u"POWER(%1,%2)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"MOD(%1,%2)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 - ( FLOOR ( SIGN(%1) * (%1/%2) ) * %2 * SIGN(%1) ) END)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"CONCAT(%1,%2)"),

    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Int2(u"MOD", FC_NUMBER),
    Real0(u"PI", FC_NUMBER, u"PI()"),
    Function2(u"POWER", FC_NUMBER, r, i, r),
    Real2(u"ROUND", FC_NUMBER),
    Function2(u"ROUND", FC_NUMBER, r, i, r),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Real2(u"POWER", FC_NUMBER, kPower),
    Real1(u"ROUND", FC_NUMBER, u"ROUND(%1,0)"),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN COS(%1)/SIN(%1) ELSE NULL END)"),
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LN(%1) ELSE NULL END)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LN(%1)/LN(10) ELSE NULL END)"),
    Real2(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LN(%1)/LN(%2) ELSE NULL END)"),
    Real1(u"SQUARE", FC_NUMBER, u"POWER(%1,2)"),

    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV_SAMP(%1)", kNullDouble),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VAR_SAMP(%1)", kNullDouble),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VAR_POP(%1)", kZeroUnlessNull),

    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"CHAR", FC_STRING, r, s, u"(CASE WHEN (%1 >= 0) THEN CHR(CAST(TRUNC(%1,0) AS INTEGER)) ELSE NULL END)"),
    Function1(u"SPACE", FC_STRING, i, s, u"(CASE WHEN %1 >= 0 THEN LPAD('',%1) ELSE NULL END)"),
    Function1(
        u"SPACE", FC_STRING, r, s, u"(CASE WHEN %1 >= 0 THEN LPAD('',CAST(TRUNC(%1,0) AS INTEGER)) ELSE NULL END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"POSITION(%2 IN %1)"),
    // The break before END is a tab.
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"(CASE\n\tWHEN %3 > CHARACTER_LENGTH(%1) THEN 0\n\tWHEN %3 IS NULL OR %1 IS NULL OR %2 IS NULL THEN "
        u"NULL\n\tWHEN 0 = POSITION(%2 IN SUBSTRING(%1, %3, CHARACTER_LENGTH(%1) - %3 + 1)) THEN 0\n\tELSE "
        u"POSITION(%2 IN SUBSTRING(%1, %3, CHARACTER_LENGTH(%1) - %3 + 1)) + %3 - 1\tEND)"),
    // The blank before the line feed after "WHEN %3 <= 0 …" belongs to the template.
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"(CASE\n\tWHEN %3 > CHARACTER_LENGTH(%1) THEN 0\n\tWHEN %3 IS NULL OR %1 IS NULL OR %2 IS NULL THEN "
        u"NULL\n\tWHEN 0 = POSITION(%2 IN %1) THEN 0\n\tWHEN %3 <= 0 THEN POSITION(%2 IN %1) \n\tELSE POSITION(%2 "
        u"IN SUBSTRING(%1, CAST(%3 AS INTEGER), CHARACTER_LENGTH(%1))) + CAST(%3 AS INTEGER) - 1\n\tEND)"),

    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"CAST(TRUNC(%1,0) AS BIGINT)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"CAST(TRUNC(CAST(%1 AS FLOAT8),0) AS BIGINT)"),

    Function2(u"IFNULL", FC_LOGICAL, i, i, i, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kIfNull),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, i, i, u"IFNULL(%1, 0)"),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, r, r, u"IFNULL(%1, 0.0)"),

    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, u"POWER(%1,%2)"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
    Function1(u"DATEPART_YEAR_INTERNAL", FC_INTERNAL, d, i, u"YEAR(%1)"),
    Function1(u"DATEPART_QUARTER_INTERNAL", FC_INTERNAL, d, i, u"(MONTH(%1) - 1) / 3 + 1"),
    Function1(u"DATEPART_MONTH_INTERNAL", FC_INTERNAL, d, i, u"MONTH(%1)"),
    Function1(u"DATEPART_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, i, u"DAY(%1)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"HOUR(%1)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"MINUTE(%1)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"SECOND(%1)"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i,
        u"INT(TRUNC(DAY(CAST(%2 AS ANSIDATE) - CAST(%1 AS ANSIDATE)),0))"),
    // A datetime first and a date second.
    Function2(u"DATEDIFF_HOUR_INTERNAL", FC_INTERNAL, t, d, i, u"HOUR(CAST(%2 AS TIMESTAMP) - CAST(%1 AS TIMESTAMP))"),
    Function2(
        u"DATEDIFF_MINUTE_INTERNAL", FC_INTERNAL, t, d, i, u"MINUTE(CAST(%2 AS TIMESTAMP) - CAST(%1 AS TIMESTAMP))"),
    Function2(
        u"DATEDIFF_SECOND_INTERNAL", FC_INTERNAL, t, d, i, u"SECOND(CAST(%2 AS TIMESTAMP) - CAST(%1 AS TIMESTAMP))"),

    Function0(u"TODAY", FC_DATE, d, u"CAST('today' AS ANSIDATE)"),
    Function0(u"NOW", FC_DATE, t, u"CAST('now' AS TIMESTAMP)"),
    DatepartFunction1(u"DATEPART", t, i, u""),
    DatepartFunction1(u"DATENAME", t, s, u""),
    DatepartFunction2(u"DATEADD", i, t, t, u""),
    DatepartFunction2(u"DATEDIFF", t, t, i, u""),
    DatepartFunction1(u"DATETRUNC", t, t, u""),

    DatepartFormula(DATENAME, DP_YEAR, u"CAST(YEAR(%2) AS VARCHAR(5))"),
    DatepartFormula(DATENAME, DP_QUARTER, u"CAST(QUARTER(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_MONTH, u"CAST(MONTH(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_DAY, u"CAST(DAY(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_HOUR, u"CAST(HOUR(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_MINUTE, u"CAST(MINUTE(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_SECOND, u"CAST(SECOND(%2) AS VARCHAR(3))"),
    DatepartFormula(DATEPART, DP_YEAR, u"YEAR(%2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"QUARTER(%2)"),
    DatepartFormula(DATEPART, DP_MONTH, u"MONTH(%2)"),
    DatepartFormula(DATEPART, DP_DAY, u"DAY(%2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"HOUR(%2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"MINUTE(%2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"SECOND(%2)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"CAST(CAST(%2 AS ANSIDATE) AS TIMESTAMP)"),
};

// Laid over the first table, where DP_DAY is the only DATETRUNC formula; the DP_DAY row here
// covers the same part with DATE_TRUNC in place of the double cast. Day of year and weekday both
// denote a single day, so they truncate to the day as well. For 17 May, 14:35:20, the quarter row
// gives 1 April at midnight, the hour row 14:00:00 and the minute row 14:35:00. There is no row
// for the week, so that part keeps whatever the tables beneath provide.
constexpr Row kVectorWise20Rows[] = {
    DatepartFormula(DATETRUNC, DP_YEAR, u"DATE_TRUNC('YEAR', %2)"),
    DatepartFormula(DATETRUNC, DP_QUARTER, u"DATE_TRUNC('QUARTER', %2)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"DATE_TRUNC('MONTH', %2)"),
    DatepartFormula(DATETRUNC, DP_DAYOFYEAR, u"DATE_TRUNC('DAY', %2)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"DATE_TRUNC('DAY', %2)"),
    DatepartFormula(DATETRUNC, DP_WEEKDAY, u"DATE_TRUNC('DAY', %2)"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"DATE_TRUNC('HOUR', %2)"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"DATE_TRUNC('MINUTE', %2)"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"DATE_TRUNC('SECOND', %2)"),
};

// Constants at namespace scope, so the references handed out by the two accessors below stay valid
// for the whole run of the program.
constexpr Table kVectorWiseTable = MakeTable("VectorWise", kVectorWiseRows);
constexpr Table kVectorWise20Table = MakeTable("VectorWise20", kVectorWise20Rows);

} // namespace VectorWiseRows

// Added over the family's functions by VectorWiseDialect. The 2.0 dialect derives from it, so a
// changed row here also reaches 2.0 servers unless a 2.0 row covers the same function and part.
const FunctionTable::Table &VectorWiseFunctionTable()
{
    return VectorWiseRows::kVectorWiseTable;
}

// Holds only the differences and is no full table: it has to be added after the first one, as the
// VectorWise20Dialect constructor does. Used alone it would offer nothing but date truncation.
const FunctionTable::Table &VectorWise20FunctionTable()
{
    return VectorWiseRows::kVectorWise20Table;
}
