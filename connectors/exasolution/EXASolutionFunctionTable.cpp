// The rows of the EXASolution dialects' function table, in the order they are registered. A value
// outside a function's domain becomes NULL through a CASE. In the date-part functions "%1" is
// FormatDatepart's keyword; the parts that have a formula here are written with it instead.
#include "connectors/exasolution/EXASolutionFunctionTable.h"

// A namespace of its own: the tables' letters stay out of the other files of a batch.
namespace EXASolutionRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATEADD;
using Expression::DATEDIFF;
using Expression::DATENAME;
using Expression::DATEPART;
using Expression::DATETRUNC;
using Expression::DP_DAYOFYEAR;
using Expression::DP_HOUR;
using Expression::DP_MINUTE;
using Expression::DP_MONTH;
using Expression::DP_QUARTER;
using Expression::DP_SECOND;
using Expression::DP_WEEK;
using Expression::DP_WEEKDAY;
using Expression::DP_YEAR;
using Expression::OPFN_EQUALS;
using Expression::OPFN_GEQUAL;
using Expression::OPFN_GREATER;
using Expression::OPFN_LEQUAL;
using Expression::OPFN_LESS;
using Expression::OPFN_MINUS;
using Expression::OPFN_NEQUAL;
using Expression::OPFN_PLUS;

// The guard lets a negative base through only with a whole exponent, recognised by its zero
// fraction. With -8 and 3, 3 - TRUNC(3) is 0 and POWER gives -512; with -8 and 0.5 the fraction is
// 0.5, neither condition holds and the result is NULL. A null base matches nothing either and ends
// in the ELSE. The rows that take i, i call POWER without this guard.
constexpr const char16_t *kPower =
    u"CASE WHEN %1>= 0 OR (%1 < 0 AND (%2 - TRUNC(%2))=0)THEN POWER(%1,%2) ELSE NULL END";
constexpr const char16_t *kSquare = u"POWER(%1, 2)";
// No format is given, so a string is read by the session's timestamp format, and the same text may
// be read differently under another setting.
constexpr const char16_t *kToTimestamp = u"TO_TIMESTAMP(%1)";
// The cast drops the time of day, so the timestamp 2024-03-05 17:30 becomes 2024-03-05. The DATE
// row for r does not use this text, because there the value is a count of days to be added to
// 1900-01-01.
constexpr const char16_t *kToDate = u"TRUNC(CAST(%1 AS DATE))";
// The b row of ISNULL has a CASE instead: it turns true and false into 0 and what is left into 1,
// then compares with 1, so its argument can be a whole condition and not just a column.
constexpr const char16_t *kIsNull = u"%1 IS NULL";
// IFNULL(NULL, 7) gives 7 and IFNULL(3, 7) gives 3; if both arguments are null the result is null.
// Each row takes two arguments of one type, so the result has the same type whichever is chosen.
constexpr const char16_t *kCoalesce = u"COALESCE(%1, %2)";
// Keeps a null from spreading through arithmetic: ZN(NULL) + 5 gives 5, where NULL + 5 would be
// NULL.
constexpr const char16_t *kZeroIfNull = u"COALESCE(%1, 0)";
// Compares two values within one row of data. MAX over a group has a single argument and its own
// Agg rows, so the number of arguments decides whether the name MAX leads to GREATEST or to the
// aggregate.
constexpr const char16_t *kGreatest = u"GREATEST(%1, %2)";
// The two-argument MIN rows match the MAX rows type for type, so a type added to one belongs in
// the other too.
constexpr const char16_t *kLeast = u"LEAST(%1, %2)";
// The second test is NOT %1 and not a plain ELSE, because a null condition must not fall into the
// false branch: for null both tests are unknown and the result is NULL. The condition's text
// therefore appears twice in the query. The row with b results joins AND and OR instead, which
// keeps its result a condition.
constexpr const char16_t *kIif3 = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)";
// The ELSE carries the fourth argument, the value for a null condition: IIF(NULL, 'a', 'b', 'c')
// gives 'c', and a false condition gives 'b'. Without the second test, false and null would both
// end in %4.
constexpr const char16_t *kIif4 = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)";
// %1 is the upper-case keyword and %2 the date. DATEPART and DATENAME both start from this text,
// and their DatepartFormula rows replace it for single parts. FormatDatepart returns DAY for the
// day of the year and the day of the week as well, so without those formulas February 3 would give
// 3 as its day of the year instead of 34.
constexpr const char16_t *kExtract = u"EXTRACT(%1 FROM %2)";
// Counting months from 0 puts each three in one quarter: May gives (5 - 1) / 3 + 1 = 2.33, which
// FLOOR makes 2, and December gives 4.67, so 4. FLOOR comes before the cast, which then has no
// fraction to round. The date is %1 here because QUARTER takes nothing else; the DATEPART formula
// repeats the text with %2, as its %1 is the keyword.
constexpr const char16_t *kQuarter = u"CAST( FLOOR( (EXTRACT(MONTH FROM %1) - 1) / 3 + 1 ) AS INTEGER)";
// The generic DATEDIFF keeps its leading blank.
constexpr const char16_t *kDaysBetween = u" DAYS_BETWEEN(%3, %2)";
// The last text of an Agg row matches what the aggregate gives over a single row. One value has no
// spread, so the population forms STDEVP and VARP give 0.0, or NULL for a null. The sample forms
// STDEV and VAR divide by n - 1, which is 0 for one value, so their rows have NULL there.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";
// False counts as 1 like true, since COUNT counts known values and not conditions that hold. The
// group form beside it agrees: it turns false into 0, which COUNT includes, and null into NULL,
// which COUNT skips.
constexpr const char16_t *kCountOfBool = u"(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 1 ELSE 0 END)";
// COUNT and COUNTD can share this because a single row holds at most one distinct value.
constexpr const char16_t *kCountOfValue = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";
// Week 1 holds January 1; weeks start on Sunday, or (custom start of week) on the day in %3.
constexpr const char16_t *kWeekOfYear = u"FLOOR((7 + TO_NUMBER(TO_CHAR(%2,'DDD')) - 1 + "
                                        u"TO_NUMBER(TO_CHAR(TRUNC(CAST(%2 AS DATE), 'YYYY'), 'D')) - 1) / 7)";
