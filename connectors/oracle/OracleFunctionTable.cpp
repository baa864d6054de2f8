// The rows of the Oracle dialects' function tables, in the order they are registered.
#include "connectors/oracle/OracleFunctionTable.h"

#include "platform/cordata/DialectFunctions.h"

namespace OracleRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATEADD;
using Expression::DATEDIFF;
using Expression::DATENAME;
using Expression::DATEPART;
using Expression::DATETRUNC;
using Expression::DP_HOUR;
using Expression::DP_MINUTE;
using Expression::DP_MONTH;
using Expression::DP_QUARTER;
using Expression::DP_SECOND;
using Expression::DP_WEEK;
using Expression::DP_WEEKDAY;
using Expression::DP_YEAR;

// SPLIT through the dialect's FIND, MID, LEFT and LEN rows, from the start only; an empty piece is
// NULL, as Oracle reads an empty text.
Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    // SPLIT is an object and not a formula row because its SQL is composed from other rows of the
    // given dialect. A change to the text or the argument types of FIND, MID, LEFT or LEN in kRows
    // therefore changes SPLIT as well. The pointer keeps its concrete type here so that the setter
    // below can still be called; the caller receives it as a plain FunctionRef.
    auto split = std::make_shared<RecursiveSplitFunction>(dialect, TString());
    // Oracle stores a zero-length string as NULL, and a comparison with '' is never true there.
    // Splitting 'a,,c' at the comma leaves nothing between the two commas, so the second piece has
    // to be treated as NULL and not as a text of length 0. The flag is set before the function is
    // handed out, so no caller sees it without this setting.
    split->SetUseNullForEmptyResult(true);
    return split;
}

// Extracts the group numbered by the third argument. REGEXP_SUBSTR first cuts out the whole match,
// then REGEXP_REPLACE runs the same pattern over that match and puts the group's backreference in
// its place. With 'ab-12', the pattern '([a-z]+)-([0-9]+)' and 2, the inner call gives 'ab-12',
// the replacement text is \2 and the result is '12'. Only k10Rows registers it, since Oracle has
// these regular expression functions from 10g on.
Expression::FunctionRef MakeRegexpExtractNth(const BaseDialect &dialect)
{
    // The first template takes the group number from %3, the second has no %3 and yields the whole
    // match. The cut to the match must come first: REGEXP_REPLACE on the full text would keep
    // everything around the match, so 'x ab-12 y' would give 'x 12 y'. Without a match
    // REGEXP_SUBSTR is NULL, and so is the result. The C++ literal '\\' is one backslash in the
    // SQL, and TO_NCHAR keeps the number in the national character set of the N'' literal it is
    // joined to. Oracle's backreferences run from \1 to \9.
    return std::make_shared<NativeRegexpExtractNthFunction>(dialect,
        TString(u"REGEXP_REPLACE( REGEXP_SUBSTR( %1, %2), %2, N'\\' || TO_NCHAR(%3) )"),
        TString(u"REGEXP_SUBSTR( %1, %2)"));
}

