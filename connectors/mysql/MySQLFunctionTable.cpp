// The rows of the MySQL dialects' function tables, in the order they are registered. Dates go
// through TO_DAYS and FROM_DAYS: 693961 is MySQL's day number of 1900-01-01, the platform's day 0.
//
// In its default mode the server answers a division by zero and the logarithm of 0 or less with
// NULL in a query, but fails a CREATE TABLE ... SELECT or INSERT ... SELECT with them (error 1365):
// divisors are written NULLIF(divisor, 0) and logarithm arguments IF(x > 0, x, NULL), so every
// statement answers NULL.
#include "connectors/mysql/MySQLFunctionTable.h"

#include "platform/cordata/DialectFunctions.h"

namespace MySQLRows {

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
using Expression::DP_YEAR;

// Composes the split from SUBSTRING_INDEX and TRIM, as MySQL has no function that returns a single
// token. The first formula counts from the left: it keeps the text up to token n, strips the
// leading part that ends at token n - 1, then strips the separator left in front. For 'a-b-c', '-'
// and 2, SUBSTRING_INDEX gives 'a-b', the shorter part is 'a', the inner TRIM leaves '-b' and the
// outer one 'b'.
Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    // The second formula mirrors the first for negative token numbers, which SUBSTRING_INDEX
    // counts from the right, so the shorter part uses %3 + 1 and the trimming is done at the end.
    // For 'a-b-c', '-' and -2 it takes 'b-c', strips the trailing 'c' to get 'b-', then the
    // trailing '-' to get 'b'. The formulas are told apart only by their position in the call. The
    // object needs a dialect, which the constant rows do not have, so kRows lists this function's
    // address instead.
    return std::make_shared<NativeSplitFunction>(dialect,
        TString(u"TRIM(LEADING %2 FROM TRIM(LEADING SUBSTRING_INDEX(%1, %2, (%3 - 1)) FROM SUBSTRING_INDEX(%1, %2, "
                u"%3)))"),
        TString(u"TRIM(TRAILING %2 FROM TRIM(TRAILING SUBSTRING_INDEX(%1, %2, (%3 + 1)) FROM SUBSTRING_INDEX(%1, %2, "
                u"%3)))"));
}

// The tests for NULL come first so that the answer is NULL as soon as either operand is, whatever
// the server's own GREATEST does with NULL: the larger of 3 and NULL is NULL, not 3. The
// two-operand MAX rows for numbers, strings and dates share this text. It writes each operand
// twice, so a long operand expression doubles in the statement at every level of nesting.
constexpr const char16_t *kGreatest =
    u"(CASE\n\tWHEN ISNULL(%1) THEN NULL\n\tWHEN ISNULL(%2) THEN NULL\n\tELSE GREATEST(%1, %2) END)";
// The counterpart for the two-operand MIN rows, with the same rule that one NULL operand makes the
// answer NULL. Keep its tests in step with kGreatest, or MIN and MAX would treat missing values
// differently.
constexpr const char16_t *kLeast =
    u"(CASE\n\tWHEN ISNULL(%1) THEN NULL\n\tWHEN ISNULL(%2) THEN NULL\n\tELSE LEAST(%1, %2) END)";