// MOD gives how many days January 1 lies after the start of its week, with %3 numbered like 'D'.
// The 7 inside keeps its operand from going negative: for D 1 and start 2 it is 6, not -1. With D
// 4 and start 2, MOD(9, 7) is 2, so day 1 gives FLOOR(9 / 7) = 1, day 5 FLOOR(13 / 7) = 1 and day
// 6 FLOOR(14 / 7) = 2. The outer 7 makes the first week 1 and not 0. With start 1 the result
// equals kWeekOfYear's.
constexpr const char16_t *kWeekOfYearFromStart =
    u"FLOOR((7 + TO_NUMBER(TO_CHAR(%2,'DDD')) - 1 + MOD(7 + TO_NUMBER(TO_CHAR(TRUNC(CAST(%2 AS DATE), 'YYYY'), "
    u"'D')) - %3, 7))/ 7)";

// The six comparisons of two values of a type, in their order.
#define EXASOLUTION_COMPARISONS(type)                                                                                  \
    Function2(OPFN_EQUALS, FC_OPERATOR, type, type, b, u"(%1 = %2)"),                                                  \
        Function2(OPFN_GREATER, FC_OPERATOR, type, type, b, u"(%1 > %2)"),                                             \
        Function2(OPFN_LESS, FC_OPERATOR, type, type, b, u"(%1 < %2)"),                                                \
        Function2(OPFN_GEQUAL, FC_OPERATOR, type, type, b, u"(%1 >= %2)"),                                             \
        Function2(OPFN_LEQUAL, FC_OPERATOR, type, type, b, u"(%1 <= %2)"),                                             \
        Function2(OPFN_NEQUAL, FC_OPERATOR, type, type, b, u"(%1 <> %2)")