// In ordinary rows %1 is the first argument. In date part rows %1 is the dialect's text for the
// part, so the arguments start at %2, and a custom start of week follows the last of them. Week
// arithmetic uses MOD(J + 1, 7), which is 0 for a Sunday. For 2024-01-01, a Monday, J is 2460311
// and the offset 1: January 6 gives FLOOR((7 + 6 - 1 + 1) / 7) = 1, January 7 gives 14 / 7 = 2.
// The custom forms add 7 before subtracting the start day, because Oracle's MOD keeps the sign of
// a negative operand.
constexpr Row kRows[] = {
    // Plain rows: the name applied to the arguments.
    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Function2(u"POWER", FC_NUMBER, i, i, r),
    Real1(u"ROUND", FC_NUMBER),
    Real2(u"ROUND", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Function1(u"ASCII", FC_STRING, s, i),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s),

    // Operators.
    Function2(Expression::OPFN_LOGICAL_OR, FC_OPERATOR, b, b, b, u"(%1 OR %2)"),
    Function2(Expression::OPFN_LOGICAL_AND, FC_OPERATOR, b, b, b, u"(%1 AND %2)"),
    Function1(Expression::OPFN_LOGICAL_NOT, FC_OPERATOR, b, b, u"(NOT %1)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, b, b, b, u"(%1 AND %2 OR NOT %1 AND NOT %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, b, b, b, u"(%1 AND NOT %2 OR NOT %1 AND %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, r, r, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, r, r, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, r, r, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, r, r, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, r, r, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, r, r, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, s, s, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, s, s, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, s, s, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, s, s, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, s, s, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, s, s, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, t, t, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, t, t, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, t, t, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, t, t, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, t, t, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, t, t, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, r, r, r, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, i, i, i, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s,
        u"(CASE WHEN %1 IS NULL OR %2 IS NULL THEN NULL ELSE %1 || %2 END)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, r, t, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, d, i, d, u"(%1 + %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, r, r, r, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, i, i, i, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, r, t, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, d, i, d, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, t, r,
        u"(TO_NUMBER(TO_CHAR(%1,'J')) + (TO_NUMBER(TO_CHAR(CAST(%1 AS TIMESTAMP),'SSSSS.FF'))/86400.0) -( TO_NUMBER(TO_CHAR(%2,'J')) + (TO_NUMBER(TO_CHAR(CAST(%2 AS TIMESTAMP),'SSSSS.FF'))/86400.0) ) )"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, r, r, r, u"(%1 * %2)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, i, i, i, u"(%1 * %2)"),
    Function2(Expression::OPFN_DIVIDE, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN CAST(NULL AS BINARY_DOUBLE) ELSE %1 / %2 END)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN CAST(NULL AS BINARY_DOUBLE) ELSE MOD(%1,%2) END)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"(CASE WHEN %2 = 0 THEN NULL ELSE MOD(%1,%2) END)"),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r,
        u"CASE WHEN %1>= 0 OR (%1 < 0 AND (%2 - TRUNC(%2))=0)THEN POWER(%1,%2) ELSE NULL END"),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, i, i, r, u"POWER(%1,%2)"),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, r, r, u"(-%1)"),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, i, i, u"(-%1)"),

    // Functions.
    Real1(u"CEILING", FC_NUMBER, u"CEIL(%1)"),
    Real1(u"COT", FC_NUMBER, u"CASE WHEN TAN(%1) = 0 THEN NULL ELSE 1/TAN(%1) END"),
    Real1(u"DEGREES", FC_NUMBER, u"(%1 * 45 / ATAN(1))"),
    Int2(u"DIV", FC_NUMBER, u"CASE WHEN %2 = 0 THEN NULL ELSE ROUND(TRUNC(%1/%2)) END").WithFlag(true),
    Real1(u"LN", FC_NUMBER, u"CASE WHEN %1 > 0 THEN LN(%1) ELSE NULL END"),
    Real1(u"LOG", FC_NUMBER, u"CASE WHEN %1 > 0  THEN LOG(10,%1) ELSE NULL END"),
    Real2(u"LOG", FC_NUMBER, u"CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(%2,%1) ELSE NULL END"),
    Real2(u"MAX", FC_NUMBER, u"GREATEST(%1, %2)"),
    Int2(u"MAX", FC_NUMBER, u"GREATEST(%1, %2)"),
    Real2(u"MIN", FC_NUMBER, u"LEAST(%1, %2)"),
    Int2(u"MIN", FC_NUMBER, u"LEAST(%1, %2)"),
    Real0(u"PI", FC_NUMBER, u"(4 * ATAN(1))"),
    Real2(u"POWER", FC_NUMBER, u"CASE WHEN %1>= 0 OR (%1 < 0 AND (%2 - TRUNC(%2))=0)THEN POWER(%1,%2) ELSE NULL END"),
    Real1(u"RADIANS", FC_NUMBER, u"(%1 * ATAN(1) / 45)"),
    Real1(u"SQUARE", FC_NUMBER, u"POWER(%1, 2)"),
    Int1(u"SQUARE", FC_NUMBER, u"POWER(%1, 2)"),
    Real1(u"SQRT", FC_NUMBER, u"CASE WHEN %1 >= 0 THEN SQRT(%1) ELSE NULL END"),
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE\n\tWHEN %1 THEN '1'\n\tWHEN NOT %1 THEN '0'\n\tELSE NULL END)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"(%1)"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"(TO_NCHAR(%1, 'FMMon DD YYYY HH24') || TO_NCHAR(%1,':MI:SS'))"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"TO_NCHAR(%1)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, u"TRUNC(CAST(%1 AS DATE))"),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, u"TRUNC(CAST(%1 AS DATE))"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"TRUNC(CAST(%1 AS DATE))"),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, u"(CASE\n\tWHEN %1 THEN 1\n\tWHEN NOT %1 THEN 0\n\tELSE NULL END)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"ROUND(TRUNC(TO_NUMBER(%1)),0)"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"ROUND(TRUNC(TO_NUMBER(%1)),0)"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"ROUND(TRUNC(%1),0)"),
    Function1(
        u"FLOAT", FC_TYPE_CONVERSION, b, r, u"(CASE\n\tWHEN %1 THEN 1.0\n\tWHEN NOT %1 THEN 0.0\n\tELSE NULL END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r, u"TO_NUMBER(%1)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, u"TO_NUMBER(%1)"),
    Real1(u"FLOAT", FC_TYPE_CONVERSION, u"(%1 + 0.0)"),
    Int1(u"INT", FC_TYPE_CONVERSION, u"(%1)"),
    Function1(u"ISNULL", FC_LOGICAL, b, b, u"(CASE WHEN %1 THEN 0 WHEN NOT %1 THEN 0 ELSE 1 END)=1"),
    Function1(u"ISNULL", FC_LOGICAL, r, b, u"%1 IS NULL"),
    Function1(u"ISNULL", FC_LOGICAL, s, b, u"%1 IS NULL"),
    Function1(u"ISNULL", FC_LOGICAL, t, b, u"%1 IS NULL"),
    Int2(u"IFNULL", FC_LOGICAL, u"COALESCE(%1, %2)"),
    Real2(u"IFNULL", FC_LOGICAL, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, u"COALESCE(%1, %2)"),
    Int1(u"ZN", FC_LOGICAL | FC_NUMBER, u"COALESCE(%1, 0)"),
    Real1(u"ZN", FC_LOGICAL | FC_NUMBER, u"COALESCE(%1, 0)"),
    Function2(u"MAX", FC_STRING, s, s, s, u"GREATEST(%1, %2)"),
    Function2(u"MIN", FC_STRING, s, s, s, u"LEAST(%1, %2)"),
    Function1(u"CHAR", FC_STRING, r, s, u"(CASE WHEN ((%1 >= 0) AND (%1 < 256)) THEN CHR(%1) ELSE NULL END)"),
    Function2(u"LEFT", FC_STRING, s, r, s, u"SUBSTR(%1, 1, %2)"),
    Function2(u"RIGHT", FC_STRING, s, r, s, u"SUBSTR(%1, GREATEST(1, LENGTH(%1) - FLOOR(%2) + 1))"),
    Function3(u"MID", FC_STRING, s, r, r, s, u"SUBSTR(%1,%2,%3)"),
    Function2(u"MID", FC_STRING, s, r, s, u"SUBSTR(%1,%2)"),
    Function1(u"SPACE", FC_STRING, r, s, u"(CASE WHEN FLOOR(%1) = 0 THEN '' ELSE LPAD(' ', FLOOR(%1)) END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"INSTR(%1,%2)"),
    Function3(u"FIND", FC_STRING, s, s, r, i, u"INSTR(%1,%2,%3)"),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"(SUBSTR(%1, 1, LENGTH(%2)) = %2)"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b,
        u"(SUBSTR(RTRIM(%1), GREATEST(1, LENGTH(RTRIM(%1)) - LENGTH(%2) + 1), LENGTH(%2)) = %2)"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(INSTR(%1,%2) > 0)"),
    Function3(u"IIF", FC_LOGICAL, b, r, r, r, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)"),
    Function3(u"IIF", FC_LOGICAL, b, i, i, i, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)"),
    Function3(u"IIF", FC_LOGICAL, b, s, s, s, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)"),
    Function3(u"IIF", FC_LOGICAL, b, t, t, t, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)"),
    Function3(u"IIF", FC_LOGICAL, b, d, d, d, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)"),
    Function3(u"IIF", FC_LOGICAL, b, b, b, b, u"((%1 AND %2) OR ((NOT %1) AND %3))"),
    Function4(u"IIF", FC_LOGICAL, b, r, r, r, r, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)"),
    Function4(u"IIF", FC_LOGICAL, b, i, i, i, i, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)"),
    Function4(u"IIF", FC_LOGICAL, b, s, s, s, s, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)"),
    Function4(u"IIF", FC_LOGICAL, b, t, t, t, t, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)"),
    Function4(u"IIF", FC_LOGICAL, b, d, d, d, d, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)"),
    Object(&MakeSplit),
    Function2(u"GET_JSON_OBJECT", FC_STRING, s, s, s, u"json_value(%1,%2)"),

    // Dates.
    DatepartFunction1(u"DATENAME", t, s, u"TO_NCHAR(%2,'%1')"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"TO_NCHAR(FLOOR((7 + TO_NUMBER(TO_CHAR(%2,'DDD')) - 1 + MOD(TO_NUMBER(TO_CHAR(TRUNC(CAST(%2 AS DATE), 'YYYY'), 'J')) + 1, 7)) / 7))"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"TO_NCHAR(FLOOR((7 + TO_NUMBER(TO_CHAR(%2,'DDD')) - 1 + MOD(7 + MOD(TO_NUMBER(TO_CHAR(TRUNC(CAST(%2 AS DATE), 'YYYY'), 'J')) + 1, 7) - %3, 7) ) / 7))"),
    DatepartFunction1(u"DATEPART", t, i, u"TO_NUMBER(TO_CHAR(%2,'%1'))"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"(1 + MOD(TO_NUMBER(TO_CHAR(%2, 'J')) + 1, 7))"),
    DatepartFormula(DATEPART, DP_WEEK,
        u"FLOOR((7 + TO_NUMBER(TO_CHAR(%2,'DDD')) - 1 + MOD(TO_NUMBER(TO_CHAR(TRUNC(CAST(%2 AS DATE), 'YYYY'), 'J')) + 1, 7) ) / 7)"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK,
        u"FLOOR((7 + TO_NUMBER(TO_CHAR(%2,'DDD')) - 1 + MOD(7 + MOD(TO_NUMBER(TO_CHAR(TRUNC(CAST(%2 AS DATE), 'YYYY'), 'J')) + 1, 7) - %3, 7) ) / 7)"),
    Function1(u"YEAR", FC_DATE, t, i, u"TO_NUMBER(TO_CHAR(%1,'YYYY'))"),
    Function1(u"MONTH", FC_DATE, t, i, u"TO_NUMBER(TO_CHAR(%1,'MM'))"),
    Function1(u"DAY", FC_DATE, t, i, u"TO_NUMBER(TO_CHAR(%1,'DD'))"),
    DatepartFunction1(u"DATEPARSE", s, t, u"TO_TIMESTAMP(%2, %1)"),
    DatepartFunction2(u"DATEADD", i, t, t, u"(%3 + %2 * INTERVAL '1' %1)"),
    DatepartFormula(DATEADD, DP_YEAR, u"ADD_MONTHS(%3, (12 * %2))"),
    DatepartFormula(DATEADD, DP_QUARTER, u"ADD_MONTHS(%3, (3 * %2))"),
    DatepartFormula(DATEADD, DP_MONTH, u"ADD_%1S(%3, %2)"),
    DatepartFormula(DATEADD, DP_WEEK, u"(%3 + (7 * %2))"),
    DatepartFunction2(u"DATEDIFF", t, t, i, u"(TO_NUMBER(TO_CHAR(%3,'J')) - TO_NUMBER(TO_CHAR(%2,'J')))"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"(EXTRACT(YEAR from %3) - EXTRACT(YEAR from %2))"),
    DatepartFormula(DATEDIFF, DP_QUARTER,
        u"FLOOR(MONTHS_BETWEEN(TRUNC( CAST(%3 AS DATE), 'Q' ), TRUNC( CAST(%2 AS DATE), 'Q' )) / 3)"),
    DatepartFormula(DATEDIFF, DP_MONTH,
        u"FLOOR(MONTHS_BETWEEN(TRUNC( CAST(%3 AS DATE), 'MONTH' ), TRUNC( CAST(%2 AS DATE), 'MONTH' )))"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"FLOOR(( (TO_NUMBER(TO_CHAR(%3,'J')) - MOD(TO_NUMBER(TO_CHAR(%3, 'J')) + 1, 7)) - (TO_NUMBER(TO_CHAR(%2,'J')) - MOD(TO_NUMBER(TO_CHAR(%2, 'J')) + 1, 7)) )/7)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"FLOOR(( (TO_NUMBER(TO_CHAR(%3,'J')) - MOD(7 + MOD(TO_NUMBER(TO_CHAR(%3, 'J')) + 1, 7) - %4, 7)) - (TO_NUMBER(TO_CHAR(%2,'J')) - MOD(7 + MOD(TO_NUMBER(TO_CHAR(%2, 'J')) + 1, 7) - %4, 7)) )/7)"),
    DatepartFormula(DATEDIFF, DP_HOUR,
        u"((TO_NUMBER(TO_CHAR(%3,'J')) - TO_NUMBER(TO_CHAR(%2,'J')))*24 + FLOOR(TO_NUMBER(TO_CHAR(CAST(%3 AS TIMESTAMP),'SSSSS.FF')) / 3600) - FLOOR(TO_NUMBER(TO_CHAR(CAST(%2 AS TIMESTAMP),'SSSSS.FF')) / 3600))"),
    DatepartFormula(DATEDIFF, DP_MINUTE,
        u"((TO_NUMBER(TO_CHAR(%3,'J')) - TO_NUMBER(TO_CHAR(%2,'J')))*24*60 + FLOOR(TO_NUMBER(TO_CHAR(CAST(%3 AS TIMESTAMP),'SSSSS.FF')) / 60) - FLOOR(TO_NUMBER(TO_CHAR(CAST(%2 AS TIMESTAMP),'SSSSS.FF')) / 60))"),
    DatepartFormula(DATEDIFF, DP_SECOND,
        u"((TO_NUMBER(TO_CHAR(%3,'J')) - TO_NUMBER(TO_CHAR(%2,'J')))*24*60*60 + (TO_NUMBER(TO_CHAR(CAST(%3 AS TIMESTAMP),'SSSSS.FF')) - TO_NUMBER(TO_CHAR(CAST(%2 AS TIMESTAMP),'SSSSS.FF'))))"),
    DatepartFunction1(u"DATETRUNC", t, t, u"TRUNC( CAST(%2 AS DATE), '%1' )"),
    DatepartFormula(DATETRUNC, DP_WEEK, u"(TRUNC(CAST(%2 AS DATE), 'DD') - MOD(TO_NUMBER(TO_CHAR(%2, 'J')) + 1, 7))"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"(TRUNC(CAST(%2 AS DATE), 'DD') - MOD( 7 + MOD(TO_NUMBER(TO_CHAR(%2, 'J')) + 1, 7) - %3, 7) )"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"TO_DATE(TO_CHAR(%2, '%1'), '%1')"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"TO_DATE(TO_CHAR(%2, '%1'), '%1')"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"TO_DATE(TO_CHAR(%2, '%1'), '%1')"),

    // Further dates, aggregates.
    Function2(u"MAX", FC_DATE, t, t, t, u"GREATEST(%1, %2)"),
    Function2(u"MAX", FC_DATE, d, d, d, u"GREATEST(%1, %2)"),
    Function2(u"MIN", FC_DATE, t, t, t, u"LEAST(%1, %2)"),
    Function2(u"MIN", FC_DATE, d, d, d, u"LEAST(%1, %2)"),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP"),
    Function0(u"TODAY", FC_DATE, d, u"TRUNC(CURRENT_DATE, 'DD')"),
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV_SAMP(%1)", u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VAR_SAMP(%1)", u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VAR_POP(%1)", u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg2(u"COVAR", FC_AGGREGATE, r, r, r, u"COVAR_SAMP(%1, %2)", u"NULL"),
    Agg2(u"COVARP", FC_AGGREGATE, r, r, r, u"COVAR_POP(%1, %2)",
        u"(CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg2(u"CORR", FC_AGGREGATE, r, r, r, u"CORR(%1, %2)", u"NULL"),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)",
        u"(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 1 ELSE 0 END)"),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, u"COUNT(DISTINCT (CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END))",
        u"(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 1 ELSE 0 END)"),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"COUNT(DISTINCT %1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"COUNT(DISTINCT %1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"COUNT(DISTINCT %1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"MIN", FC_AGGREGATE, b, b, u"(MIN(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)=1)", u"%1")
        .WithFlag(true),
    Agg(u"MIN", FC_AGGREGATE, r, r, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, i, i, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, s, s, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, t, t, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, d, d, u"MIN(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, b, b, u"(MAX(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)=1)", u"%1")
        .WithFlag(true),
    Agg(u"MAX", FC_AGGREGATE, r, r, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, i, i, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, s, s, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, t, t, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, d, d, u"MAX(%1)", u"%1"),
    Agg(u"COLLECT", FC_AGGREGATE, g, g, u"(collect %1)", u"%1"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
};

// From 10g: the regular expressions, MEDIAN and PERCENTILE.
constexpr Row k10Rows[] = {
    Function3(u"REGEXP_REPLACE", FC_STRING, s, s, s, s, u"REGEXP_REPLACE(%1, %2, %3)"),
    Function2(u"REGEXP_MATCH", FC_STRING, s, s, b, u"REGEXP_LIKE(%1, %2)"),
    Function2(u"REGEXP_EXTRACT", FC_STRING, s, s, s, u"REGEXP_REPLACE( REGEXP_SUBSTR( %1, %2), %2, N'\\1' )"),
    Object(&MakeRegexpExtractNth),
    Agg(u"MEDIAN", FC_AGGREGATE, r, r, u"MEDIAN(%1)", u"%1"),
    Agg2(u"PERCENTILE", FC_AGGREGATE, r, f, r, u"PERCENTILE_CONT(%2) WITHIN GROUP (ORDER BY %1 ASC)", u"%1"),
};

// 10.2 truncates to the hour and the minute with the DATETRUNC row and its own keywords.
constexpr Row k102Rows[] = {
    DatepartFormula(DATETRUNC, DP_HOUR, u""),
    DatepartFormula(DATETRUNC, DP_MINUTE, u""),
};

// The ids are not in ascending order: 8 and 9 come first and 30 stands before 29. Code that
// searches the list must scan it or sort a copy, as a binary search would miss entries. No id
// occurs twice; a new one should keep it so, and should not repeat an id of k10Aggs.
constexpr int kAggs[] = {8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 42, 43, 44, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20,
    26, 27, 28, 30, 29, 31, 32, 33};
// Holds only what 10g adds. Neither id is in kAggs, so the two lists can be joined without
// duplicates, and this one alone is not the full set for a 10g server.
constexpr int k10Aggs[] = {10, 13};

} // namespace OracleRows

// The rows behind this table follow a few rules. A condition is not a value in Oracle's SQL, so
// boolean aggregates turn it into 1, 0 or NULL and compare the outcome with 1. COUNT of a boolean
// maps false to 0 and not to NULL, because COUNT skips NULL only. Text + tests both sides for
// NULL, since Oracle's || would treat NULL as empty and give 'a' for 'a' || NULL. The second text
// of an aggregate row is its result over a single row: NULL for STDEV, which needs two values, and
// 0.0 for STDEVP.
const FunctionTable::Table &OracleFunctionTable()
{
    // Built on the first call and kept for the rest of the process; C++ lets one thread run the
    // initialiser while others wait for it. Should MakeTable throw, the static stays uninitialised
    // and the next call tries again. A formula that names an argument twice also writes its SQL
    // twice: three text additions nested on the left repeat the innermost operand 2 * 2 * 2 = 8
    // times, which matters for long expressions.
    static const FunctionTable::Table table = FunctionTable::MakeTable("Oracle", OracleRows::kRows);
    // Hour and minute differences from this table count boundaries crossed, not elapsed time. From
    // 10:59 to 11:01 on one day the hour row computes 0 * 24 + FLOOR(39660 / 3600) - FLOOR(39540 /
    // 3600) = 11 - 10 = 1, although two minutes passed. DATEDIFF by week does the same with the
    // first day of each week.
    return table;
}

// Supplies the 10g additions alone; operators, conversions and dates are found in
// OracleFunctionTable. REGEXP_EXTRACT here is the fixed case of MakeRegexpExtractNth, with the
// group always \1. PERCENTILE interpolates, as PERCENTILE_CONT does: 0.5 over the values 10 and 20
// gives 15. Over one row both MEDIAN and PERCENTILE are that row's value, hence their second text
// %1.
const FunctionTable::Table &Oracle10FunctionTable()
{
    // These rows are kept out of kRows so that the base table names no function that a server
    // before 10g would reject.
    static const FunctionTable::Table table = FunctionTable::MakeTable("Oracle 10g", OracleRows::k10Rows);
    return table;
}

// Replaces the way two date parts are truncated. The base rows for hour and minute write the date
// as text and read it back, using the same format model in TO_CHAR and TO_DATE, while TRUNC wants
// a unit. The rows therefore belong together with Oracle102Dialect::FormatDatepart, which supplies
// TRUNC's units: changing one without the other puts the wrong kind of keyword into the SQL.
// Truncation to the second has no row here and stays with the base formula.
const FunctionTable::Table &Oracle102FunctionTable()
{
    // The table holds two rows and no general DATETRUNC row, so it is of use only on top of the
    // base table, which has that row.
    static const FunctionTable::Table table = FunctionTable::MakeTable("Oracle 10.2", OracleRows::k102Rows);
    return table;
}

// Gives the ids of kAggs in the order written there. The two later additions for 10g are not
// included, so a caller that serves such a server needs Oracle10SupportedAggs too.
const std::vector<int> &OracleSupportedAggs()
{
    // The length comes from the array itself, so an id added to kAggs needs no count changed
    // elsewhere. The copy is made once, on the first call, under the same one-thread guarantee as
    // the tables.
    static const std::vector<int> aggs(std::begin(OracleRows::kAggs), std::end(OracleRows::kAggs));
    // The vector is const and lives as long as the process's statics, so a caller may keep the
    // reference but must copy the list to sort or extend it.
    return aggs;
}

// Gives the 10g ids by themselves, without those of OracleSupportedAggs. The ids say nothing about
// SQL: the formulas come from the function tables, so a change to either side should be checked
// against the other.
const std::vector<int> &Oracle10SupportedAggs()
{
    // A separate static from the base list, so asking for one does not build the other, and the
    // order of the two calls does not matter.
    static const std::vector<int> aggs(std::begin(OracleRows::k10Aggs), std::end(OracleRows::k10Aggs));
    return aggs;
}