// Shared by the IFNULL rows of all five operand types. The ZN rows write out their own text
// because their second operand is the constant 0.
constexpr const char16_t *kIfNull = u"IFNULL(%1, %2)";
// A NULL condition satisfies neither %1 nor NOT %1, so it reaches the ELSE and gives NULL.
// Shortening this to ELSE %3 would give the false branch's value for an unknown condition. The row
// with boolean branches does not use this text; it combines its operands with AND and OR instead.
constexpr const char16_t *kIif3 = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)";
// The fourth operand is the answer for an unknown condition: with a NULL condition and the values
// 1, 2 and 3, both WHEN tests fail and the result is 3.
constexpr const char16_t *kIif4 = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)";
// The inner cast drops any time of day that %1 carries and the outer one restores a DATETIME at
// midnight, so that only the time of %2 counts. For 2024-03-05 08:00:00 and 1899-12-30 14:30:00
// the result is 2024-03-05 14:30:00; without the inner cast the two times would add up to 22:30.
// The row for a plain date needs no inner cast and has its own shorter text.
constexpr const char16_t *kMakeDateTime = u"ADDTIME(CAST(CAST(%1 AS DATE) AS DATETIME), TIME(%2))";
// The single-row form of COUNT and COUNTD, given as the last argument of their rows: one row
// counts 1 if its value is present and 0 if it is NULL. Distinctness makes no difference within
// one row, so both aggregates can share it.
constexpr const char16_t *kCount = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";
// The single-row form of STDEVP and VARP. One value equals its own mean, so its population
// deviation and variance are 0, while a NULL value leaves nothing to measure and stays NULL. The
// sample forms, STDEV and VAR, give NULL for one row in either case.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";
// count(x) - 1 is 0 for one row: the sample deviation of one row is NULL.
constexpr const char16_t *kSampleDeviation = u"(STD(%1) * SQRT(count(%1) / NULLIF(count(%1) - 1, 0)))";
// The square of kSampleDeviation, spelled out again, so a change to one formula must be made in
// the other. STD is the population deviation, and the factor SQRT(n / (n - 1)) turns it into the
// sample deviation. For the values 2 and 4, STD is 1, the factor is SQRT(2 / 1) and the variance
// comes to 2. With one value the divisor is 0, NULLIF makes it NULL and the whole result is NULL.
constexpr const char16_t *kSampleVariance = u"POWER((STD(%1) * SQRT(count(%1) / NULLIF(count(%1) - 1, 0))), 2)";
// The x of the centre of the hexagon, with sides of length 1, that holds the point (%1, %2).
// Centres lie at multiples of 3 in x and SQRT(3) in y, with a second set shifted by 1.5 and
// SQRT(3)/2. ROUND finds the nearest centre of the first set; if |dy| + SQRT(3) * (|dx| - 1) > 0,
// the point lies outside that hexagon and x moves by 1.5 towards it. For (1.4, 0.8) the test gives
// about 1.49, so x is 1.5; for (-1.4, 0.8) it is 1.5 - 3 = -1.5.
constexpr const char16_t *kHexbinX =
    u"(((CASE WHEN (ABS((%2) - (ROUND( ( (%2) / SQRT(3.0) ), 0 ) * SQRT(3.0)))) + SQRT(3.0) * ((ABS((%1) - (ROUND( "
    u"( (%1) / 3.0 ), 0 ) * 3.0))) - 1.0) > 0.0 THEN 1.5 ELSE 0.0 END) - (CASE WHEN ((%1) - (ROUND( ( (%1) / 3.0 ), "
    u"0 ) * 3.0) < 0.0) AND ((CASE WHEN (ABS((%2) - (ROUND( ( (%2) / SQRT(3.0) ), 0 ) * SQRT(3.0)))) + SQRT(3.0) * "
    u"((ABS((%1) - (ROUND( ( (%1) / 3.0 ), 0 ) * 3.0))) - 1.0) > 0.0 THEN SQRT(3.0) / 2.0 ELSE 0.0 END) > 0.0) THEN "
    u"3.0 ELSE 0.0 END)) + (ROUND( ( (%1) / 3.0 ), 0 ) * 3.0))";
// The y of the same centre. The test for leaving the first hexagon must stay identical to the one
// in kHexbinX, or x and y could come from different centres. When it holds, y moves by SQRT(3)/2
// towards the point: (1.4, 0.8) gives 0.866 and (1.4, -0.8) gives 0.866 - 1.732 = -0.866. The
// outer ROUND to 3 places is there because these centres are multiples of an irrational number,
// while the x values are multiples of 1.5. Operands stand in parentheses so that an expression
// such as a + b is divided as a whole.
constexpr const char16_t *kHexbinY =
    u"ROUND( (((CASE WHEN (ABS((%2) - (ROUND( ( (%2) / SQRT(3.0) ), 0 ) * SQRT(3.0)))) + SQRT(3.0) * ((ABS((%1) - "
    u"(ROUND( ( (%1) / 3.0 ), 0 ) * 3.0))) - 1.0) > 0.0 THEN SQRT(3.0) / 2.0 ELSE 0.0 END) - (CASE WHEN ((%2) - "
    u"(ROUND( ( (%2) / SQRT(3.0) ), 0 ) * SQRT(3.0)) < 0.0) AND ((CASE WHEN (ABS((%2) - (ROUND( ( (%2) / SQRT(3.0) ), "
    u"0 ) * SQRT(3.0)))) + SQRT(3.0) * ((ABS((%1) - (ROUND( ( (%1) / 3.0 ), 0 ) * 3.0))) - 1.0) > 0.0 THEN SQRT(3.0) "
    u"/ 2.0 ELSE 0.0 END) > 0.0) THEN SQRT(3.0) ELSE 0.0 END)) + (ROUND( ( (%2) / SQRT(3.0) ), 0 ) * SQRT(3.0))), 3)";
