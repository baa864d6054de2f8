// The rows of the Snowflake dialect's function table, in the order they are registered.
#include "connectors/snowflake/SnowflakeFunctionTable.h"

#include "platform/cordata/DialectFunctions.h"

namespace SnowflakeRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATEDIFF;
using Expression::DATENAME;
using Expression::DATEPART;
using Expression::DATETRUNC;
using Expression::DP_DAYOFYEAR;
using Expression::DP_QUARTER;
using Expression::DP_WEEK;
using Expression::DP_WEEKDAY;

// SPLIT counted from the start only: the server's SPLIT_PART takes its delimiter as text.
Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    // The Object row in kRows holds the address of this function and not a finished object,
    // because the object needs a dialect and the rows are compile-time constants. The three places
    // in the text are the string, the delimiter and the number of the part.
    return std::make_shared<NativeSplitFunction>(dialect, TString(u"SPLIT_PART(%1, %2, %3)"), TString());
}

// The rows below pick these by position: 0 equals, 1 greater, 2 less, 3 greater or equal, 4 less
// or equal, 5 not equal. Changing the order here would give operators the wrong comparison without
// any compile error. Booleans do not use the array. Their equality is spelled out with AND, OR and
// NOT, which also works when an operand is itself a condition, and a null operand still makes the
// result null.
constexpr const char16_t *kCompare[] = {
    u"(%1 = %2)", u"(%1 > %2)", u"(%1 < %2)", u"(%1 >= %2)", u"(%1 <= %2)", u"(%1 <> %2)"};
// The second WHEN tests NOT %1 where an ELSE might seem enough. A null condition satisfies neither
// branch, so the result is null; with a plain ELSE it would silently take the value meant for
// false. The condition x > 5 with x null therefore gives neither %2 nor %3. The text repeats %1,
// so the condition is written twice in the statement.
constexpr const char16_t *kIfThen = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 END)";
// The form with four arguments adds a value for the unknown case. True takes %2, false takes %3,
// and a null condition passes both tests and reaches %4. The NOT %1 test has to stay, or false and
// null would both end in the ELSE.
constexpr const char16_t *kIfThenElse = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)";
// This is what a count comes to over a single row: 1 for a value, 0 for null. The COUNT and COUNTD
// rows pair it with their aggregate text, and a distinct count of one row is the same, so both can
// share it.
constexpr const char16_t *kCountNonNull = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";
// The population spread of one value is zero, and null stays null because there is no ELSE. STDEVP
// and VARP use it, and their aggregate texts agree by giving 0.0 when COUNT is 1. For more values
// they rescale the sample deviation by SQRT(n - 1) / SQRT(n): for 2 and 4, STDDEV is about 1.414,
// and times 1 / 1.414 that is 1, the population deviation. STDEV and VAR have NULL as their
// single-row text instead, since a sample deviation needs at least two values.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NOT NULL THEN 0.0 END)";
// The boolean counterpart of kCountNonNull. %1 OR NOT %1 is true for both true and false, and null
// for null, so true and false give 1 and null falls to the ELSE and gives 0. Written this way, the
// argument can be any condition, not just a column. The ISNULL row for booleans and the boolean
// COUNT use the same test.
constexpr const char16_t *kOneUnlessNull = u"(CASE WHEN %1 OR NOT %1 THEN 1 ELSE 0 END)";
// The week of the year counted from its first day's week; the custom form starts weeks on "%3".
constexpr const char16_t *kWeekOfYear =
    u"FLOOR((6 + DATE_PART('DOY',%2) + DATE_PART('DOW', DATE_TRUNC('YEAR', %2))) / 7)";