// Conversions between dates and numbers share one zero, 1900-01-01: DATE adds days to it, INT
// subtracts it, and FLOAT subtracts 2415021, its Julian day number, so 1900-01-03 06:00 becomes 2
// + 21600 / 86400 = 2.25. A base changed in one row would disagree with the others. In DATEDIFF %2
// is the start and %3 the end, which moves a custom start of week to %4; the other date-part
// functions have it in %3. DATEDIFF's general text counts days, so parts longer or shorter than a
// day need their own formula.
constexpr Row kEXASolutionRows[] = {
    Function2(Expression::OPFN_LOGICAL_OR, FC_OPERATOR, b, b, b, u"(%1 OR %2)"),
    Function2(Expression::OPFN_LOGICAL_AND, FC_OPERATOR, b, b, b, u"(%1 AND %2)"),
    Function1(Expression::OPFN_LOGICAL_NOT, FC_OPERATOR, b, b, u"(NOT %1)"),
    Function2(OPFN_EQUALS, FC_OPERATOR, b, b, b, u"(%1 AND %2 OR NOT %1 AND NOT %2)"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, b, b, b, u"(%1 AND NOT %2 OR NOT %1 AND %2)"),
    EXASOLUTION_COMPARISONS(r),
    EXASOLUTION_COMPARISONS(s),
    EXASOLUTION_COMPARISONS(t),
    Function2(OPFN_PLUS, FC_OPERATOR, r, r, r, u"(%1 + %2)"),
    Function2(OPFN_PLUS, FC_OPERATOR, i, i, i, u"(%1 + %2)"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, u"(%1 + %2)"),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, u"(%1 + NUMTODSINTERVAL(%2, 'day'))"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, r, t, u"(CAST(%1 AS TIMESTAMP) + NUMTODSINTERVAL(%2, 'day'))"),
    Function2(OPFN_PLUS, FC_OPERATOR, s, s, s, u"(CASE WHEN %1 IS NULL OR %2 IS NULL THEN NULL ELSE %1 || %2 END)"),
    Function2(OPFN_MINUS, FC_OPERATOR, r, r, r, u"(%1 - %2)"),
    Function2(OPFN_MINUS, FC_OPERATOR, i, i, i, u"(%1 - %2)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, u"(%1 - %2)"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t, u"(%1 - NUMTODSINTERVAL(%2, 'day'))"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, r, t, u"(CAST(%1 AS TIMESTAMP) - NUMTODSINTERVAL(%2, 'day'))"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, t, r, u"SECONDS_BETWEEN(%1, %2) / (60*60*24)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, r, r, r, u"(%1 * %2)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, i, i, i, u"(%1 * %2)"),
    Function2(Expression::OPFN_DIVIDE, FC_OPERATOR, r, r, r, u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 / %2 END)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, r, r, r, u"(CASE WHEN %2 = 0 THEN NULL ELSE MOD(%1,%2) END)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"(CASE WHEN %2 = 0 THEN NULL ELSE MOD(%1,%2) END)"),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, i, i, r, u"POWER(%1,%2)"),
    Function1(OPFN_MINUS, FC_OPERATOR, r, r, u"(-%1)"),
    Function1(OPFN_MINUS, FC_OPERATOR, i, i, u"(-%1)"),
    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"COT", FC_NUMBER, u"CASE WHEN TAN(%1) = 0 THEN NULL ELSE 1/TAN(%1) END"),
    Real1(u"DEGREES", FC_NUMBER, u"(%1 * 45 / ATAN(1))"),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"LN", FC_NUMBER, u"CASE WHEN %1 > 0 THEN LN(%1) ELSE NULL END"),
    Real1(u"LOG", FC_NUMBER, u"CASE WHEN %1 > 0  THEN LOG(10,%1) ELSE NULL END"),
    Real2(u"LOG", FC_NUMBER, u"CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(%2,%1) ELSE NULL END"),
    Real2(u"MAX", FC_NUMBER, kGreatest),
    Int2(u"MAX", FC_NUMBER, kGreatest),
    Real2(u"MIN", FC_NUMBER, kLeast),
    Int2(u"MIN", FC_NUMBER, kLeast),
    Real0(u"PI", FC_NUMBER, u"(4 * ATAN(1))"),
    Real2(u"POWER", FC_NUMBER, kPower),
    Function2(u"POWER", FC_NUMBER, i, i, r),
    Real1(u"RADIANS", FC_NUMBER, u"(%1 * ATAN(1) / 45)"),
    Real1(u"ROUND", FC_NUMBER),
    Real2(u"ROUND", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"SQUARE", FC_NUMBER, kSquare),
    Int1(u"SQUARE", FC_NUMBER, kSquare),
    Real1(u"SQRT", FC_NUMBER, u"CASE WHEN %1 >= 0 THEN SQRT(%1) ELSE NULL END"),
    Real1(u"TAN", FC_NUMBER),
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE\n\tWHEN %1 THEN '1'\n\tWHEN NOT %1 THEN '0'\n\tELSE NULL END)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"(%1)"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"TO_CHAR(%1, 'Mon DD YYYY HH24:MI:SS')"),
    Function1(u"STR", FC_TYPE_CONVERSION, d, s, u"TO_CHAR(%1, 'Mon DD YYYY')"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"TO_CHAR(%1)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, kToTimestamp),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, kToTimestamp),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, kToDate),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, kToDate),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, u"(CAST('1900-01-01' AS DATE) + CAST(%1 AS INTEGER))"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t,
        u"(CAST(CAST('1900-01-01' AS DATE) + CAST(%1 AS INTEGER) AS TIMESTAMP) +  CAST((%1 - CAST(%1 AS INTEGER)) * "
        u"24 AS INTEGER) * INTERVAL '1' HOUR + CAST((%1 * 24  - CAST(%1 * 24 AS INTEGER)) * 60 AS INTEGER) * "
        u"INTERVAL '1' MINUTE + CAST((%1 * 24 * 60  - CAST(%1 * 24 * 60 AS INTEGER)) * 60 AS DECIMAL(6)) * "
        u"INTERVAL '1' SECOND)"),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, u"(CASE\n\tWHEN %1 THEN 1\n\tWHEN NOT %1 THEN 0\n\tELSE NULL END)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"ROUND(TRUNC(TO_NUMBER(%1)),0)"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"ROUND(TRUNC(%1),0)"),
    Function1(u"INT", FC_TYPE_CONVERSION, d, i, u"%1 - CAST('1900-01-01' AS DATE)"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"(CAST(%1 AS DATE) - CAST('1900-01-01' AS DATE))"),
    Function1(
        u"FLOAT", FC_TYPE_CONVERSION, b, r, u"(CASE\n\tWHEN %1 THEN 1.0\n\tWHEN NOT %1 THEN 0.0\n\tELSE NULL END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r, u"TO_NUMBER(%1)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, d, r, u"TO_NUMBER(TO_CHAR(%1, 'J')) - 2415021.0"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r,
        u"TO_NUMBER(TO_CHAR(%1, 'J')) - 2415021.0 + ( (HOUR(%1) * 3600) + (MINUTE(%1) * 60) + SECOND(%1) ) / "
        u"86400.0"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, r, r, u"(%1 + 0.0)"),
    Function1(u"INT", FC_TYPE_CONVERSION, i, i, u"(%1)").WithFlag(false),
    Function1(u"ISNULL", FC_LOGICAL, b, b, u"(CASE WHEN %1 THEN 0 WHEN NOT %1 THEN 0 ELSE 1 END)=1"),
    Function1(u"ISNULL", FC_LOGICAL, r, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, s, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, t, b, kIsNull),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kCoalesce),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, i, i, kZeroIfNull),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, r, r, kZeroIfNull),
    Function2(u"MAX", FC_STRING, s, s, s, kGreatest),
    Function2(u"MIN", FC_STRING, s, s, s, kLeast),
    Function1(u"CHAR", FC_STRING, r, s, u"(CASE WHEN ((%1 >= 0) AND (%1 < 128)) THEN CHR(%1) ELSE NULL END)"),
    Function1(u"ASCII", FC_STRING, s, i, u"ASCII(LEFT(%1, 1))"),
    Function2(u"LEFT", FC_STRING, s, r, s, u"SUBSTR(%1, 1, %2)"),
    Function2(u"RIGHT", FC_STRING, s, r, s, u"SUBSTR(%1, GREATEST(1, LENGTH(%1) - FLOOR(%2) + 1))"),
    Function3(u"MID", FC_STRING, s, r, r, s, u"SUBSTR(%1,%2,%3)"),
    Function2(u"MID", FC_STRING, s, r, s, u"SUBSTR(%1,%2)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"INSTR(%1,%2)"),
    Function3(u"FIND", FC_STRING, s, s, r, i, u"INSTR(%1,%2,%3)"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s),
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"(SUBSTR(%1, 1, LENGTH(%2)) = %2)"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b,
        u"(SUBSTR(RTRIM(%1), GREATEST(1, LENGTH(RTRIM(%1)) - LENGTH(%2) + 1), LENGTH(%2)) = %2)"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(INSTR(%1,%2) > 0)"),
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

    DatepartFunction1(u"DATEPART", t, i, kExtract),
    Function1(u"QUARTER", FC_DATE, t, i, kQuarter),
    DatepartFormula(DATEPART, DP_QUARTER, u"CAST( FLOOR( (EXTRACT(MONTH FROM %2) - 1) / 3 + 1 ) AS INTEGER)"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"TO_NUMBER(TO_CHAR(%2,'DDD'))"),
    DatepartFormula(DATEPART, DP_WEEK, kWeekOfYear),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekOfYearFromStart),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"TO_NUMBER(TO_CHAR(%2,'D'))"),
    DatepartFunction1(u"DATENAME", t, s, kExtract),
    DatepartFormula(DATENAME, DP_QUARTER, u"CAST( (EXTRACT(MONTH FROM %2) - 1) / 3 + 1 AS INTEGER)"),
    DatepartFormula(DATENAME, DP_MONTH, u"TO_CHAR(%2, 'MONTH')"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"TO_CHAR(FLOOR((7 + TO_NUMBER(TO_CHAR(%2,'DDD')) - 1 + TO_NUMBER(TO_CHAR(TRUNC(CAST(%2 AS DATE), 'YYYY'), "
        u"'D')) - 1) / 7))"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"TO_CHAR(FLOOR((7 + TO_NUMBER(TO_CHAR(%2,'DDD')) - 1 + MOD(7 + TO_NUMBER(TO_CHAR(TRUNC(CAST(%2 AS DATE), "
        u"'YYYY'), 'D')) - %3, 7))/ 7))"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"TO_CHAR(%2, 'DDD')"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"TO_CHAR(%2, 'DAY')"),
    DatepartFunction2(u"DATEADD", i, t, t, u"(%3 + %2 * INTERVAL '1' %1)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"ADD_MONTHS(%3, (3 * %2))"),
    DatepartFormula(DATEADD, DP_MONTH, u"ADD_MONTHS(%3, %2)"),
    DatepartFormula(DATEADD, DP_WEEK, u"(%3 + (7 * %2))"),
    DatepartFunction2(u"DATEDIFF", t, t, i, kDaysBetween),
    DatepartFunction2(u"DATEDIFF", d, t, i, kDaysBetween),
    DatepartFunction2(u"DATEDIFF", t, d, i, kDaysBetween),
    DatepartFunction2(u"DATEDIFF", d, d, i, kDaysBetween),
    DatepartFormula(DATEDIFF, DP_YEAR,
        u"CASE WHEN %2 IS NULL OR %3 IS NULL THEN CAST(NULL AS INTEGER) ELSE (EXTRACT(YEAR FROM %3) - EXTRACT(YEAR "
        u"FROM %2)) END"),
    DatepartFormula(DATEDIFF, DP_QUARTER,
        u"FLOOR(MONTHS_BETWEEN(TRUNC( CAST(%3 AS DATE), 'Q' ), TRUNC( CAST(%2 AS DATE), 'Q' )) / 3)"),
    DatepartFormula(DATEDIFF, DP_MONTH,
        u"FLOOR(MONTHS_BETWEEN(TRUNC( CAST(%3 AS DATE), 'MONTH' ), TRUNC( CAST(TO_DATE(%2, 'YYYY-MM-DD') AS DATE), "
        u"'MONTH' )))"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"ABS(FLOOR((DAYS_BETWEEN(%3,'1995-01-01') -  MOD(7 + TO_NUMBER(TO_CHAR(%3,'D'))- 1, 7) - "
        u"DAYS_BETWEEN(%2,'1995-01-01') + MOD(7 + TO_NUMBER(TO_CHAR(%2,'D'))- 1, 7))/7))"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"ABS(FLOOR((DAYS_BETWEEN(%3,'1995-01-01') -  MOD(7 + TO_NUMBER(TO_CHAR(%3,'D'))- %4, 7) - "
        u"DAYS_BETWEEN(%2,'1995-01-01') + MOD(7 + TO_NUMBER(TO_CHAR(%2,'D'))- %4, 7))/7))"),
    DatepartFormula(DATEDIFF, DP_HOUR, u"HOURS_BETWEEN(%3, %2)"),
    DatepartFormula(DATEDIFF, DP_MINUTE, u"MINUTES_BETWEEN(%3, %2)"),
    DatepartFormula(DATEDIFF, DP_SECOND, u"SECONDS_BETWEEN(%3, %2)"),
    DatepartFormulaForCustomSOW(
        DATETRUNC, DP_WEEK, u"DATE_TRUNC('DAY',%2) -  MOD(CAST(TO_CHAR(%2, 'D') AS INT) + 7 - %3, 7)"),
    DatepartFunction1(u"DATETRUNC", t, t, u"DATE_TRUNC( '%1', %2 )"),
    Function2(u"MAX", FC_DATE, t, t, t, kGreatest),
    Function2(u"MAX", FC_DATE, d, d, d, kGreatest),
    Function2(u"MIN", FC_DATE, t, t, t, kLeast),
    Function2(u"MIN", FC_DATE, d, d, d, kLeast),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP"),
    Function0(u"TODAY", FC_DATE, d, u"TRUNC(CURRENT_DATE, 'DD')"),
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV_SAMP(%1)", u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VAR_SAMP(%1)", u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VAR_POP(%1)", kZeroUnlessNull),
    Agg2(u"COVAR", FC_AGGREGATE, r, r, r, u"COVAR_SAMP(%1, %2)", u"NULL"),
    Agg2(u"COVARP", FC_AGGREGATE, r, r, r, u"COVAR_POP(%1, %2)",
        u"(CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg2(u"CORR", FC_AGGREGATE, r, r, r, u"CORR(%1, %2)", u"NULL"),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)", kCountOfBool),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", kCountOfValue),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", kCountOfValue),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", kCountOfValue),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, u"COUNT(DISTINCT (CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END))",
        kCountOfBool),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"COUNT(DISTINCT %1)", kCountOfValue),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"COUNT(DISTINCT %1)", kCountOfValue),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"COUNT(DISTINCT %1)", kCountOfValue),
    Agg(u"MIN", FC_AGGREGATE, b, b, u"(MIN(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)=1)", u"%1")
        .WithFlag(false),
    Agg(u"MIN", FC_AGGREGATE, r, r, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, i, i, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, s, s, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, t, t, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, d, d, u"MIN(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, b, b, u"(MAX(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)=1)", u"%1")
        .WithFlag(false),
    Agg(u"MAX", FC_AGGREGATE, r, r, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, i, i, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, s, s, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, t, t, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, d, d, u"MAX(%1)", u"%1"),
    Agg(u"MEDIAN", FC_AGGREGATE, r, r, u"MEDIAN(%1)", u"%1").WithFlag(false),
    Agg2(u"PERCENTILE", FC_AGGREGATE, r, f, r, u"PERCENTILE_CONT(%2) WITHIN GROUP (ORDER BY %1 ASC)", u"%1")
        .WithFlag(false),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
};

#undef EXASOLUTION_COMPARISONS

// Table and rows are both constexpr, so they are ready before any dialect singleton asks for them,
// whatever the start-up order of the files. The array is passed without a count, so a new row
// needs no change here.
constexpr Table kEXASolutionTable = MakeTable("EXASolution", kEXASolutionRows);

} // namespace EXASolutionRows

// The reference is to a constant that lives as long as the program, so a caller may keep it. Both
// dialects register this one table, so a changed row changes the SQL for servers of either
// version.
const FunctionTable::Table &EXASolutionFunctionTable()
{
    return EXASolutionRows::kEXASolutionTable;
}
