// The rows of the Drill dialect's function table, in the order they are registered.
#include "connectors/drill/DrillFunctionTable.h"

#include "connectors/hive/HiveFunctions.h"

namespace DrillRows {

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

// REPLACE through REGEXP_REPLACE, whose Java patterns read "$" and "\" in the replacement: literal
// arguments are escaped to stand for themselves.
Expression::FunctionRef MakeReplace(const BaseDialect &dialect)
{
    // The function table's rows are constants and cannot hold a shared object, so the Object row
    // stores the address of this function, and the replacement is built here once a dialect is at
    // hand. Without the escaping a literal replacement such as $1 would be read as a reference to
    // the first captured group instead of as two plain characters.
    return std::make_shared<HiveReplaceFunction>(dialect, HiveReplaceFunction::kDollarAndBackslash);
}

// The operator rows pick these by position: 0 is =, 1 is >, 2 is <, 3 is >=, 4 is <= and 5 is <>.
// Reordering the list would silently change what the operators mean, for instance OPFN_GEQUAL,
// which takes entry 3. The outer parentheses keep each comparison whole when its text is placed
// inside a larger expression. Booleans do not use this list; their rows spell equality with AND,
// OR and NOT, which also gives NULL when either side is NULL.
constexpr const char16_t *kCompare[] = {
    u"(%1 = %2)", u"(%1 > %2)", u"(%1 < %2)", u"(%1 >= %2)", u"(%1 <= %2)", u"(%1 <> %2)"};
// The two-argument MAX, for numbers, strings and dates alike. The NULL tests must come before the
// comparison: with 5 and NULL, the test 5 < NULL is unknown, so the CASE would fall through to
// ELSE and return 5 instead of NULL. With 3 and 7, 3 < 7 holds and the second is returned; equal
// values return the first. Each argument's text is written three times into the statement, so a
// long expression nested in several of these grows quickly.
constexpr const char16_t *kGreater =
    u"(CASE\n\tWHEN %1 IS NULL THEN NULL\n\tWHEN %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %2\n\tELSE %1 END)";
// The two-argument MIN, the mirror image of the text above: only the direction of the comparison
// differs, and the same NULL tests guard it. With 7 and 3, 7 > 3 holds and 3 is returned; with 3
// and 7 the comparison fails and ELSE returns 3. A change to the handling of NULL or of ties
// belongs in both texts, or MIN and MAX will disagree.
constexpr const char16_t *kLesser =
    u"(CASE\n\tWHEN %1 IS NULL THEN NULL\n\tWHEN %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %2\n\tELSE %1 END)";
// The condition is tested twice because it has three outcomes. When it is NULL, NOT of it is NULL
// as well, so neither WHEN matches and the result is NULL. A plain ELSE %3 would be shorter but
// would treat an unknown condition as false. With x NULL, a condition x > 1 therefore gives
// neither the second nor the third argument. Boolean results do not use this text; their IIF row
// combines the arguments with AND and OR.
constexpr const char16_t *kIfThen = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)";
// The four-argument form, where the last argument answers for an unknown condition. For the
// arguments x > 1, 'a', 'b' and 'c', x = 2 gives 'a', x = 0 gives 'b' and a NULL x gives 'c'. The
// second WHEN is what tells false from unknown; replacing it with a plain ELSE would leave no way
// to reach the fourth argument.
constexpr const char16_t *kIfThenElse = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)";
// Equals COUNT over a single row: a value counts as 1 and NULL as 0, and the result itself is
// never NULL. The COUNTD rows share it because one row holds at most one distinct value. In the
// aggregate rows it follows the real aggregate's text, in the place where SUM, AVG, MIN and MAX
// have the bare argument.
constexpr const char16_t *kCountNonNull = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";
// The same count for booleans, written so that the argument stands only as a condition and not as
// the operand of IS NULL. TRUE matches the first WHEN and FALSE the second, both giving 1; NULL
// matches neither and gives 0. The two branches look redundant, but dropping the second would
// count FALSE as 0.
constexpr const char16_t *kCountKnown = u"(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 1 ELSE 0 END)";
// The population variance and deviation of a single value: its mean is the value itself, so the
// squared difference is 0 and dividing by one row leaves 0. A value of 5 thus gives 0.0, and NULL
// stays NULL. The sample forms, STDEV and VAR, divide by one less than the number of rows, which
// is undefined for one row, so their rows have NULL here instead.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";
// The week of the year, counted from its first day's week ("e": Monday 1 to Sunday 7); the custom
// forms start weeks on their last argument.
constexpr const char16_t *kWeekOfYear = u"FLOOR((7 + CAST(TO_CHAR(%2, 'D') AS INTEGER) - 1 + "
                                        u"CAST(TO_CHAR(DATE_TRUNC('YEAR', %2), 'e') AS INTEGER)) / 7)";
