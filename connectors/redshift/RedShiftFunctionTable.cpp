// The rows of the RedShift dialect's function table, in the order they are registered.
#include "connectors/redshift/RedShiftFunctionTable.h"

#include "platform/cordata/DialectFunctions.h"

namespace RedShiftRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATEDIFF;
using Expression::DATENAME;
using Expression::DATEPART;
using Expression::DATETRUNC;
using Expression::DP_DAYOFYEAR;
using Expression::DP_WEEK;
using Expression::DP_WEEKDAY;

// SPLIT_PART counts tokens from the start only.
Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    // In SPLIT_PART the first argument is the text, the second the delimiter and the third the
    // token's number, counted from 1. The function object needs the dialect, which a constant row
    // cannot hold, so the table stores the address of this maker instead and the object is made
    // when a dialect is at hand.
    return std::make_shared<NativeSplitFunction>(dialect, TString(u"SPLIT_PART(%1, %2, %3)"), TString());
}

// Whole days between the two dates, for the weekday and the day of year alike.
constexpr const char16_t *kDaysBetween =
    u"CAST( FLOOR(EXTRACT(EPOCH FROM CAST(%3 AS TIMESTAMP WITHOUT TIME ZONE)) / 86400) - FLOOR(EXTRACT(EPOCH FROM "
    u"CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) / 86400) AS BIGINT)";