// Week 1 holds January 1; a week starts on Sunday, or on the query's start of week.
constexpr const char16_t *kWeekOfYear =
    u"FLOOR((7 + DAYOFYEAR(%2) - 1 + DAYOFWEEK(DATE_FORMAT(%2, '%Y-01-01 00:00:00')) - 1) / 7)";
// %3 is the first day of the week in DAYOFWEEK's numbering, where Sunday is 1. The inner term is
// the number of days from the start of the week to January 1, and adding 7 before the % keeps it
// from going negative. With weeks from Monday (2) and January 1 on a Sunday, it is (7 + 1 - 2) % 7
// = 6: January 1 gives FLOOR(13 / 7) = 1 and January 2 gives FLOOR(14 / 7) = 2. A start of 1
// agrees with kWeekOfYear. The DATENAME week rows repeat both formulas inside CONCAT, so change
// them together.
constexpr const char16_t *kWeekOfYearFromStart =
    u"FLOOR((7 + DAYOFYEAR(%2) - 1 + ((7 + DAYOFWEEK(DATE_FORMAT(%2, '%Y-01-01 00:00:00')) - %3) % 7) ) / 7)";

// Rows with the same name are told apart by their operand types. In the date part rows %1 is the
// part, so the operands start at %2, and a custom week start comes after them as the last
// placeholder. DATEADD needs no such variant, as a week is 7 days wherever it starts. Numbers
// become dates by splitting at FLOOR, which also suits negative values: 1.5 is day 1 plus 43200
// seconds, 1900-01-02 12:00, and -0.25 is day -1 plus 64800 seconds, 1899-12-31 18:00.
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
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"CONCAT(%1, %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, r, t,
        u"DATE_ADD(DATE_ADD(%1, INTERVAL FLOOR(%2) DAY), INTERVAL 60 * 60 * 24 * (%2 - FLOOR(%2)) SECOND)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, d, i, d, u"DATE_ADD(%1, INTERVAL %2 DAY)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, r, r, r, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, i, i, i, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, r, t,
        u"DATE_SUB(DATE_SUB(%1, INTERVAL FLOOR(%2) DAY), INTERVAL 60 * 60 * 24 * (%2 - FLOOR(%2)) SECOND)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, d, i, d, u"DATE_SUB(%1, INTERVAL %2 DAY)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, t, r,
        u"((TO_DAYS(%1) - TO_DAYS(%2)) + (TIME_TO_SEC(ADDDATE(%1, INTERVAL 0 SECOND)) - TIME_TO_SEC(ADDDATE(%2, "
        u"INTERVAL 0 SECOND))) / (60 * 60 * 24))"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, r, r, r, u"(%1 * %2)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, i, i, i, u"(%1 * %2)"),
    Function2(Expression::OPFN_DIVIDE, FC_OPERATOR, r, r, r, u"(%1 / NULLIF(%2, 0))"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"(%1 % NULLIF(%2, 0))"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 - ( ROUND ( SIGN(%1) * ( %1/%2 ) - 0.5 , 0 ) * %2 * SIGN(%1) ) END)"),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, u"POWER(%1,%2)"),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, r, r, u"(-%1)"),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, i, i, u"(-%1)"),

    // Numbers.
    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"CEILING", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"COT", FC_NUMBER),
    Real1(u"DEGREES", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Real1(u"LN", FC_NUMBER, u"LOG(IF(%1 > 0, %1, NULL))"),
    Real1(u"LOG", FC_NUMBER, u"LOG10(IF(%1 > 0, %1, NULL))"),
    Real2(u"LOG", FC_NUMBER, u"(LOG(IF(%1 > 0, %1, NULL))/NULLIF(LOG(IF(%2 > 0, %2, NULL)), 0))"),
    Real2(u"MAX", FC_NUMBER, kGreatest),
    Int2(u"MAX", FC_NUMBER, kGreatest),
    Real2(u"MIN", FC_NUMBER, kLeast),
    Int2(u"MIN", FC_NUMBER, kLeast),
    Real0(u"PI", FC_NUMBER, u"(PI()+0.0000000000000000)"),
    Real2(u"POWER", FC_NUMBER),
    Real1(u"RADIANS", FC_NUMBER),
    Real1(u"ROUND", FC_NUMBER),
    Real2(u"ROUND", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"SQUARE", FC_NUMBER, u"POWER(%1, 2)"),
    Int1(u"SQUARE", FC_NUMBER, u"POWER(%1, 2)"),
    Real1(u"SQRT", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Real2(u"HEXBINX", FC_NUMBER, kHexbinX).WithFlag(true),
    Real2(u"HEXBINY", FC_NUMBER, kHexbinY).WithFlag(true),

    // Type conversions.
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE\n\tWHEN %1 THEN '1'\n\tWHEN NOT %1 THEN '0'\n\tELSE NULL END)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"SUBSTRING(%1, 1, 1024)"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"DATE_FORMAT(%1, '%b %e %Y %l:%i%p')"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"CONCAT(%1)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"ADDDATE(%1, INTERVAL 0 SECOND)"),
    Function1(u"TIME1899", FC_INTERNAL, t, t, u"CAST(CONCAT('1899-12-30 ', CAST(%1 AS CHAR(15))) AS DATETIME)")
        .WithFlag(true),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"ADDDATE(%1, INTERVAL 0 SECOND)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, d, t, u"ADDDATE(%1, INTERVAL 0 SECOND)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t,
        u"DATE_ADD(FROM_DAYS(FLOOR(%1) + 693961), INTERVAL 60 * 60 * 24 * (%1 - FLOOR(%1)) SECOND)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, u"ADDDATE(%1, INTERVAL 0 DAY)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, u"FROM_DAYS(FLOOR(%1) + 693961)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"ADDDATE(DATE_FORMAT(%1, '%Y-%m-%d'), INTERVAL 0 DAY)"),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, u"(CASE\n\tWHEN %1 THEN 1\n\tWHEN NOT %1 THEN 0\n\tELSE NULL END)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"TRUNCATE(%1,0)"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"TRUNCATE(%1,0)"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"(TO_DAYS(%1) - 693961)"),
    Function1(
        u"FLOAT", FC_TYPE_CONVERSION, b, r, u"(CASE\n\tWHEN %1 THEN 1.0\n\tWHEN NOT %1 THEN 0.0\n\tELSE NULL END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r, u"(0.0 + %1)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r,
        u"(TO_DAYS(%1) - 693961.0 + TIME_TO_SEC(ADDDATE(%1, INTERVAL 0 SECOND)) / (24.0 * 60.0 * 60.0) )"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, r, r, u"(%1 + 0.0)"),

    // ISNULL, ISDATE, IFNULL and ZN.
    Function1(u"ISNULL", FC_LOGICAL, b, b),
    Function1(u"ISNULL", FC_LOGICAL, r, b),
    Function1(u"ISNULL", FC_LOGICAL, s, b),
    Function1(u"ISNULL", FC_LOGICAL, t, b),
    Function1(u"ISDATE", FC_LOGICAL | FC_DATE, s, b, u"(NOT ISNULL(DATE_FORMAT(%1, '%Y')))"),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kIfNull),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, i, i, u"IFNULL(%1, 0)"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, u"IFNULL(%1, 0)"),

    // Strings.
    Function2(u"MAX", FC_STRING, s, s, s, kGreatest),
    Function2(u"MIN", FC_STRING, s, s, s, kLeast),
    Function1(u"ASCII", FC_STRING, s, i),
    Function2(u"LEFT", FC_STRING, s, r, s, u"(CASE WHEN %2 >= 0 THEN LEFT(%1,%2) ELSE NULL END)"),
    Function2(u"RIGHT", FC_STRING, s, r, s, u"(CASE WHEN %2 >= 0 THEN RIGHT(%1,%2) ELSE NULL END)"),
    Function3(u"MID", FC_STRING, s, r, r, s, u"IF(ISNULL(%2), NULL, SUBSTRING(%1,GREATEST(1,FLOOR(%2)),FLOOR(%3)))"),
    Function2(u"MID", FC_STRING, s, r, s, u"IF(ISNULL(%2), NULL, SUBSTRING(%1,GREATEST(1,FLOOR(%2))))"),
    Function1(u"SPACE", FC_STRING, r, s, u"IF(%1 >= 0, SPACE(FLOOR(%1)), NULL)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"LOCATE(%2,%1)"),
    Function3(u"FIND", FC_STRING, s, s, r, i, u"IF(ISNULL(%3), NULL, LOCATE(%2,%1,GREATEST(1,FLOOR(%3))))"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s),
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"(LEFT(%1, LENGTH(%2)) = %2)"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b, u"(RIGHT(RTRIM(%1), LENGTH(%2)) = %2)"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(LOCATE(%2,%1) > 0)"),

    // Conditions.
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
    Object(&MakeSplit),

    // Dates.
    Function3(u"MAKEDATE", FC_TYPE_CONVERSION, i, i, i, d,
        u"DATE( DATE_ADD( DATE_ADD( MAKEDATE(%1, 1), INTERVAL (%2)-1 MONTH), INTERVAL (%3)-1 DAY) )"),
    Function3(u"MAKETIME", FC_TYPE_CONVERSION, i, i, i, t, u"MAKETIME(%1, %2, %3)"),
    Function2(u"MAKEDATETIME", FC_TYPE_CONVERSION, s, t, t, kMakeDateTime),
    Function2(u"MAKEDATETIME", FC_TYPE_CONVERSION, t, t, t, kMakeDateTime),
    Function2(u"MAKEDATETIME", FC_TYPE_CONVERSION, d, t, t, u"ADDTIME(CAST(%1 AS DATETIME), TIME(%2))"),
    DatepartFunction1(u"DATENAME", t, s, u"%1(%2)"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"CONCAT(FLOOR((7 + DAYOFYEAR(%2) - 1 + DAYOFWEEK(DATE_FORMAT(%2, '%Y-01-01 00:00:00')) - 1) / 7))"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CONCAT(FLOOR((7 + DAYOFYEAR(%2) - 1 + ((7 + DAYOFWEEK(DATE_FORMAT(%2, '%Y-01-01 00:00:00')) - %3) % 7) ) / "
        u"7))"),
    DatepartFunction1(u"DATEPART", t, i, u"%1(%2)"),
    DatepartFormula(DATEPART, DP_WEEK, kWeekOfYear),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekOfYearFromStart),
    Function1(u"YEAR", FC_DATE, t, i),
    Function1(u"MONTH", FC_DATE, t, i),
    Function1(u"DAY", FC_DATE, t, i, u"DAYOFMONTH(%1)"),
    DatepartFunction2(u"DATEADD", i, t, t, u"DATE_ADD(%3, INTERVAL %2 %1)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"DATE_ADD(%3, INTERVAL (3 * %2) %1)"),
    DatepartFormula(DATEADD, DP_WEEK, u"DATE_ADD(%3, INTERVAL (7 * %2) %1)"),
    DatepartFunction2(u"DATEDIFF", t, t, i, u"(TO_DAYS(%3) - TO_DAYS(%2))"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"(YEAR(%3) - YEAR(%2))"),
    DatepartFormula(DATEDIFF, DP_QUARTER, u"((YEAR(%3) - YEAR(%2))*4 + (%1(%3) - %1(%2)))"),
    DatepartFormula(DATEDIFF, DP_MONTH, u"((YEAR(%3) - YEAR(%2))*12 + (%1(%3) - %1(%2)))"),
    DatepartFormula(
        DATEDIFF, DP_WEEK, u"FLOOR((( TO_DAYS(%3) - (DAYOFWEEK(%3) - 1)) - (TO_DAYS(%2) - (DAYOFWEEK(%2) - 1) ) )/7)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"FLOOR((( TO_DAYS(%3) - ((7 + DAYOFWEEK(%3) - %4) % 7)) - (TO_DAYS(%2) - ((7 + DAYOFWEEK(%2) - %4) % 7) ) "
        u")/7)"),
    DatepartFormula(DATEDIFF, DP_HOUR,
        u"((TO_DAYS(%3) - TO_DAYS(%2))*24 + FLOOR(TIME_TO_SEC(ADDDATE(%3, INTERVAL 0 SECOND)) / 3600) - "
        u"FLOOR(TIME_TO_SEC(ADDDATE(%2, INTERVAL 0 SECOND)) / 3600))"),
    DatepartFormula(DATEDIFF, DP_MINUTE,
        u"((TO_DAYS(%3) - TO_DAYS(%2))*24*60 + FLOOR(TIME_TO_SEC(ADDDATE(%3, INTERVAL 0 SECOND)) / 60) - "
        u"FLOOR(TIME_TO_SEC(ADDDATE(%2, INTERVAL 0 SECOND)) / 60))"),
    DatepartFormula(DATEDIFF, DP_SECOND,
        u"((TO_DAYS(%3) - TO_DAYS(%2))*24*60*60 + (TIME_TO_SEC(ADDDATE(%3, INTERVAL 0 SECOND)) - "
        u"TIME_TO_SEC(ADDDATE(%2, INTERVAL 0 SECOND))))"),
    DatepartFunction1(u"DATETRUNC", t, t, u"ADDDATE( DATE_FORMAT( %2, '%1' ), INTERVAL 0 SECOND )"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"ADDDATE( CONCAT( DATE_FORMAT( %2, '%1' ), (3*(QUARTER(%2)-1)+1), '-01 00:00:00' ), INTERVAL 0 SECOND )"),
    DatepartFormula(DATETRUNC, DP_WEEK, u"ADDDATE(FROM_DAYS( TO_DAYS(%2) - (DAYOFWEEK(%2) - 1) ), INTERVAL 0 SECOND )"),
    DatepartFormulaForCustomSOW(
        DATETRUNC, DP_WEEK, u"ADDDATE(FROM_DAYS( TO_DAYS(%2) - ((7 + DAYOFWEEK(%2) - %3) % 7) ), INTERVAL 0 SECOND )"),
    Function2(u"MAX", FC_DATE, t, t, t, kGreatest),
    Function2(u"MAX", FC_DATE, d, d, d, kGreatest),
    Function2(u"MIN", FC_DATE, t, t, t, kLeast),
    Function2(u"MIN", FC_DATE, d, d, d, kLeast),
    Function0(u"TODAY", FC_DATE, d, u"CURDATE()"),
    Function0(u"NOW", FC_DATE, t, u"NOW()"),

    // Aggregates.
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"STDEV", FC_AGGREGATE, r, r, kSampleDeviation, u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STD(%1)", kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, kSampleVariance, u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"POWER(STD(%1),2)", kZeroUnlessNull),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(%1)", kCount),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", kCount),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", kCount),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", kCount),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, u"COUNT(DISTINCT %1)", kCount),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"COUNT(DISTINCT %1)", kCount),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"COUNT(DISTINCT %1)", kCount),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"COUNT(DISTINCT %1)", u"(case when %1 IS NULL THEN 0 ELSE 1 END)"),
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
    Agg(u"COLLECT", FC_AGGREGATE, g, g, u"(collect %1)", u"%1"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / NULLIF(%2, 0))"),
};

// DIV and DATEPARSE appear only here; the DATE and DATETIME rows have the same names and operand
// types as rows in kRows but use other functions. The conversions from text try the server's own
// parsing first and turn to STR_TO_DATE when that gives NULL. The fallback format for DATETIME is
// the one in which the STR row of kRows writes a date and time, so text such as 'Mar 5 2024
// 2:30PM' can be read back.
constexpr Row k41Rows[] = {
    Int2(u"DIV", FC_NUMBER, u"(%1 DIV NULLIF(%2, 0))"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"IFNULL(TIMESTAMP(%1),STR_TO_DATE(%1,'%b %e %Y %l:%i%p'))"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, u"IFNULL(DATE(%1),STR_TO_DATE(%1,'%b %e %Y'))"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"DATE(%1)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"TIMESTAMP(%1)"),
    // "%1" is the date format as one literal (FormatICUDateFormat).
    DatepartFunction1(u"DATEPARSE", s, t, u"TIMESTAMP(STR_TO_DATE(%2, %1))").WithFlag(false),
};

} // namespace MySQLRows

// Hands out the rows of kRows as one table shared by all callers. The reference stays valid until
// the program's static objects are destroyed, so callers can keep it without copying the table.
const FunctionTable::Table &MySQLBase4FunctionTable()
{
    // A function's static is built on the first call and by one thread only, while others wait.
    // Building it here rather than at namespace scope also lets static initialisers in other
    // source files ask for the table without depending on the order of initialisation.
    static const FunctionTable::Table table = FunctionTable::MakeTable("MySQLBase4", MySQLRows::kRows);
    return table;
}

// Holds the rows of k41Rows alone. The operators, aggregates and most other functions are found
// only in the table of MySQLBase4FunctionTable, so this one cannot serve a dialect by itself.
const FunctionTable::Table &MySQLBase41FunctionTable()
{
    // Built once on first use, like the other table, but independently of it: neither function
    // calls the other, so they may be called in either order.
    static const FunctionTable::Table table = FunctionTable::MakeTable("MySQLBase41", MySQLRows::k41Rows);
    return table;
}