// MOD gives how many days January 1 lies after the chosen start of the week, 0 to 6; the 7 added
// inside keeps its operand positive. In 2024 January 1 is a Monday, "e" 1. With weeks from Sunday,
// 7, the offset is MOD(7 + 1 - 7, 7) = 1: January 6 gives FLOOR((7 + 6 - 1 + 1) / 7) = 1 and
// January 7 gives FLOOR(14 / 7) = 2. As the offset stays below 7, January 1 is in week 1 whatever
// the start day. DATENAME's custom week row repeats this formula inside a cast, so change both
// together.
constexpr const char16_t *kWeekOfYearFrom = u"FLOOR((7 + CAST(TO_CHAR(%2, 'D') AS INTEGER) - 1 + MOD(7 + "
                                            u"CAST(TO_CHAR(DATE_TRUNC('YEAR', %2), 'e') AS INTEGER) - %3, 7)) / 7)";

// In ordinary rows %1 is the first argument. In DATENAME, DATEPART, DATEADD, DATEDIFF and
// DATETRUNC rows %1 is the part's name and the arguments start at %2, so DATEDIFF subtracts %2
// from %3; custom week rows put the week's start last. CASE guards turn inputs outside a
// function's domain into NULL: division by 0, LN of 0, SQRT of -1. MOD of "e" by 7 makes Sunday 0,
// so truncating a Wednesday, "e" 3, to its week goes back three days to Sunday, and DATEPART
// numbers Sunday 1 and Saturday 7.
constexpr Row kRows[] = {
    // Operators.
    Function2(Expression::OPFN_LOGICAL_OR, FC_OPERATOR, b, b, b, u"(%1 OR %2)"),
    Function2(Expression::OPFN_LOGICAL_AND, FC_OPERATOR, b, b, b, u"(%1 AND %2)"),
    Function1(Expression::OPFN_LOGICAL_NOT, FC_OPERATOR, b, b, u"(NOT %1)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, b, b, b, u"(%1 AND %2 OR NOT %1 AND NOT %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, b, b, b, u"(%1 AND NOT %2 OR NOT %1 AND %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, r, r, b, kCompare[0]),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, r, r, b, kCompare[1]),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, r, r, b, kCompare[2]),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, r, r, b, kCompare[3]),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, r, r, b, kCompare[4]),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, r, r, b, kCompare[5]),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, s, s, b, kCompare[0]),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, s, s, b, kCompare[1]),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, s, s, b, kCompare[2]),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, s, s, b, kCompare[3]),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, s, s, b, kCompare[4]),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, s, s, b, kCompare[5]),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, t, t, b, kCompare[0]),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, t, t, b, kCompare[1]),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, t, t, b, kCompare[2]),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, t, t, b, kCompare[3]),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, t, t, b, kCompare[4]),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, t, t, b, kCompare[5]),
    Real2(Expression::OPFN_PLUS, FC_OPERATOR, u"(%1 + %2)"),
    Int2(Expression::OPFN_PLUS, FC_OPERATOR, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, r, t,
        u"TO_TIMESTAMP(CAST(UNIX_TIMESTAMP(%1, 'yyyy-MM-dd HH:mm:ss.SSS') AS BIGINT) + (%2 * 86400))"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, d, i, d, u"(%1 + %2 * INTERVAL '1' DAY)"),
    Real2(Expression::OPFN_MINUS, FC_OPERATOR, u"(%1 - %2)"),
    Int2(Expression::OPFN_MINUS, FC_OPERATOR, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, r, t,
        u"TO_TIMESTAMP(CAST(UNIX_TIMESTAMP(%1, 'yyyy-MM-dd HH:mm:ss.SSS') AS BIGINT) - (%2 * 86400))"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, d, i, d, u"(%1 - %2 * INTERVAL '1' DAY)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, d, d, i, u"CAST(EXTRACT(DAY FROM DATE_SUB(%1, %2)) AS INTEGER)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, t, r,
        u"(CAST(EXTRACT(DAY FROM CAST(%1 AS DATE) - CAST(%2 AS DATE)) AS INTEGER) + (EXTRACT(HOUR FROM %1) - "
        u"EXTRACT(HOUR FROM %2) + (EXTRACT(MINUTE FROM %1) - EXTRACT(MINUTE FROM %2) + (EXTRACT(SECOND FROM %1) - "
        u"EXTRACT(SECOND FROM %2)) / 60.0) / 60.0) / 24.0)"),
    Real2(Expression::OPFN_MULTIPLY, FC_OPERATOR, u"(%1 * %2)"),
    Int2(Expression::OPFN_MULTIPLY, FC_OPERATOR, u"(%1 * %2)"),
    Real2(Expression::OPFN_DIVIDE, FC_OPERATOR, u"(CASE WHEN %2 = 0 THEN NULL ELSE (CAST(%1 AS DOUBLE) / %2) END)"),
    Int2(Expression::OPFN_MODULO, FC_OPERATOR, u"MOD(%1, %2)"),
    Real2(Expression::OPFN_MODULO, FC_OPERATOR, u"MOD(%1, %2)"),
    Real2(Expression::OPFN_POWER, FC_OPERATOR, u"(CASE WHEN %1 >= 0 OR FLOOR(%2) = %2 THEN POW(%1, %2) END)"),
    Real1(Expression::OPFN_MINUS, FC_OPERATOR, u"(-%1)"),
    Int1(Expression::OPFN_MINUS, FC_OPERATOR, u"(-%1)"),

    // Numbers.
    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real1(u"CEILING", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN 1.0/TAN(%1) ELSE NULL END)"),
    Real1(u"DEGREES", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Real1(u"LN", FC_NUMBER, u"CASE WHEN %1 > 0 THEN LOG(%1) ELSE NULL END"),
    Real1(u"LOG", FC_NUMBER, u"CASE WHEN %1 > 0 THEN LOG10(%1) ELSE NULL END"),
    Real2(u"LOG", FC_NUMBER, u"CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(%2,%1) ELSE NULL END"),
    Real2(u"MAX", FC_NUMBER, kGreater),
    Int2(u"MAX", FC_NUMBER, kGreater),
    Real2(u"MIN", FC_NUMBER, kLesser),
    Int2(u"MIN", FC_NUMBER, kLesser),
    Real0(u"PI", FC_NUMBER),
    Real2(u"POWER", FC_NUMBER, u"(CASE WHEN %1 >= 0 OR FLOOR(%2) = %2 THEN POW(%1,%2) END)"),
    Real1(u"RADIANS", FC_NUMBER),
    Real1(u"ROUND", FC_NUMBER),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(%1, %2)"),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"SQUARE", FC_NUMBER, u"POW(%1,2)"),
    Int1(u"SQUARE", FC_NUMBER, u"POW(%1,2)"),
    Real1(u"SQRT", FC_NUMBER, u"CASE WHEN %1 >= 0 THEN SQRT(%1) ELSE NULL END"),
    Real1(u"TRUNC", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),

    // Type conversions; days are counted from 1900-01-01.
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE WHEN %1 THEN '1' WHEN NOT %1 THEN '0' ELSE NULL END)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"CAST(%1 AS VARCHAR)"),
    Function1(u"STR", FC_TYPE_CONVERSION, d, s, u"TO_CHAR(%1,'yyyy-MM-dd')"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"TO_CHAR(%1,'yyyy-MM-dd HH:mm:ss')"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"CAST(%1 AS VARCHAR)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t,
        u"DATE_ADD({ts '1900-01-01 00:00:00'}, CAST(%1 AS INTEGER) * INTERVAL '1' DAY)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, u"CAST(%1 AS DATE)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, u"DATE_ADD({d '1900-01-01'}, CAST(%1 AS INTEGER) * INTERVAL '1' DAY)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"TO_DATE(%1)"),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i,
        u"(CASE\n\tWHEN %1 THEN 1\n\tWHEN NOT %1 THEN 0\n\tELSE CAST(NULL AS INTEGER) END)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"CAST(TRUNC(CAST(%1 AS DOUBLE)) AS BIGINT)"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"CAST(EXTRACT(DAY FROM %1 - {d '1900-01-01'}) AS INTEGER)"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"CAST(TRUNC(%1) AS BIGINT)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, b, r,
        u"(CASE\n\tWHEN %1 THEN 1.0\n\tWHEN NOT %1 THEN 0.0\n\tELSE CAST(NULL AS DOUBLE) END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r, u"CAST(%1 AS DOUBLE)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r,
        u"(CAST(EXTRACT(DAY FROM %1 - {d '1900-01-01'}) AS INTEGER) + (EXTRACT(HOUR FROM %1) / 24.0) + "
        u"(EXTRACT(MINUTE FROM %1) / 1440.0) + (EXTRACT(SECOND FROM %1) / 86400.0))"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, r, r, u"CAST(%1 AS DOUBLE)"),

    // Logic.
    Function1(u"ISNULL", FC_LOGICAL, b, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, r, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, s, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, t, b, u"(%1 IS NULL)"),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, u"COALESCE(%1, %2)"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, i, i, u"COALESCE(%1, 0)"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, u"COALESCE(%1, 0)"),

    // Strings.
    Function3(u"REGEXP_REPLACE", FC_STRING, s, s, s, s),
    Function2(u"MAX", FC_STRING, s, s, s, kGreater),
    Function2(u"MIN", FC_STRING, s, s, s, kLesser),
    Function1(
        u"CHAR", FC_STRING, r, s, u"(CASE WHEN (%1 >= 0) AND (%1 < 256) THEN CHR(CAST(FLOOR(%1) AS INTEGER)) END)"),
    Function1(u"ASCII", FC_STRING, s, i),
    Function2(u"LEFT", FC_STRING, s, r, s,
        u"(CASE WHEN CAST(FLOOR(%2) AS INTEGER) >= 0 THEN SUBSTR(%1, 1, CAST(FLOOR(%2) AS INTEGER)) ELSE NULL END)"),
    Function2(u"RIGHT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 0 THEN (CASE WHEN %2 > LENGTH(%1) THEN %1 ELSE SUBSTR(%1, (LENGTH(%1) - CAST(FLOOR(%2) AS "
        u"INTEGER) + 1) ) END) END)"),
    Function3(u"MID", FC_STRING, s, r, r, s,
        u"(CASE WHEN %2 IS NULL OR %3 IS NULL THEN NULL\n      WHEN CAST(FLOOR(%3) AS INTEGER) < 1 THEN ''\n      "
        u"WHEN CAST(FLOOR(%2) AS INTEGER) < 1 THEN SUBSTR(%1, 1, CAST(FLOOR(%3) AS INTEGER))\n      ELSE SUBSTR(%1, "
        u"CAST(FLOOR(%2) AS INTEGER), CAST(FLOOR(%3) AS INTEGER)) END)"),
    Function2(u"MID", FC_STRING, s, r, s,
        u"(CASE WHEN %2 IS NULL OR CAST(FLOOR(%2) AS INTEGER) < 1 THEN NULL\n      ELSE SUBSTR(%1, CAST(FLOOR(%2) AS "
        u"INTEGER)) END)"),
    Function1(u"SPACE", FC_STRING, r, s, u"(CASE WHEN %1 >= 0 THEN LPAD('', CAST(%1 AS INTEGER), ' ') ELSE NULL END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"STRPOS(%1, %2)"),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"(CASE WHEN %3 IS NULL THEN NULL\n      WHEN CAST(FLOOR(%3) AS INTEGER) < 1 THEN STRPOS(%1, %2)\n      WHEN "
        u"STRPOS(SUBSTR(%1, CAST(FLOOR(%3) AS INTEGER)), %2) = 0 THEN 0\n      ELSE (STRPOS(SUBSTR(%1, CAST(FLOOR(%3) "
        u"AS INTEGER)), %2) + CAST(FLOOR(%3) AS INTEGER) - 1) END)"),
    Object(&MakeReplace),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s),
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"(STRPOS(%1, %2) = 1)"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b,
        u"(SUBSTR(RTRIM(%1), CASE WHEN (LENGTH(%1) - LENGTH(%2)) < 0 THEN 1 ELSE LENGTH(%1) - LENGTH(%2) + 1 END, "
        u"LENGTH(%2)) = %2)"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(STRPOS(%1,%2) > 0)"),

    // Conditions.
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

    // Dates: each date-part function before its formulas.
    DatepartFunction1(u"DATENAME", t, s, u"TO_CHAR(%2, '%1')"),
    DatepartFormula(
        DATENAME, DP_QUARTER, u"CAST(CAST((1 + ((DATE_PART('month', %2) - 1) / 3)) AS INTEGER) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + CAST(TO_CHAR(%2, 'D') AS INTEGER) - 1 + CAST(TO_CHAR(DATE_TRUNC('YEAR', %2), 'e') AS "
        u"INTEGER)) / 7) AS VARCHAR)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + CAST(TO_CHAR(%2, 'D') AS INTEGER) - 1 + MOD(7 + CAST(TO_CHAR(DATE_TRUNC('YEAR', %2), 'e') "
        u"AS INTEGER) - %3, 7)) / 7) AS VARCHAR)"),
    DatepartFunction1(u"DATEPART", t, i, u"DATE_PART('%1', %2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"CAST((1 + ((DATE_PART('month', %2) - 1) / 3)) AS INTEGER)"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"CAST(TO_CHAR(%2, 'D') AS INTEGER)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"(MOD(CAST(TO_CHAR(%2, 'e') AS INTEGER), 7) + 1)"),
    DatepartFormula(DATEPART, DP_WEEK, kWeekOfYear),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekOfYearFrom),
    Function1(u"YEAR", FC_DATE, t, i, u"DATE_PART('year', %1)"),
    Function1(u"MONTH", FC_DATE, t, i, u"DATE_PART('month', %1)"),
    Function1(u"DAY", FC_DATE, t, i, u"DATE_PART('day', %1)"),
    DatepartFunction1(u"DATEPARSE", s, t, u"TO_TIMESTAMP(%2, %1)"),
    DatepartFunction2(u"DATEADD", i, t, t, u"DATE_ADD(%3, %2 * INTERVAL '1' %1)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"DATE_ADD(%3, %2 * INTERVAL '3' MONTH)"),
    DatepartFormula(DATEADD, DP_WEEK, u"DATE_ADD(%3, %2 * INTERVAL '7' DAY)"),
    DatepartFunction2(u"DATEDIFF", t, t, i, u"EXTRACT(DAY FROM DATE_DIFF(%3, %2))"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"CAST(EXTRACT(YEAR FROM %3) - EXTRACT(YEAR FROM %2) AS INTEGER)"),
    DatepartFormula(DATEDIFF, DP_QUARTER,
        u"CAST((4 * EXTRACT(YEAR FROM %3) + CAST((EXTRACT(MONTH FROM %3) - 1) / 3 + 1 AS INTEGER)) - (4 * "
        u"EXTRACT(YEAR FROM %2) + CAST((EXTRACT(MONTH FROM %2) - 1) / 3 + 1 AS INTEGER)) AS INTEGER)"),
    DatepartFormula(DATEDIFF, DP_MONTH,
        u"CAST((12 * EXTRACT(YEAR FROM %3) + EXTRACT(MONTH FROM %3)) - (12 * EXTRACT(YEAR FROM %2) + EXTRACT(MONTH "
        u"FROM %2)) AS INTEGER)"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"(EXTRACT(DAY FROM DATE_DIFF((DATE_SUB(DATE_TRUNC('day', %3), MOD(CAST(TO_CHAR(%3, 'e') AS INTEGER), 7) * "
        u"INTERVAL '1' DAY)), (DATE_SUB(DATE_TRUNC('day', %2), MOD(CAST(TO_CHAR(%2, 'e') AS INTEGER), 7) * INTERVAL "
        u"'1' DAY)))) / 7)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"(EXTRACT(DAY FROM DATE_DIFF((DATE_SUB(DATE_TRUNC('day', %3), MOD((7 + CAST(TO_CHAR(%3, 'e') AS INTEGER) - "
        u"%4), 7) * INTERVAL '1' DAY)), (DATE_SUB(DATE_TRUNC('day', %2), MOD((7 + CAST(TO_CHAR(%2, 'e') AS INTEGER) "
        u"- %4), 7) * INTERVAL '1' DAY)))) / 7)"),
    DatepartFormula(DATEDIFF, DP_HOUR,
        u"CAST((CAST(EXTRACT(DAY FROM CAST(%3 AS DATE) - CAST(%2 AS DATE)) AS INTEGER) * 24 + EXTRACT(HOUR FROM %3) "
        u"- EXTRACT(HOUR FROM %2)) AS INTEGER)"),
    DatepartFormula(DATEDIFF, DP_MINUTE,
        u"CAST(((CAST(EXTRACT(DAY FROM CAST(%3 AS DATE) - CAST(%2 AS DATE)) AS INTEGER) * 24 + EXTRACT(HOUR FROM "
        u"%3) - EXTRACT(HOUR FROM %2)) * 60 + EXTRACT(MINUTE FROM %3) - EXTRACT(MINUTE FROM %2)) AS INTEGER)"),
    DatepartFormula(DATEDIFF, DP_SECOND,
        u"CAST((((CAST(EXTRACT(DAY FROM CAST(%3 AS DATE) - CAST(%2 AS DATE)) AS INTEGER) * 24 + EXTRACT(HOUR FROM "
        u"%3) - EXTRACT(HOUR FROM %2)) * 60 + EXTRACT(MINUTE FROM %3) - EXTRACT(MINUTE FROM %2)) * 60 + "
        u"EXTRACT(SECOND FROM %3) - EXTRACT(SECOND FROM %2)) AS INTEGER)"),
    DatepartFunction1(u"DATETRUNC", t, t, u"DATE_TRUNC('%1', %2)"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"DATE_SUB(DATE_TRUNC('month', %2), MOD((DATE_PART('month', %2) - 1), 3) * INTERVAL '1' MONTH)"),
    DatepartFormula(DATETRUNC, DP_WEEK,
        u"DATE_SUB(DATE_TRUNC('day', %2), MOD(CAST(TO_CHAR(%2, 'e') AS INTEGER), 7) * INTERVAL '1' DAY)"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"DATE_SUB(DATE_TRUNC('day', %2), MOD((7 + CAST(TO_CHAR(%2, 'e') AS INTEGER) - %3), 7) * INTERVAL '1' DAY)"),
    Function2(u"MAX", FC_DATE, t, t, t, kGreater),
    Function2(u"MAX", FC_DATE, d, d, d, kGreater),
    Function2(u"MIN", FC_DATE, t, t, t, kLesser),
    Function2(u"MIN", FC_DATE, d, d, d, kLesser),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP"),
    Function0(u"TODAY", FC_DATE, d, u"CURRENT_DATE"),

    // Aggregates.
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VARIANCE(%1)", u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VAR_POP(%1)", kZeroUnlessNull),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(%1)", kCountKnown),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", kCountNonNull),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", kCountNonNull),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", kCountNonNull),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, u"COUNT(DISTINCT %1)", kCountKnown),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"COUNT(DISTINCT %1)", kCountNonNull),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"COUNT(DISTINCT %1)", kCountNonNull),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"COUNT(DISTINCT %1)", kCountNonNull),
    Agg(u"MIN", FC_AGGREGATE, b, b, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, r, r, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, i, i, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, s, s, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, t, t, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, d, d, u"MIN(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, b, b, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, r, r, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, i, i, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, s, s, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, t, t, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, d, d, u"MAX(%1)", u"%1"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
};

// Thirty numbers, each listed once and not in ascending order: 39 stands between 7 and 14, and 30
// comes before 29. DrillSupportedAggs hands them on in exactly this order. Numbers that are left
// out, such as 10 to 13 and 25, are not among those the dialect's constructor registers as
// supported.
constexpr int kAggs[] = {
    8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28, 30, 29, 31, 32, 33};

} // namespace DrillRows

// The dialect's constructor registers the table through this function. The reference stays valid
// until the program ends, so a caller may keep it without copying the table.
const FunctionTable::Table &DrillFunctionTable()
{
    // Built on the first call and only once, even when several threads arrive together, since the
    // language guards the initialization of a local static. Being local, it also does not depend
    // on the order in which globals of different source files are set up. The rows are
    // compile-time constants, so they are ready whenever that first call comes.
    static const FunctionTable::Table table = FunctionTable::MakeTable("Drill", DrillRows::kRows);
    return table;
}

// The counterpart of DrillFunctionTable for the aggregate numbers: the constructor calls it right
// after registering the functions, and each call returns the same vector.
const std::vector<int> &DrillSupportedAggs()
{
    // The length is taken from the array itself, so a number added to kAggs needs no change here.
    // The copy is made once, on the first call, and keeps the array's order.
    static const std::vector<int> aggs(std::begin(DrillRows::kAggs), std::end(DrillRows::kAggs));
    return aggs;
}