// In an ordinary row %1 is the first argument. In a date-part row %1 is the keyword from
// FormatDatepart and the arguments start at %2; the custom week-start formulas take the start day
// after the last argument, as %3 or, for DATEDIFF, %4. An argument may appear several times in a
// template, so its text is repeated in the statement. Guards turn input outside a function's
// domain into NULL: division by 0, SQRT of a negative, LN of 0, and LOG to base 1, whose divisor
// would be 0. The existing order matters for the date parts: a formula follows the function it
// refines.
constexpr Row kRows[] = {
    // Operators.
    Function2(Expression::OPFN_LOGICAL_OR, FC_OPERATOR, b, b, b, u"(%1 OR %2)"),
    Function2(Expression::OPFN_LOGICAL_AND, FC_OPERATOR, b, b, b, u"(%1 AND %2)"),
    Function1(Expression::OPFN_LOGICAL_NOT, FC_OPERATOR, b, b, u"(NOT %1)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, b, b, b, u"(%1 AND %2 OR NOT %1 AND NOT %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, b, b, b, u"(%1 AND NOT %2 OR NOT %1 AND %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, r, r, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, s, s, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, t, t, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, r, r, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, s, s, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, t, t, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, r, r, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, s, s, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, t, t, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, r, r, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, s, s, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, t, t, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, r, r, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, s, s, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, t, t, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, r, r, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, s, s, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, t, t, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, r, r, r, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, i, i, i, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, r, t,
        u"DATEADD(SECOND,CAST((%2 * (60 * 60 * 24)) AS INTEGER),CAST(%1 AS DATETIME))"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, d, i, d, u"DATEADD(DAY,%2,CAST(%1 AS DATE))"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, r, r, r, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, i, i, i, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, r, t,
        u"DATEADD(SECONDS,-CAST((%2 * (60 * 60 * 24)) AS INTEGER),CAST(%1 AS DATETIME))"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, d, i, d, u"DATEADD(DAY,-%2,CAST(%1 AS DATE))"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, t, r,
        u"(DATEDIFF(SECONDS,CAST(%2 AS DATETIME),CAST(%1 AS DATETIME)) / (60.0 * 60 * 24))"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, r, r, r, u"(%1 * %2)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, i, i, i, u"(%1 * %2)"),
    Function2(Expression::OPFN_DIVIDE, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE CAST(%1 AS DOUBLE PRECISION) / %2 END)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"(%1 % %2)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 - ( FLOOR ( SIGN (%1)  * (%1/%2) ) * %2 * SIGN( %1 )) END)"),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POW(%1,%2) END)"),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, r, r, u"(-%1)"),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, i, i, u"(-%1)"),

    // Numbers: the plain rows, then the rest.
    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"CEILING", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"DEGREES", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Real0(u"PI", FC_NUMBER),
    Real1(u"RADIANS", FC_NUMBER),
    Real1(u"ROUND", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Function1(u"COT", FC_NUMBER, r, r, u"(CASE WHEN %1 <> 0 THEN COT(%1) ELSE NULL END)"),
    Function1(u"LN", FC_NUMBER, r, r, u"(CASE WHEN %1 > 0 THEN LN(CAST(%1 AS DOUBLE PRECISION)) ELSE NULL END)"),
    Function1(u"LOG", FC_NUMBER, r, r, u"(CASE WHEN %1 > 0 THEN LOG(CAST(%1 AS DOUBLE PRECISION)) ELSE NULL END)"),
    Function2(u"LOG", FC_NUMBER, r, r, r,
        u"(CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(CAST(%1 AS DOUBLE PRECISION))/LOG(CAST(%2 AS DOUBLE PRECISION)) ELSE NULL END)"),
    Function2(u"MAX", FC_NUMBER, r, r, r,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %1\n\tELSE %2 END)"),
    Function2(u"MAX", FC_NUMBER, i, i, i,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %1\n\tELSE %2 END)"),
    Function2(u"MIN", FC_NUMBER, r, r, r,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %1\n\tELSE %2 END)"),
    Function2(u"MIN", FC_NUMBER, i, i, i,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %1\n\tELSE %2 END)"),
    Function2(u"POWER", FC_NUMBER, r, r, r, u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POW(%1,%2) END)"),
    Function2(u"ROUND", FC_NUMBER, r, r, r, u"ROUND(CAST(%1 AS DOUBLE PRECISION),CAST(%2 AS INTEGER))"),
    Function1(u"SQUARE", FC_NUMBER, r, r, u"(%1^2)"),
    Function1(u"SQUARE", FC_NUMBER, i, i, u"(%1^2)"),
    Function1(u"SQRT", FC_NUMBER, r, r, u"(CASE WHEN %1 < 0 THEN NULL ELSE SQRT(%1) END)"),

    // Conversions.
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d),
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE\n\tWHEN %1 THEN '1'\n\tWHEN NOT %1 THEN '0'\n\tELSE NULL END)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"CAST(%1 AS TEXT)"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"CAST(%1 AS TEXT)"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"TO_CHAR(%1, 'Mon FMDD YYYY FMHH:MIAM')"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"CAST(%1 AS TIMESTAMP WITHOUT TIME ZONE)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"CAST(%1 AS TIMESTAMP WITHOUT TIME ZONE)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t,
        u"(CAST('1900-01-01 00:00:00' AS TIMESTAMP WITHOUT TIME ZONE) + %1 * INTERVAL '1 DAY')"),
    Function1(
        u"DATE", FC_TYPE_CONVERSION, r, d, u"date_trunc('day', CAST('1900-01-01' AS DATE) + %1 * INTERVAL '1 DAY')"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"CAST(%1 AS DATE)"),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, u"(CASE\n\tWHEN %1 THEN 1\n\tWHEN NOT %1 THEN 0\n\tELSE NULL END)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"CAST(TRUNC(CAST(%1 AS DOUBLE PRECISION)) AS BIGINT)"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"FLOOR((EXTRACT(EPOCH FROM %1) / ( 60 * 60 * 24)) + (365 * 70 + 17))"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"CAST(TRUNC(%1) AS BIGINT)"),
    Function1(
        u"FLOAT", FC_TYPE_CONVERSION, b, r, u"(CASE\n\tWHEN %1 THEN 1.0\n\tWHEN NOT %1 THEN 0.0\n\tELSE NULL END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r, u"CAST(%1 AS DOUBLE PRECISION)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, r, r, u"CAST(%1 AS DOUBLE PRECISION)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, u"((EXTRACT(EPOCH FROM %1) / ( 60 * 60 * 24)) + (365 * 70 + 17))"),

    // Logic.
    Function1(u"ISNULL", FC_LOGICAL, b, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, r, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, s, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, t, b, u"(%1 IS NULL)"),
    Function1(u"ISDATE", FC_DATE | FC_LOGICAL, s, b, u"(CAST(%1 AS TIMESTAMP) IS NOT NULL)"),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, u"COALESCE(%1, %2)"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, i, i, u"COALESCE(%1, 0)"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, u"COALESCE(%1, 0)"),

    // Strings.
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function2(u"MAX", FC_STRING, s, s, s,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %1\n\tELSE %2 END)"),
    Function2(u"MIN", FC_STRING, s, s, s,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %1\n\tELSE %2 END)"),
    Function1(u"CHAR", FC_STRING, r, s,
        u"(CASE WHEN (%1 >= 0) AND (%1 < 256) THEN CHR(CAST(FLOOR(%1) AS INTEGER)) ELSE NULL END)"),
    Function2(u"LEFT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 0 THEN SUBSTRING(%1, 1, CAST(FLOOR(%2) AS INTEGER)) ELSE NULL END)"),
    Function2(u"RIGHT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 0 THEN SUBSTRING(%1, (LENGTH(%1) - CAST(FLOOR(%2) AS INTEGER) + 1) ) ELSE NULL END)"),
    Function3(u"MID", FC_STRING, s, r, r, s,
        u"(CASE WHEN %2 IS NULL THEN NULL ELSE SUBSTRING(%1, INT4LARGER(1,CAST(FLOOR(%2) AS INTEGER)), INT4LARGER(0,CAST(FLOOR(%3) AS INTEGER))) END)"),
    Function2(u"MID", FC_STRING, s, r, s,
        u"(CASE WHEN %2 IS NULL THEN NULL ELSE SUBSTRING(%1, INT4LARGER(1,CAST(FLOOR(%2) AS INTEGER))) END)"),
    Function1(
        u"SPACE", FC_STRING, r, s, u"(CASE WHEN %1 >= 0 THEN REPEAT(' ', CAST(FLOOR(%1) AS INTEGER)) ELSE NULL END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"STRPOS(%1,CAST(%2 AS TEXT))"),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"(CASE\n\tWHEN %3 IS NULL THEN NULL\n\tWHEN 0 = STRPOS(SUBSTRING(%1,INT4LARGER(1,CAST(FLOOR(%3) AS INTEGER))),CAST(%2 AS TEXT)) THEN 0\n\tELSE (STRPOS(SUBSTRING(%1,INT4LARGER(1,CAST(FLOOR(%3)AS INTEGER))),CAST(%2 AS TEXT)) + INT4LARGER(1,CAST(FLOOR(%3) AS INTEGER)) - 1)\tEND)"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s, u"REPLACE(%1, %2, %3)"),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"LTRIM", FC_STRING, s, s, u"LTRIM(%1, ' ')"),
    Function1(u"RTRIM", FC_STRING, s, s, u"RTRIM(%1, ' ')"),
    Function1(u"TRIM", FC_STRING, s, s, u"LTRIM(RTRIM(%1, ' '), ' ')"),
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"(SUBSTRING(%1, 1, LENGTH(%2)) = %2)"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b,
        u"(SUBSTRING(RTRIM(%1, ' '), (CASE WHEN (LENGTH(RTRIM(%1, ' ')) - LENGTH(%2)) < 0 THEN 1 ELSE LENGTH(RTRIM(%1, ' ')) - LENGTH(%2) + 1 END), LENGTH(%2)) = %2)"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(STRPOS(%1,%2) > 0)"),

    // IIF, then SPLIT.
    Function3(u"IIF", FC_LOGICAL, b, r, r, r,
        u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END) AS DOUBLE PRECISION)"),
    Function3(
        u"IIF", FC_LOGICAL, b, i, i, i, u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END) AS INTEGER)"),
    Function3(
        u"IIF", FC_LOGICAL, b, s, s, s, u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END) AS TEXT)"),
    Function3(u"IIF", FC_LOGICAL, b, t, t, t,
        u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END) AS TIMESTAMP WITHOUT TIME ZONE)"),
    Function3(
        u"IIF", FC_LOGICAL, b, d, d, d, u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END) AS DATE)"),
    Function3(u"IIF", FC_LOGICAL, b, b, b, b, u"((%1 AND %2) OR ((NOT %1) AND %3))"),
    Function4(u"IIF", FC_LOGICAL, b, r, r, r, r,
        u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END) AS DOUBLE PRECISION)"),
    Function4(
        u"IIF", FC_LOGICAL, b, i, i, i, i, u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END) AS INTEGER)"),
    Function4(
        u"IIF", FC_LOGICAL, b, s, s, s, s, u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END) AS TEXT)"),
    Function4(u"IIF", FC_LOGICAL, b, t, t, t, t,
        u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END) AS TIMESTAMP WITHOUT TIME ZONE)"),
    Function4(
        u"IIF", FC_LOGICAL, b, d, d, d, d, u"CAST((CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END) AS DATE)"),
    Object(&MakeSplit),

    // Dates: each date-part function before its formulas.
    DatepartFunction1(u"DATENAME", t, s, u"TO_CHAR(%2, '%1')"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + EXTRACT(DOY FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) - 1 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)))) / 7) AS TEXT)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + EXTRACT(DOY FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) - 1 + MOD(7 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE))) - %3, 7)) / 7) AS TEXT)"),
    DatepartFunction1(u"DATEPART", t, i, u"CAST(EXTRACT(%1 FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) AS INTEGER)"),
    DatepartFormula(
        DATEPART, DP_WEEKDAY, u"(1 + CAST(EXTRACT(%1 FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) AS INTEGER))"),
    DatepartFormula(DATEPART, DP_WEEK,
        u"FLOOR((7 + EXTRACT(DOY FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) - 1 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)))) / 7)"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK,
        u"FLOOR((7 + EXTRACT(DOY FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) - 1 + MOD(7 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE))) - %3, 7)) / 7)"),
    Function1(u"YEAR", FC_DATE, t, i, u"CAST(EXTRACT(YEAR FROM CAST(%1 AS TIMESTAMP WITHOUT TIME ZONE)) AS INTEGER)"),
    Function1(u"MONTH", FC_DATE, t, i, u"CAST(EXTRACT(MONTH FROM CAST(%1 AS TIMESTAMP WITHOUT TIME ZONE)) AS INTEGER)"),
    Function1(u"DAY", FC_DATE, t, i, u"CAST(EXTRACT(DAY FROM CAST(%1 AS TIMESTAMP WITHOUT TIME ZONE)) AS INTEGER)"),
    DatepartFunction2(u"DATEADD", i, t, t, u"DATEADD(%1,%2,CAST(%3 AS TIMESTAMP WITHOUT TIME ZONE))"),
    DatepartFunction2(u"DATEDIFF", t, t, i,
        u"DATEDIFF(%1,CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE),CAST(%3 AS TIMESTAMP WITHOUT TIME ZONE))")
        .WithFlag(true),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, kDaysBetween),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, kDaysBetween),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"CAST( FLOOR(( (FLOOR(EXTRACT(EPOCH FROM CAST(%3 AS TIMESTAMP WITHOUT TIME ZONE)) / 86400) - EXTRACT(DOW FROM CAST(%3 AS TIMESTAMP WITHOUT TIME ZONE)) ) - (FLOOR(EXTRACT(EPOCH FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) / 86400)- EXTRACT(DOW FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) ) ) / 7) AS BIGINT)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"CAST( FLOOR(( (FLOOR(EXTRACT(EPOCH FROM CAST(%3 AS TIMESTAMP WITHOUT TIME ZONE)) / 86400) - ( MOD( CAST(7 + EXTRACT(DOW FROM CAST(%3 AS TIMESTAMP WITHOUT TIME ZONE)) - %4 AS BIGINT) , 7)) ) - (FLOOR(EXTRACT(EPOCH FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) / 86400) - ( MOD( CAST(7 + EXTRACT(DOW FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) - %4 AS BIGINT) , 7)) ) ) / 7) AS BIGINT)"),
    DatepartFunction1(u"DATETRUNC", t, t, u"DATE_TRUNC( '%1', CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE) )"),
    DatepartFormula(DATETRUNC, DP_WEEK,
        u"(DATE_TRUNC( 'day', CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE) ) + (-EXTRACT(DOW FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) * INTERVAL '1 DAY'))"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"(DATE_TRUNC( 'day', CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE) ) + (-(CAST(7 + EXTRACT(DOW FROM CAST(%2 AS TIMESTAMP WITHOUT TIME ZONE)) - %3 AS BIGINT) % 7) * INTERVAL '1 DAY'))"),
    Function2(u"MAX", FC_DATE, t, t, t,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %1\n\tELSE %2 END)"),
    Function2(u"MAX", FC_DATE, d, d, d,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %1\n\tELSE %2 END)"),
    Function2(u"MIN", FC_DATE, t, t, t,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %1\n\tELSE %2 END)"),
    Function2(u"MIN", FC_DATE, d, d, d,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %1\n\tELSE %2 END)"),
    Function0(u"TODAY", FC_DATE, d, u"CURRENT_DATE"),
    Function0(u"NOW", FC_DATE, t, u"SYSDATE"),

    // Aggregates, each with its value over one row; the internal bin number.
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(%1)", u"%1"),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(%1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"MIN", FC_AGGREGATE, r, r, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, i, i, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, s, s, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, t, t, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, d, d, u"MIN(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, r, r, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, i, i, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, s, s, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, t, t, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, d, d, u"MAX(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(CAST(%1 AS DOUBLE PRECISION))", u"%1"),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN (STDDEV(%1) * SQRT(COUNT(%1) - 1) / SQRT(COUNT(%1)) ) ELSE NULL END)",
        u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VARIANCE(%1)", u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN POW(STDDEV(%1) * SQRT(COUNT(%1) - 1) / SQRT(COUNT(%1)), 2) ELSE NULL END)",
        u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, u"COUNT(DISTINCT %1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"COUNT(DISTINCT %1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"COUNT(DISTINCT %1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"COUNT(DISTINCT %1)", u"(case when %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"MIN", FC_AGGREGATE, b, b, u"BOOL_AND(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, b, b, u"BOOL_OR(%1)", u"%1"),
    Agg(u"COLLECT", FC_AGGREGATE, g, g, u"(collect %1)", u"%1"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
};

// Plain numbers with no link the compiler could check to the aggregate rows of kRows, so a change
// to the aggregates has to be considered in both places. No number occurs twice; 10 to 13, 25, 34
// to 38 and 40 are absent from the range up to 41.
constexpr int kAggs[] = {
    8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28, 30, 29, 31, 32, 33};

} // namespace RedShiftRows

// Week numbers in these rows count from the week holding January 1. With that day a Wednesday (DOW
// 3), January 4 gives FLOOR((7 + 4 - 1 + 3) / 7) = 1 and Sunday, January 5 gives FLOOR(14 / 7) =
// 2. With a custom start, MOD(7 + DOW - start, 7) is the distance back to the start day; the added
// 7 keeps the dividend from going negative: for start 1, a Sunday gives MOD(6, 7) = 6. DATETRUNC
// steps back by the same distance, and DATEDIFF subtracts it from both dates before dividing the
// days by 7.
const FunctionTable::Table &RedShiftFunctionTable()
{
    // Built on the first call and kept until the process ends; the language makes that first call
    // safe across threads. The rows are constexpr, hence ready before any dynamic initialiser, so
    // a dialect may be built that early. Conversions between dates and numbers in them share one
    // origin, 1900-01-01: 365 * 70 + 17 = 25567 is the number of days from there to 1970-01-01,
    // with 17 leap days, so 1970-01-02 becomes 25568, and DATETIME of a number adds its days to
    // 1900-01-01. Changing the origin on one side would break the round trip.
    static const FunctionTable::Table table = FunctionTable::MakeTable("RedShift", RedShiftRows::kRows);
    // NULL needs care in the rows handed out. MAX and MIN of two values test for it first:
    // otherwise MAX(NULL, 5) would fail the comparison and fall to ELSE, giving 5. IIF with three
    // arguments tests the condition and its negation, so an unknown condition gives NULL, and with
    // four arguments it gives the fourth. FIND from a position searches a substring and shifts the
    // hit back: "a" in "banana" from 3 is found at 2 of "nana", so 2 + 3 - 1 = 4; a miss has its
    // own branch, or the shift would turn 0 into a position.
    return table;
}

// Among the aggregates in kRows, the population forms are derived from the sample deviation:
// STDEVP multiplies STDDEV by SQRT(n - 1) / SQRT(n), and VARP squares that. For 2 and 4 the sample
// deviation is SQRT(2), times 1 / SQRT(2) gives 1. A count of one is answered with 0.0 beforehand,
// as the sample deviation is undefined there, and a count of zero gives NULL. The last template of
// an aggregate row is its value over a single row, so it has to agree with the first: COUNT
// becomes 0 for NULL and 1 otherwise, while STDEV becomes NULL.
const std::vector<int> &RedShiftSupportedAggs()
{
    // The whole array is copied in its order, so a number added to kAggs needs no count adjusted
    // here. Like the table above, the vector is made once and lives until the process ends, which
    // keeps the returned reference valid for a dialect built at any time.
    static const std::vector<int> aggs(std::begin(RedShiftRows::kAggs), std::end(RedShiftRows::kAggs));
    return aggs;
}
