// The rows of the PostgreSQL dialects' function tables, in the order they are registered.
#include "connectors/postgresql/PostgreSQLFunctionTable.h"

#include "platform/cordata/DialectFunctions.h"

namespace PostgreSQLRows {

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

// %1 is the text, %2 the delimiter and %3 the token's position, counted from 1: for 'a-b-c' and
// '-', position 2 gives 'b'. A position past the last token gives an empty string, not NULL. Both
// makers below start from this formula.
constexpr const char16_t *kSplitPart = u"SPLIT_PART(%1, %2, %3)";

// A plain formula row cannot hold this function, because its object needs the dialect, which does
// not exist while the constexpr rows are laid out. The row therefore holds the address of this
// maker through Object, and the dialect is passed in when the object is made.
Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    return std::make_shared<NativeSplitFunction>(dialect, TString(kSplitPart), TString());
}

// Makes the same kind of object as MakeSplit, with a second formula that counts tokens from the
// end. The text is turned round, split from its front, and the token turned back. The maker stands
// in k90Rows, so only PostgreSQL90Dialect registers it.
Expression::FunctionRef MakeReverseSplit(const BaseDialect &dialect)
{
    // Traced for 'ab->cd', '->' and -1: the text becomes 'dc>-ba', the delimiter '>-' and the
    // position -1 * -1 = 1, which picks 'dc', and the outer REVERSE gives 'cd'. The delimiter must
    // be turned round too, since '->' does not occur in the reversed text. The second formula
    // needs a negative position, so that the product counts from 1.
    return std::make_shared<NativeSplitFunction>(
        dialect, TString(kSplitPart), TString(u"REVERSE(SPLIT_PART(REVERSE(%1), REVERSE(%2), %3*-1))"));
}

// Gives the object two formulas: the first picks capture group %3, the second takes no group
// number and returns the whole match. It is listed with the 8.3 rows, beside REGEXP_EXTRACT, which
// rests on the same REGEXP_MATCHES call.
Expression::FunctionRef MakeRegexpExtractNth(const BaseDialect &dialect)
{
    // REGEXP_MATCHES returns a set of rows, each an array of the groups: for 'ab12' and
    // '([a-z]+)([0-9]+)' index 2 gives '12'. Inside a scalar subquery a text without a match gives
    // NULL; called directly in a select list it would drop the row. In the second formula the
    // added parentheses become the first group, which is the one SUBSTRING returns, so the result
    // is the whole match even if the pattern has groups of its own.
    return std::make_shared<NativeRegexpExtractNthFunction>(
        dialect, TString(u"(SELECT (REGEXP_MATCHES(%1, %2))[%3])"), TString(u"SUBSTRING( %1, '(' || %2 || ')')"));
}

// Written as a CASE because the server's GREATEST skips NULLs, while this form gives NULL as soon
// as one side is NULL. With 3 and 5 the second test fails and ELSE gives 5; equal values also come
// from ELSE. The two-argument MAX rows for numbers, strings and dates share it, so a change here
// reaches them all.
constexpr const char16_t *kMax2 =
    u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %1\n\tELSE %2 END)";
// The mirror of kMax2: 3 and 5 give 3. The NULL test must come first here too. A comparison with
// NULL is not true, so without that test NULL and 5 would fall through to ELSE and give 5.
constexpr const char16_t *kMin2 =
    u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %1\n\tELSE %2 END)";
// A negative base with a fractional exponent has no real result and the server raises an error for
// it, so the CASE gives NULL: for -8 and 0.5, FLOOR(0.5) is 0 and differs from 0.5. With -2 and 3,
// FLOOR(3) equals 3 and POW gives -8. The power operator and the POWER function share this text,
// so both behave alike.
constexpr const char16_t *kPower = u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POW(%1,%2) END)";
// IS NULL takes an argument of any type and gives TRUE or FALSE, never NULL, so the four ISNULL
// rows need no formulas of their own.
constexpr const char16_t *kIsNull = u"(%1 IS NULL)";
// One text for the five IFNULL rows. %2 counts only where %1 is NULL, and the result is NULL only
// when both are.
constexpr const char16_t *kCoalesce = u"COALESCE(%1, %2)";
// Tests the condition and then its negation, because a NULL condition satisfies neither and must
// give NULL; a plain ELSE %3 would treat unknown as false. The IIF row with boolean branches does
// not use this text but writes the choice with AND and OR.
constexpr const char16_t *kIif3 = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)";
// As kIif3, but an unknown condition gives %4 in place of NULL: for x > 0 with x NULL neither WHEN
// holds, and ELSE returns the fourth argument.
constexpr const char16_t *kIif4 = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)";
// The second formula of COUNT and COUNTD rows: the count over a single value, which is 0 for NULL
// and 1 for anything else. One value is also one distinct value, so both aggregates can share it.
constexpr const char16_t *kCountOne = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";
// The second formula of STDEVP and VARP: over a single value the population spread is 0, and over
// a NULL there is nothing to measure. It agrees with the main formulas, which give 0.0 for a count
// of 1 and NULL for a count of 0. STDEV and VAR divide by n - 1, so they have NULL in this place.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";