// The remainder is how many days January 1 lies after the start of its week; the added 7 keeps it
// from going negative. With January 1 on a Wednesday (DOW 3) and %3 as 1, it is (7 + 3 - 1) % 7 =
// 2. January 5 gives FLOOR((6 + 5 + 2) / 7) = 1, and January 6, a Monday, gives FLOOR(14 / 7) = 2.
// The DATENAME week rows repeat both week formulas inside a cast to text, so a change here must be
// made there too.
constexpr const char16_t *kWeekOfYearFrom =
    u"FLOOR((6 + DATE_PART('DOY',%2) + ((7 + DATE_PART('DOW', DATE_TRUNC('YEAR', %2)) - %3) % 7)) / 7)";

// A row without a text, such as ABS, calls the server function of the same name. Many texts guard
// their arguments with a CASE that has no ELSE, so a zero divisor or the root of a negative number
// gives null and not a server error. Dates become numbers by epoch days plus 365 * 70 + 17 =
// 25567, so 1970-01-02 is 25568, and DATE counts the same 25568 days back from 1900-01-01. The
// DATETRUNC week row moves a day forward, truncates to Monday and moves a day back: Wednesday 8
// January 2025 becomes the 9th, the 6th, then Sunday the 5th.
constexpr Row kRows[] = {
    // Operators.
    Function2(Expression::OPFN_LOGICAL_OR, FC_OPERATOR, b, b, b, u"(%1 OR %2)"),
    Function2(Expression::OPFN_LOGICAL_AND, FC_OPERATOR, b, b, b, u"(%1 AND %2)"),
    Function1(Expression::OPFN_LOGICAL_NOT, FC_OPERATOR, b, b, u"(NOT %1)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, b, b, b, u"(%1 AND %2 OR NOT %1 AND NOT %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, b, b, b, u"(%1 AND NOT %2 OR NOT %1 AND %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, r, r, b, kCompare[0]),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, s, s, b, kCompare[0]),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, t, t, b, kCompare[0]),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, r, r, b, kCompare[1]),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, s, s, b, kCompare[1]),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, t, t, b, kCompare[1]),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, r, r, b, kCompare[2]),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, s, s, b, kCompare[2]),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, t, t, b, kCompare[2]),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, r, r, b, kCompare[3]),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, s, s, b, kCompare[3]),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, t, t, b, kCompare[3]),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, r, r, b, kCompare[4]),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, s, s, b, kCompare[4]),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, t, t, b, kCompare[4]),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, r, r, b, kCompare[5]),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, s, s, b, kCompare[5]),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, t, t, b, kCompare[5]),
    Real2(Expression::OPFN_PLUS, FC_OPERATOR, u"(%1 + %2)"),
    Int2(Expression::OPFN_PLUS, FC_OPERATOR, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, r, t,
        u"TO_TIMESTAMP_NTZ(EXTRACT(EPOCH FROM %1)+(CAST(%2 AS NUMBER(38,18))*60*60*24))"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, d, i, d, u"DATEADD('DAY',%2,%1)"),
    Real2(Expression::OPFN_MINUS, FC_OPERATOR, u"(%1 - %2)"),
    Int2(Expression::OPFN_MINUS, FC_OPERATOR, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, r, t,
        u"TO_TIMESTAMP_NTZ(EXTRACT(EPOCH FROM %1)-(CAST(%2 AS NUMBER(38,18))*60*60*24))"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, d, i, d, u"DATEADD('DAY',-1 * %2,%1)"),
    Function2(
        Expression::OPFN_MINUS, FC_OPERATOR, t, t, r, u"((EXTRACT(EPOCH FROM %1)-EXTRACT(EPOCH FROM %2))/(60*60*24))"),
    Real2(Expression::OPFN_MULTIPLY, FC_OPERATOR, u"(%1 * %2)"),
    Int2(Expression::OPFN_MULTIPLY, FC_OPERATOR, u"(%1 * %2)"),
    Real2(Expression::OPFN_DIVIDE, FC_OPERATOR, u"(CASE WHEN %2 <> 0 THEN %1 / %2 END)"),
    Real2(Expression::OPFN_MODULO, FC_OPERATOR, u"(CASE WHEN %2 <> 0 THEN %1 % %2 END)"),
    Real2(Expression::OPFN_POWER, FC_OPERATOR, u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POW(%1,%2) END)"),
    Real1(Expression::OPFN_MINUS, FC_OPERATOR, u"(-%1)"),
    Int1(Expression::OPFN_MINUS, FC_OPERATOR, u"(-%1)"),

    // Numbers: plain rows, then the others.
    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"DEGREES", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real0(u"PI", FC_NUMBER, u"PI()"),
    Real1(u"RADIANS", FC_NUMBER),
    Real1(u"ROUND", FC_NUMBER),
    Real2(u"ROUND", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN COT(%1) END)"),
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LN(%1) END)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG(10,%1) END)"),
    Real2(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(%2,%1) END)"),
    Real2(u"MAX", FC_NUMBER, u"GREATEST(%1,%2)"),
    Int2(u"MAX", FC_NUMBER, u"GREATEST(%1,%2)"),
    Real2(u"MIN", FC_NUMBER, u"LEAST(%1,%2)"),
    Int2(u"MIN", FC_NUMBER, u"LEAST(%1,%2)"),
    Real2(u"POWER", FC_NUMBER, u"(CASE WHEN %1 >= 0 OR FLOOR(%2) = %2 THEN POW(%1,%2) END)"),
    Real1(u"SQUARE", FC_NUMBER, u"POW(%1,2)"),
    Int1(u"SQUARE", FC_NUMBER, u"POW(%1,2)"),
    Real1(u"SQRT", FC_NUMBER, u"(CASE WHEN %1 >= 0 THEN SQRT(%1) END)"),

    // Type conversions; days are counted from 1900-01-01, 25567 days before the epoch.
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE\n\tWHEN %1 THEN '1'\n\tWHEN NOT %1 THEN '0' END)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"%1"),
    Function1(u"STR", FC_TYPE_CONVERSION, d, s, u"TO_CHAR(%1,'YYYY-MM-DD')").WithFlag(true),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"TO_CHAR(%1,'YYYY-MM-DD HH:MI:SS')").WithFlag(true),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"CAST(%1 AS TEXT)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"CAST(%1 AS TIMESTAMP_NTZ)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"CAST(%1 AS TIMESTAMP_NTZ)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t, u"DATEADD('DAY',FLOOR(%1),'1900-01-01 00:00:00'::TIMESTAMP_NTZ)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, u"CAST(%1 AS DATE)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"CAST(%1 AS DATE)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, u"CAST(DATEADD('DAY',FLOOR(%1),'1900-01-01'::DATE) AS DATE)"),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, u"(CASE\n\tWHEN %1 THEN 1\n\tWHEN NOT %1 THEN 0 END)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"TRUNC(%1)"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"TRUNC(%1)"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"FLOOR((EXTRACT(EPOCH FROM %1) / ( 60 * 60 * 24)) + (365 * 70 + 17))"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r, u"CAST(%1 AS DOUBLE)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, r, r, u"CAST(%1 AS DOUBLE)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, b, r, u"(CASE\n\tWHEN %1 THEN 1.0\n\tWHEN NOT %1 THEN 0.0 END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, u"((EXTRACT(EPOCH FROM %1) / ( 60 * 60 * 24)) + (365 * 70 + 17))"),

    // Logic.
    Function1(u"ISNULL", FC_LOGICAL, b, b, u"((CASE WHEN %1 OR NOT %1 THEN 1 END) IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, r, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, s, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, t, b, u"(%1 IS NULL)"),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, u"IFNULL(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, u"IFNULL(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, u"IFNULL(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, u"IFNULL(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, u"IFNULL(%1, %2)"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, i, i, u"ZEROIFNULL(%1)"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, u"ZEROIFNULL(%1)"),
    Function3(u"IIF", FC_LOGICAL, b, r, r, r, kIfThen),
    Function3(u"IIF", FC_LOGICAL, b, i, i, i, kIfThen),
    Function3(u"IIF", FC_LOGICAL, b, s, s, s, kIfThen),
    Function3(u"IIF", FC_LOGICAL, b, t, t, t, kIfThen),
    Function3(u"IIF", FC_LOGICAL, b, d, d, d, kIfThen),
    Function3(u"IIF", FC_LOGICAL, b, b, b, b, u"((%1 AND %2) OR ((NOT %1) AND %3))"),
    Function4(u"IIF", FC_LOGICAL, b, r, r, r, r, kIfThenElse),
    Function4(u"IIF", FC_LOGICAL, b, i, i, i, i, kIfThenElse),
    Function4(u"IIF", FC_LOGICAL, b, s, s, s, s, kIfThenElse),
    Function4(u"IIF", FC_LOGICAL, b, t, t, t, t, kIfThenElse),
    Function4(u"IIF", FC_LOGICAL, b, d, d, d, d, kIfThenElse),

    // Strings: plain rows, then the others.
    Function3(u"REGEXP_REPLACE", FC_STRING, s, s, s, s).WithFlag(true),
    Function1(u"ASCII", FC_STRING, s, i),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s),
    Function2(u"STARTSWITH", FC_STRING, s, s, b),
    Function2(u"ENDSWITH", FC_STRING, s, s, b),
    Function2(u"CONTAINS", FC_STRING, s, s, b),
    Function2(u"REGEXP_EXTRACT", FC_STRING, s, s, s, u"REGEXP_SUBSTR(%1,%2,1,1,'e')").WithFlag(true),
    Function2(u"REGEXP_MATCH", FC_STRING, s, s, b, u"(REGEXP_INSTR(%1,%2) > 0)").WithFlag(true),
    Function2(u"MAX", FC_STRING, s, s, s, u"GREATEST(%1,%2)"),
    Function2(u"MIN", FC_STRING, s, s, s, u"LEAST(%1,%2)"),
    Function1(u"CHAR", FC_STRING, r, s, u"(CASE WHEN (%1 >= 0) AND (%1 < 256) THEN CHR(FLOOR(%1)) END)"),
    Function2(u"LEFT", FC_STRING, s, r, s, u"(CASE WHEN %2 >= 0 THEN LEFT(%1,%2) END)"),
    Function2(u"RIGHT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 0 THEN (CASE WHEN %2 > LENGTH(%1) THEN %1 ELSE RIGHT(%1,%2) END) END)"),
    Function3(u"MID", FC_STRING, s, r, r, s, u"SUBSTR(%1,TRUNC(%2),%3)"),
    Function2(u"MID", FC_STRING, s, r, s, u"SUBSTR(%1,TRUNC(%2))"),
    Function1(u"SPACE", FC_STRING, r, s, u"(CASE WHEN %1 >= 0 THEN SPACE(%1) END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"POSITION(%2,%1)"),
    Function3(u"FIND", FC_STRING, s, s, r, i, u"(CASE WHEN %3 >= 0 THEN POSITION(%2,%1,%3) END)"),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Object(&MakeSplit),

    // Dates: each date-part function before its formulas.
    DatepartFunction1(u"DATENAME", t, s, u"TO_CHAR(%2, '%1')"),
    DatepartFormula(DATENAME, DP_QUARTER, u"CAST(DATE_PART('%1',%2) AS TEXT)"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"CAST(DATE_PART('%1',%2) AS TEXT)"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"CAST(FLOOR((6 + DATE_PART('DOY',%2) + DATE_PART('DOW', DATE_TRUNC('YEAR', %2))) / 7) AS TEXT)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CAST(FLOOR((6 + DATE_PART('DOY',%2) + ((7 + DATE_PART('DOW', DATE_TRUNC('YEAR', %2)) - %3) % 7)) / 7) AS "
        u"TEXT)"),
    DatepartFunction1(u"DATEPART", t, i, u"DATE_PART('%1',%2)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"(1 + DATE_PART('%1',%2))"),
    DatepartFormula(DATEPART, DP_WEEK, kWeekOfYear),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekOfYearFrom),
    DatepartFunction1(u"DATEPARSE", s, t, u"TO_TIMESTAMP(%2, %1)"),
    DatepartFunction2(u"DATEADD", i, t, t, u"DATEADD('%1',%2,%3)"),
    DatepartFunction2(u"DATEDIFF", t, t, i, u"DATEDIFF('%1',%2,%3)"),
    DatepartFormula(DATEDIFF, DP_WEEK, u"DATEDIFF('%1',DATEADD('DAY',1,%2),DATEADD('DAY',1,%3))"),
    DatepartFunction1(u"DATETRUNC", t, t, u"DATE_TRUNC('%1',%2)"),
    DatepartFormula(DATETRUNC, DP_WEEK, u"DATEADD('DAY',-1,DATE_TRUNC('%1',DATEADD('DAY',1,%2)))"),
    DatepartFormulaForCustomSOW(
        DATETRUNC, DP_WEEK, u"DATEADD('DAY',-((7 + DATE_PART('DOW',%2) - %3) % 7),DATE_TRUNC('DAY',%2))"),
    Function1(u"YEAR", FC_DATE, t, i),
    Function1(u"MONTH", FC_DATE, t, i),
    Function1(u"DAY", FC_DATE, t, i),
    Function2(u"MAX", FC_DATE, t, t, t, u"GREATEST(%1,%2)"),
    Function2(u"MAX", FC_DATE, d, d, d, u"GREATEST(%1,%2)"),
    Function2(u"MIN", FC_DATE, t, t, t, u"LEAST(%1,%2)"),
    Function2(u"MIN", FC_DATE, d, d, d, u"LEAST(%1,%2)"),
    Function0(u"TODAY", FC_DATE, d, u"CURRENT_DATE()"),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP()"),

    // Aggregates: plain rows, then the others.
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", kCountNonNull),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", kCountNonNull),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", kCountNonNull),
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
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN (STDDEV(%1) * SQRT(COUNT(%1) - 1) / "
        u"SQRT(COUNT(%1)) ) END)",
        kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VARIANCE(%1)", u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN POW(STDDEV(%1) * SQRT(COUNT(%1) - 1) / "
        u"SQRT(COUNT(%1)), 2) END)",
        kZeroUnlessNull),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(CASE WHEN %1 OR NOT %1 THEN 1 END)", kOneUnlessNull),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, u"COUNT(DISTINCT (CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 END))", kOneUnlessNull)
        .WithFlag(true),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"COUNT(DISTINCT %1)", kCountNonNull),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"COUNT(DISTINCT %1)", kCountNonNull),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"COUNT(DISTINCT %1)", u"(case when %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"MIN", FC_AGGREGATE, b, b, u"BOOL_AND(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, b, b, u"BOOL_OR(%1)", u"%1"),
    Agg(u"COLLECT", FC_AGGREGATE, g, g, u"(collect %1)", u"%1"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
};

// These are the codes the dialect's constructor hands to AddSupportedAggs. They are not in
// ascending order, and the list is passed on in exactly this order, so a new code should be placed
// with care and the list not sorted.
constexpr int kAggs[] = {
    8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28, 30, 29, 31, 32, 33};

} // namespace SnowflakeRows

// The rows are turned into a table once and shared by reference, so callers must not expect a
// table of their own.
const FunctionTable::Table &SnowflakeFunctionTable()
{
    // A static inside the function is built on the first call, and the language makes that safe
    // when several threads arrive together. It also means a dialect constructed during program
    // start finds the table ready, whatever order the source files are initialised in. The
    // reference stays valid until the program ends.
    static const FunctionTable::Table table = FunctionTable::MakeTable("Snowflake", SnowflakeRows::kRows);
    return table;
}

// The constant array is offered as a vector because that is the type the constructor passes on.
const std::vector<int> &SnowflakeSupportedAggs()
{
    // Copied on the first call, in array order; later calls return the same vector.
    static const std::vector<int> aggs(std::begin(SnowflakeRows::kAggs), std::end(SnowflakeRows::kAggs));
    return aggs;
}