// Several formulas test their arguments and give NULL where the server would raise an error, such
// as real division by zero or LN of a negative number. Dates convert to numbers as days since
// 1900-01-01: EPOCH counts from 1970, and 365 * 70 + 17 = 25567 days lie between, 17 of them leap
// days, so 1900-01-02 becomes 1. Week numbers shift by the weekday of January 1: if that is a
// Wednesday (DOW 3), day 4 gives FLOOR((7 + 4 - 1 + 3) / 7) = 1, and day 5, a Sunday, gives 14 / 7
// = 2.
constexpr Row kRows[] = {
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
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, r, t, u"(%1 + %2 * INTERVAL '1 DAY')"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, d, i, d, u"(%1 + %2 * INTERVAL '1 DAY')"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, r, r, r, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, i, i, i, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, r, t, u"(%1 - %2 * INTERVAL '1 DAY')"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, d, i, d, u"(%1 - %2 * INTERVAL '1 DAY')"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, t, r,
        u"(EXTRACT(EPOCH FROM (CAST(%1 AS TIMESTAMP) - %2)) / (60.0 * 60 * 24))"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, r, r, r, u"(%1 * %2)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, i, i, i, u"(%1 * %2)"),
    Function2(Expression::OPFN_DIVIDE, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE CAST(%1 AS DOUBLE PRECISION) / %2 END)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"(%1 % %2)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 - ( FLOOR ( SIGN (%1)  * (%1/%2) ) * %2 * SIGN( %1 )) END)"),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, r, r, u"(-%1)"),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, i, i, u"(-%1)"),

    // Numbers.
    Real0(u"PI", FC_NUMBER),
    Real1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"DEGREES", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Real1(u"RADIANS", FC_NUMBER),
    Real1(u"ROUND", FC_NUMBER),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"CEILING", FC_NUMBER, u"CEIL(%1)"),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN COT(%1) ELSE NULL END)"),
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LN(%1) ELSE NULL END)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG(%1) ELSE NULL END)"),
    Real2(u"LOG", FC_NUMBER,
        u"(CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(CAST(%2 AS NUMERIC),CAST(%1 AS NUMERIC)) ELSE NULL "
        u"END)"),
    Real2(u"MAX", FC_NUMBER, kMax2),
    Int2(u"MAX", FC_NUMBER, kMax2),
    Real2(u"MIN", FC_NUMBER, kMin2),
    Int2(u"MIN", FC_NUMBER, kMin2),
    Real2(u"POWER", FC_NUMBER, kPower),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(CAST(%1 AS NUMERIC),CAST(%2 AS INTEGER))"),
    Real1(u"SQUARE", FC_NUMBER, u"(%1^2)"),
    Int1(u"SQUARE", FC_NUMBER, u"(%1^2)"),
    Real1(u"SQRT", FC_NUMBER, u"(CASE WHEN %1 < 0 THEN NULL ELSE SQRT(%1) END)"),

    // Type conversions.
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE\n\tWHEN %1 THEN '1'\n\tWHEN NOT %1 THEN '0'\n\tELSE NULL END)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"CAST(%1 AS TEXT)"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"CAST(%1 AS TEXT)"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"CAST(%1 AS TEXT)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(
        u"DATETIME", FC_TYPE_CONVERSION, r, t, u"(CAST('1900-01-01 00:00:00' AS TIMESTAMP) + %1 * INTERVAL '1 DAY')"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, d, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, u"CAST(%1 AS DATE)"),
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
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, u"((EXTRACT(EPOCH FROM %1) / ( 60 * 60 * 24)) + (365 * 70 + 17))"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, r, r, u"CAST(%1 AS DOUBLE PRECISION)"),

    // ISNULL, IFNULL and ZN.
    Function1(u"ISNULL", FC_LOGICAL, b, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, r, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, s, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, t, b, kIsNull),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kCoalesce),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, i, i, u"COALESCE(%1, 0)"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, u"COALESCE(%1, 0)"),

    // Strings.
    Function2(u"MAX", FC_STRING, s, s, s, kMax2),
    Function2(u"MIN", FC_STRING, s, s, s, kMin2),
    Function1(u"CHAR", FC_STRING, r, s,
        u"(CASE WHEN (%1 >= 0) AND (%1 < 256) THEN CHR(CAST(FLOOR(%1) AS INTEGER)) ELSE NULL END)"),
    Function1(u"ASCII", FC_STRING, s, i, u"ASCII(CAST(%1 AS TEXT))"),
    Function2(u"LEFT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 0 THEN SUBSTR(CAST(%1 AS TEXT), 1, CAST(FLOOR(%2) AS INTEGER)) ELSE NULL END)"),
    Function2(u"RIGHT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 0 THEN SUBSTR(CAST(%1 AS TEXT), (LENGTH(CAST(%1 AS TEXT)) - CAST(FLOOR(%2) AS INTEGER) + "
        u"1) ) ELSE NULL END)"),
    Function3(u"MID", FC_STRING, s, r, r, s,
        u"(CASE WHEN %2 IS NULL THEN NULL ELSE SUBSTR(CAST(%1 AS TEXT), INT4LARGER(1,CAST(FLOOR(%2) AS INTEGER)), "
        u"INT4LARGER(0,CAST(FLOOR(%3) AS INTEGER))) END)"),
    Function2(u"MID", FC_STRING, s, r, s,
        u"(CASE WHEN %2 IS NULL THEN NULL ELSE SUBSTR(CAST(%1 AS TEXT), INT4LARGER(1,CAST(FLOOR(%2) AS INTEGER))) "
        u"END)"),
    Function1(
        u"SPACE", FC_STRING, r, s, u"(CASE WHEN %1 >= 0 THEN REPEAT(' ', CAST(FLOOR(%1) AS INTEGER)) ELSE NULL END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"STRPOS(CAST(%1 AS TEXT),CAST(%2 AS TEXT))"),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"(CASE\n\tWHEN %3 IS NULL THEN NULL\n\tWHEN 0 = STRPOS(SUBSTR(CAST(%1 AS TEXT),INT4LARGER(1,CAST(FLOOR(%3) AS "
        u"INTEGER))),CAST(%2 AS TEXT)) THEN 0\n\tELSE (STRPOS(SUBSTR(CAST(%1 AS TEXT),INT4LARGER(1,CAST(FLOOR(%3)AS "
        u"INTEGER))),CAST(%2 AS TEXT)) + INT4LARGER(1,CAST(FLOOR(%3) AS INTEGER)) - 1)\tEND)"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s, u"REPLACE(CAST(%1 AS TEXT), CAST(%2 AS TEXT), CAST(%3 AS TEXT))"),
    Function1(u"UPPER", FC_STRING, s, s, u"UPPER(CAST(%1 AS TEXT))"),
    Function1(u"LOWER", FC_STRING, s, s, u"LOWER(CAST(%1 AS TEXT))"),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(CAST(%1 AS TEXT))"),
    Function1(u"LTRIM", FC_STRING, s, s, u"LTRIM(CAST(%1 AS TEXT), ' ')"),
    Function1(u"RTRIM", FC_STRING, s, s, u"RTRIM(CAST(%1 AS TEXT), ' ')"),
    Function1(u"TRIM", FC_STRING, s, s, u"BTRIM(CAST(%1 AS TEXT), ' ')"),
    Function2(u"STARTSWITH", FC_STRING, s, s, b,
        u"(SUBSTR(CAST(%1 AS TEXT), 1, LENGTH(CAST(%2 AS TEXT))) = CAST(%2 AS TEXT))"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b,
        u"(SUBSTR(RTRIM(CAST(%1 AS TEXT), ' '), (CASE WHEN (LENGTH(RTRIM(CAST(%1 AS TEXT), ' ')) - LENGTH(CAST(%2 AS "
        u"TEXT))) < 0 THEN 1 ELSE LENGTH(RTRIM(CAST(%1 AS TEXT), ' ')) - LENGTH(CAST(%2 AS TEXT)) + 1 END), "
        u"LENGTH(CAST(%2 AS TEXT))) = CAST(%2 AS TEXT))"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(STRPOS(CAST(%1 AS TEXT),CAST(%2 AS TEXT)) > 0)"),

    // IIF.
    Function3(u"IIF", FC_LOGICAL, b, r, r, r, kIif3),
    Function3(u"IIF", FC_LOGICAL, b, i, i, i, kIif3),
    Function3(u"IIF", FC_LOGICAL, b, s, s, s, kIif3),
    Function3(u"IIF", FC_LOGICAL, b, t, t, t, kIif3),
    Function3(u"IIF", FC_LOGICAL, b, d, d, d, kIif3),
    Function3(u"IIF", FC_LOGICAL, b, b, b, b, u"((%1 AND %2) OR ((NOT %1) AND %3))"),
    Function4(u"IIF", FC_LOGICAL, b, r, r, r, r, kIif4),
    Function4(u"IIF", FC_LOGICAL, b, i, i, i, i, kIif4),
    Function4(u"IIF", FC_LOGICAL, b, s, s, s, s, kIif4),
    Function4(u"IIF", FC_LOGICAL, b, t, t, t, t, kIif4),
    Function4(u"IIF", FC_LOGICAL, b, d, d, d, d, kIif4),

    // SPLIT of tokens from the start only.
    Object(&MakeSplit),

    // Dates and their formulas.
    Function1(u"YEAR", FC_DATE, t, i, u"CAST(EXTRACT(YEAR FROM %1) AS INTEGER)"),
    Function1(u"MONTH", FC_DATE, t, i, u"CAST(EXTRACT(MONTH FROM %1) AS INTEGER)"),
    Function1(u"DAY", FC_DATE, t, i, u"CAST(EXTRACT(DAY FROM %1) AS INTEGER)"),
    DatepartFunction1(u"DATENAME", t, s, u"TO_CHAR(%2, '%1')"),
    DatepartFunction1(u"DATEPART", t, i, u"TRUNC(EXTRACT(%1 FROM %2))"),
    DatepartFunction1(u"DATEPARSE", s, t, u"TO_TIMESTAMP(%2, %1)"),
    DatepartFunction2(u"DATEADD", i, t, t, u"(%3 + %2 * INTERVAL '1 %1')"),
    DatepartFunction2(u"DATEDIFF", t, t, i,
        u"CAST( FLOOR(EXTRACT(EPOCH FROM CAST(%3 AS TIMESTAMP)) / 86400) - FLOOR(EXTRACT(EPOCH FROM CAST(%2 AS "
        u"TIMESTAMP)) / 86400) AS BIGINT)"),
    DatepartFunction1(u"DATETRUNC", t, t, u"DATE_TRUNC( '%1', CAST(%2 AS TIMESTAMP) )"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + EXTRACT(DOY FROM %2) - 1 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', %2))) / 7) AS TEXT)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + EXTRACT(DOY FROM %2) - 1 + (CAST(7 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', %2)) - %3 AS "
        u"BIGINT) % 7) ) / 7) AS TEXT)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"(1 + CAST(EXTRACT(%1 FROM %2) AS INTEGER))"),
    DatepartFormula(
        DATEPART, DP_WEEK, u"FLOOR((7 + EXTRACT(DOY FROM %2) - 1 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', %2))) / 7)"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK,
        u"FLOOR((7 + EXTRACT(DOY FROM %2) - 1 + (CAST(7 + EXTRACT(DOW FROM DATE_TRUNC('YEAR', %2)) - %3 AS BIGINT) % "
        u"7)) / 7)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"(%3 + %2 * 3 * INTERVAL '1 %1')"),
    DatepartFormula(DATEDIFF, DP_YEAR,
        u"CAST( EXTRACT(YEAR FROM CAST(%3 AS TIMESTAMP)) - EXTRACT(YEAR FROM CAST(%2 AS TIMESTAMP)) AS BIGINT)"),
    DatepartFormula(DATEDIFF, DP_QUARTER,
        u"CAST( (4 * EXTRACT(YEAR FROM CAST(%3 AS TIMESTAMP)) + EXTRACT(QUARTER FROM CAST(%3 AS TIMESTAMP))) - (4 * "
        u"EXTRACT(YEAR FROM CAST(%2 AS TIMESTAMP)) + EXTRACT(QUARTER FROM CAST(%2 AS TIMESTAMP))) AS BIGINT)"),
    DatepartFormula(DATEDIFF, DP_MONTH,
        u"CAST( (12 * EXTRACT(YEAR FROM CAST(%3 AS TIMESTAMP)) + EXTRACT(MONTH FROM CAST(%3 AS TIMESTAMP))) - (12 * "
        u"EXTRACT(YEAR FROM CAST(%2 AS TIMESTAMP)) + EXTRACT(MONTH FROM CAST(%2 AS TIMESTAMP))) AS BIGINT)"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"CAST( FLOOR(( (FLOOR(EXTRACT(EPOCH FROM CAST(%3 AS TIMESTAMP)) / 86400) - EXTRACT(DOW FROM CAST(%3 AS "
        u"TIMESTAMP)) ) - (FLOOR(EXTRACT(EPOCH FROM CAST(%2 AS TIMESTAMP)) / 86400)- EXTRACT(DOW FROM CAST(%2 AS "
        u"TIMESTAMP)) ) ) / 7) AS BIGINT)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"CAST( FLOOR(( (FLOOR(EXTRACT(EPOCH FROM CAST(%3 AS TIMESTAMP)) / 86400) - (CAST(7 + EXTRACT(DOW FROM CAST(%3 "
        u"AS TIMESTAMP)) - %4 AS BIGINT) % 7) ) - (FLOOR(EXTRACT(EPOCH FROM CAST(%2 AS TIMESTAMP)) / 86400) - (CAST(7 "
        u"+ EXTRACT(DOW FROM CAST(%2 AS TIMESTAMP)) - %4 AS BIGINT) % 7) ) ) / 7) AS BIGINT)"),
    DatepartFormula(DATEDIFF, DP_HOUR,
        u"CAST( FLOOR(EXTRACT(EPOCH FROM CAST(%3 AS TIMESTAMP)) / 3600) - FLOOR(EXTRACT(EPOCH FROM CAST(%2 AS "
        u"TIMESTAMP)) / 3600) AS BIGINT)"),
    DatepartFormula(DATEDIFF, DP_MINUTE,
        u"CAST( FLOOR(EXTRACT(EPOCH FROM CAST(%3 AS TIMESTAMP)) / 60) - FLOOR(EXTRACT(EPOCH FROM CAST(%2 AS "
        u"TIMESTAMP)) / 60) AS BIGINT)"),
    DatepartFormula(DATEDIFF, DP_SECOND,
        u"CAST( EXTRACT(EPOCH FROM CAST(%3 AS TIMESTAMP)) - EXTRACT(EPOCH FROM CAST(%2 AS TIMESTAMP)) AS BIGINT)"),
    DatepartFormula(DATETRUNC, DP_QUARTER, u"DATE_TRUNC( 'QUARTER', CAST(%2 AS TIMESTAMP ) )"),
    DatepartFormula(DATETRUNC, DP_WEEK,
        u"(DATE_TRUNC( 'day', CAST(%2 AS TIMESTAMP) ) + (-EXTRACT(DOW FROM %2) * INTERVAL '1 DAY'))"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"(DATE_TRUNC( 'day', CAST(%2 AS TIMESTAMP) ) + (-(CAST(7 + EXTRACT(DOW FROM %2) - %3 AS BIGINT) % 7) * "
        u"INTERVAL '1 DAY'))"),

    // The date forms of MAX and MIN, TODAY and NOW.
    Function2(u"MAX", FC_DATE, t, t, t, kMax2),
    Function2(u"MAX", FC_DATE, d, d, d, kMax2),
    Function2(u"MIN", FC_DATE, t, t, t, kMin2),
    Function2(u"MIN", FC_DATE, d, d, d, kMin2),
    Function0(u"TODAY", FC_DATE, d, u"CURRENT_DATE"),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP"),

    // Aggregates.
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN (STDDEV(%1) * SQRT(COUNT(%1) - 1) / "
        u"SQRT(COUNT(%1)) ) ELSE NULL END)",
        kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VARIANCE(%1)", u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN POW(STDDEV(%1) * SQRT(COUNT(%1) - 1) / "
        u"SQRT(COUNT(%1)), 2) ELSE NULL END)",
        kZeroUnlessNull),
    Agg2(u"CORR", FC_AGGREGATE, r, r, r, u"CORR(%1, %2)", u"NULL"),
    Agg2(u"COVAR", FC_AGGREGATE, r, r, r, u"COVAR_SAMP(%1, %2)", u"NULL"),
    Agg2(u"COVARP", FC_AGGREGATE, r, r, r, u"COVAR_POP(%1, %2)",
        u"(CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, u"COUNT(DISTINCT %1)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"COUNT(DISTINCT %1)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"COUNT(DISTINCT %1)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"COUNT(DISTINCT %1)", u"(case when %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"MIN", FC_AGGREGATE, b, b, u"BOOL_AND(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, r, r, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, i, i, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, s, s, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, t, t, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, d, d, u"MIN(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, b, b, u"BOOL_OR(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, r, r, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, i, i, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, s, s, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, t, t, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, d, d, u"MAX(%1)", u"%1"),
    Agg(u"COLLECT", FC_AGGREGATE, g, g, u"(collect %1)", u"%1"),

    // Internal.
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
};

// Registered by PostgreSQL83Dialect after the general rows. REGEXP_REPLACE passes 'g' because the
// server otherwise replaces the first match alone: 'a1b2' with '[0-9]' and 'x' gives 'axbx', not
// 'axb2'. REGEXP_EXTRACT reads element 1, which is the first group, or the whole match when the
// pattern has no group. The ~ test is case-sensitive and holds for a match anywhere in the text,
// so a pattern must bring its own ^ and $ to cover all of it.
constexpr Row k83Rows[] = {
    Function3(u"REGEXP_REPLACE", FC_STRING, s, s, s, s, u"REGEXP_REPLACE(%1, %2, %3, 'g')"),
    Function2(u"REGEXP_MATCH", FC_STRING, s, s, b, u"(%1 ~ %2)"),
    Function2(u"REGEXP_EXTRACT", FC_STRING, s, s, s, u"(SELECT (REGEXP_MATCHES(%1, %2))[1])"),
    Object(&MakeRegexpExtractNth),
};

// The maker here builds the same class as MakeSplit in kRows, and a 9.0 dialect registers both.
// The constructors fix the order: the general rows come first, this one last. WithFlag(true) is
// set on this row alone.
constexpr Row k90Rows[] = {
    Object(&MakeReverseSplit).WithFlag(true),
};

} // namespace PostgreSQLRows

// The rows that every PostgreSQL dialect here starts from, since the base constructor registers
// them. In DATEADD formulas %2 is the amount and %3 the date; in DATEDIFF %2 is the start and %3
// the end. The year and month differences count boundaries crossed, not elapsed time: from
// 2023-12-31 to 2024-01-01 the year formula gives 2024 - 2023 = 1, and the month formula (12 *
// 2024 + 1) - (12 * 2023 + 12) = 1.
const FunctionTable::Table &PostgreSQLFunctionTable()
{
    // Built on the first call and kept until the process ends; the language runs this
    // initialization once even when threads meet here. Being local, the table is also ready for a
    // dialect built while other static objects are still being initialized.
    static const FunctionTable::Table table = FunctionTable::MakeTable("PostgreSQL", PostgreSQLRows::kRows);
    return table;
}

// Kept apart from the general table so that dialects below 8.3 do not list the regular-expression
// functions. Only the additions are here; the general rows are already registered when
// PostgreSQL83Dialect asks for this table.
const FunctionTable::Table &PostgreSQL83FunctionTable()
{
    static const FunctionTable::Table table = FunctionTable::MakeTable("PostgreSQL 8.3", PostgreSQLRows::k83Rows);
    return table;
}

// Registered directly in PostgreSQL90Dialect's constructor, not through a BuildFunctionTable as
// the other two tables are. Rows added here reach only that class and what derives from it.
const FunctionTable::Table &PostgreSQL90FunctionTable()
{
    static const FunctionTable::Table table = FunctionTable::MakeTable("PostgreSQL 9.0", PostgreSQLRows::k90Rows);
    return table;
}
