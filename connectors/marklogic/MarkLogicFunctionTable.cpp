/*
 * Holds the SQL templates of the MarkLogic dialect, one row for each function name and list of
 * operand types. The letters of a row give its operand types and then its result, and %1, %2 and
 * so on mark where the operands' SQL goes. The date-part functions are declared with a null text
 * and take their SQL from a formula for each part, with further week formulas for a custom start
 * of the week. Several texts test their operands first and give NULL outside the domain, as for a
 * division by zero or the square root of -1.
 */
#include "connectors/marklogic/MarkLogicFunctionTable.h"

// A namespace of its own: the table's letters stay out of the other files of a batch.
namespace MarkLogicRows {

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
using Expression::OPFN_EQUALS;
using Expression::OPFN_GEQUAL;
using Expression::OPFN_GREATER;
using Expression::OPFN_LEQUAL;
using Expression::OPFN_LESS;
using Expression::OPFN_LOGICAL_AND;
using Expression::OPFN_LOGICAL_NOT;
using Expression::OPFN_LOGICAL_OR;
using Expression::OPFN_MINUS;
using Expression::OPFN_MODULO;
using Expression::OPFN_MULTIPLY;
using Expression::OPFN_NEQUAL;
using Expression::OPFN_PLUS;
using Expression::OPFN_POWER;

// The test is written twice because SQL conditions have three outcomes. When %1 is unknown,
// neither it nor NOT %1 holds and the result is NULL; a plain ELSE %3 would treat unknown as
// false.
constexpr const char16_t *kIif = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)";
// The four-argument IIF: an unknown test gives %4. With a NULL compared to 5 as the test, both
// WHEN branches are passed over and the fourth argument is returned.
constexpr const char16_t *kIifOrUnknown = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)";
// Serves text, reals and booleans. Dates and date-times take the day-number formula instead, since
// their integer value is a count of days.
constexpr const char16_t *kCastToInt = u"CAST(%1 AS INT)";
// Used for text and for reals; the boolean row of FLOAT has a cast of its own.
constexpr const char16_t *kCastToDouble = u"CAST(%1 AS DOUBLE PRECISION)";
// Shared by the STR rows of text and of reals. Booleans, dates and date-times each have their own
// text, so a change here leaves those alone.
constexpr const char16_t *kCastToText = u"CAST(%1 AS VARCHAR)";
// Converts to a date and also gives the text of a date, so STR and DATE of a date write the same
// SQL. ISDATE tests this same call for NULL; keep the two in step, or ISDATE will accept texts
// that the conversion does not.
constexpr const char16_t *kDate = u"DATE(%1)";
// The date-time partner of kDate, shared in the same way by the DATETIME conversions and by STR of
// a date-time.
constexpr const char16_t *kDatetime = u"DATETIME(%1)";
// Numeric dates count days from 1900-01-01 at midnight, Julian day 2415020.5, in both directions.
constexpr const char16_t *kDayNumber = u"TRUNC(JULIANDAY(%1) - 2415020.50)";
// Keeps the time of day as the fraction: 06:00 on 1900-01-02 is Julian day 2415021.75, which gives
// 1.25, where kDayNumber gives 1.
constexpr const char16_t *kDays = u"JULIANDAY(%1) - 2415020.50";
// The way back from a number to a date: 2 becomes the modifier '2 DAYS' and gives 1900-01-03. The
// brackets let a compound operand be worked out before || joins the unit to it. The format has no
// time, so the fraction of a real does not show in the result.
constexpr const char16_t *kDateOfDays = u"STRFTIME('%Y-%m-%d', '2415020.50', (%1)||' DAYS')";
// As kDateOfDays, but the format writes the time as well, so the fraction counts: 1.25 gives
// 1900-01-02 06:00:00. The start day must stay the one that kDays subtracts, or a date-time turned
// into a number and back would move.
constexpr const char16_t *kDatetimeOfDays = u"STRFTIME('%Y-%m-%d %H:%M:%S', '2415020.50', (%1)||' DAYS')";
// Asks for the weekday of the following day, which moves the server's numbering on by one. The
// DATEPART weekday formula makes the same shift with the modifier '1 DAYS'; change both together,
// or DAYOFWEEK and DATEPART will disagree. The outer DATE drops the time of day that JULIANDAY
// carries.
constexpr const char16_t *kDayOfWeek = u"DAYOFWEEK(DATE(JULIANDAY(%1)+1))";
// The leading 7 makes the count start at one: on 1 January the day term is 0, so with a remainder
// of 0 the division is 7 / 7 = 1. DATE(%1) lets the one text serve dates and date-times.
constexpr const char16_t *kWeek =
    u"FLOOR(( 7 + (DAYOFYEAR(DATE(%1)) - 1) + MOD((7 + DAYOFWEEK(DATE(%1, 'START OF YEAR','1 DAYS')) ), 7)) / 7) ";
// STRFTIME gives text with a leading zero, so the cast is what turns '07' into the number 7.
constexpr const char16_t *kHour = u"CAST(STRFTIME('%H', %1) AS INTEGER)";
// The capital matters: %M is the minute, while %m would give the month.
constexpr const char16_t *kMinute = u"CAST(STRFTIME('%M', %1) AS INTEGER)";
// The capital matters here too: %S is the second within the minute, while the %s in the DATEDIFF
// formula for seconds counts from a fixed start.
constexpr const char16_t *kSecond = u"CAST(STRFTIME('%S', %1) AS INTEGER)";
// Used where both operands and the result have the same date type. The rows that mix a date with a
// date-time wrap the call in STRFTIME or DATE to bring the result to one form.
constexpr const char16_t *kLarger = u"MAX(%1, %2)";
// The counterpart of kLarger, for the same pairs of types; the mixed MIN rows wrap the call in the
// same way.
constexpr const char16_t *kSmaller = u"MIN(%1, %2)";
// The brackets matter when one negation stands inside another: (-(-x)) is a number, while --x
// would begin an SQL comment and lose the rest of the line.
constexpr const char16_t *kNegative = u"(-%1)";
// The brackets keep the sum whole inside another formula: (1 + 2) * 3 is 9, where the bare text
// would give 7. The integer and real rows share it and differ in their declared types.
constexpr const char16_t *kSum = u"(%1 + %2)";
// Without the brackets a nested subtraction would regroup: 10 - (4 - 3) is 9, but 10 - 4 - 3 is 3.
constexpr const char16_t *kDifference = u"(%1 - %2)";
// Needs brackets as well, because the modulo row puts its operands in bare: 7 % (2 * 3) is 1,
// while 7 % 2 * 3 is 3.
constexpr const char16_t *kProduct = u"(%1 * %2)";
// A negative base with a fractional exponent has no real result, so it gives NULL instead of
// reaching POWER. For -8 and 0.5, FLOOR gives 0, which differs from 0.5, hence NULL; for -2 and 3
// the floor equals the exponent and the result is -8. The ^ operator and the POWER function share
// this text.
constexpr const char16_t *kPowerOfReals = u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POWER(%1,%2) END)";
// The number counts days and its fraction is time: adding 1.5 moves a date-time on by a day and
// twelve hours.
constexpr const char16_t *kDaysLater = u"DATETIME(JULIANDAY(%1) + %2)";
// The reverse step: 0.25 taken from midnight on 1900-01-02, Julian day 2415021.5, leaves
// 2415021.25, which is 18:00 on 1900-01-01.
constexpr const char16_t *kDaysEarlier = u"DATETIME(JULIANDAY(%1) - %2)";
// For a number written before the date. The operands change places, so JULIANDAY has to wrap %2
// here; kDaysLater would apply it to the number.
constexpr const char16_t *kDaysAfterNumber = u"DATETIME(%1 + JULIANDAY(%2))";
constexpr const char16_t *kNumberLessDays = u"DATETIME(%1 - JULIANDAY(%2))";
// NULL when either is, as a server's two-argument MAX and MIN need not be.
constexpr const char16_t *kGreaterOfTwo =
    u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %1\n\tELSE %2 END)";
// The NULL test has to come first. For NULL and 5 the comparison is unknown, so without that test
// the CASE would fall to ELSE and give 5. Equal operands also reach ELSE, where %2 is as good as
// %1.
constexpr const char16_t *kLesserOfTwo =
    u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %1\n\tELSE %2 END)";
// Writes the operand once, so a long nested expression is not repeated as it would be in a
// product. The real and integer rows share it.
constexpr const char16_t *kSquare = u"POWER(%1, 2)";
// The result is true or false but not unknown, even for a NULL operand, so an IIF on it reaches
// one of its first two branches. The brackets let the NOT that IIF writes cover the whole test.
constexpr const char16_t *kIsNull = u"(%1 IS NULL)";
// Gives %1 unless it is NULL, and then %2. Each IFNULL row takes two operands of one type, so the
// result has that type whichever is chosen.
constexpr const char16_t *kCoalesce = u"COALESCE(%1, %2)";
// Lets arithmetic go on past a missing value: NULL + 5 is NULL, but ZN turns the NULL into 0 and
// the sum is 5. The whole-number 0 serves both the integer and the real row.
constexpr const char16_t *kZeroIfNull = u"COALESCE(%1, 0)";
// Codes from 32 up to but not including 1114111 give a character; others, such as 10, give NULL,
// and so does a NULL code, since neither comparison holds. TRUNC drops a fraction before the cast,
// so 65.9 gives the character of 65 and not of 66.
constexpr const char16_t *kCharOfCode =
    u"(CASE WHEN (%1 >= 32) AND (%1 < 1114111) THEN CHAR(CAST(TRUNC(%1) AS INTEGER)) ELSE NULL END)";
// The second text of the COUNT and COUNTD rows, equal to what the aggregate gives over a single
// row: 1 for a value and 0 for NULL. The date-time row of COUNTD spells out the same test itself,
// so a change here has to be repeated there.
constexpr const char16_t *kOneUnlessNull = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";
// Repeats count once and NULLs not at all: 3, 3, NULL, 5 gives 2, while COUNT gives 3.
constexpr const char16_t *kCountDistinct = u"COUNT(DISTINCT %1)";
// The second text of STDEV and VAR. A sample of one has no spread to estimate, and the first text
// likewise gives NULL unless COUNT is above 1. The cast gives the NULL a type. STDEVP and VARP use
// 0.0 for one value, as their own COUNT = 1 branch does.
constexpr const char16_t *kNullDouble = u"CAST(NULL AS DOUBLE PRECISION)";
// In the part formulas the operands start at %2, so this cannot be swapped with kWeek. The
// remainder says how far into its week 1 January falls. If DAYOFWEEK of 2 January is 4, it is
// MOD(7 + 4 - 1, 7) = 3: 4 January gives FLOOR((7 + 3 + 3) / 7) = 1, and 5 January gives FLOOR(14
// / 7) = 2, so week 2 begins on the 5th. DATENAME and DATEPART share the text.
constexpr const char16_t *kDatepartWeek = u"FLOOR(( 7 + (DAYOFYEAR(DATE(%2)) - 1) + MOD((7 + DAYOFWEEK(DATE(%2, "
                                          u"'START OF YEAR','1 DAYS')) -1), 7)) / 7) ";
// Takes the start of the week as %3, and 0 there gives the same weeks as kDatepartWeek. With
// DAYOFWEEK of 2 January at 4 and %3 at 2, the remainder is MOD(8, 7) = 1 and week 2 begins on the
// 7th, two days later than with 0. The 7 inside MOD keeps its operand from going negative: for 1
// and 3 it is 4, where -3 could put 1 January in week 0.
constexpr const char16_t *kWeekForCustomStart = u"FLOOR(( 7 + (DAYOFYEAR(DATE(%2)) - 1) + MOD((7 + DAYOFWEEK(DATE(%2, "
                                                u"'START OF YEAR','1 DAYS')) -1-%3), 7)) / 7)";
// The formula of kHour with the date as %2, the place it has in the part formulas. DATENAME and
// DATEPART both use it, so they agree on the hour.
constexpr const char16_t *kPartHour = u"CAST(STRFTIME('%H', %2) AS INTEGER)";
// Reads %2 as kPartHour does; the capital M is needed here as in kMinute.
constexpr const char16_t *kPartMinute = u"CAST(STRFTIME('%M', %2) AS INTEGER)";
// The second within the minute, 0 to 59, and not the running count that DATEDIFF subtracts.
constexpr const char16_t *kPartSecond = u"CAST(STRFTIME('%S', %2) AS INTEGER)";
// Truncating to a day, a weekday or a day of the year is the same step. DATE drops the time, and
// the appended text, with its leading space, restores the date-time form that the other DATETRUNC
// formulas write.
constexpr const char16_t *kMidnightOf = u"DATE(%2)||' 00:00:00'";
// %2 is the amount and %3 the date. Days, weekdays and days of the year all move by whole days,
// and a negative amount such as -3 gives the modifier '-3 DAYS' and goes back. The brackets finish
// a compound amount before the unit is joined to it.
constexpr const char16_t *kAddDays = u"DATETIME(%3, (%2)||' DAYS')";
// Counts from %2 to %3. Both sides lose their time first, so it is midnights that count and not
// spans of 24 hours: from 23:00 to 01:00 the next morning is 1.
constexpr const char16_t *kDiffDays = u"DATEDIFF('DAY', DATE(%2), DATE(%3))";

constexpr Row kMarkLogicRows[] = {
    Function3(u"IIF", FC_LOGICAL, b, r, r, r, kIif),
    Function3(u"IIF", FC_LOGICAL, b, i, i, i, kIif),
    Function3(u"IIF", FC_LOGICAL, b, s, s, s, kIif),
    Function3(u"IIF", FC_LOGICAL, b, t, t, t, kIif),
    Function3(u"IIF", FC_LOGICAL, b, d, d, d, kIif),
    Function3(u"IIF", FC_LOGICAL, b, b, b, b, u"((%1 AND %2) OR ((NOT %1) AND %3))"),
    Function4(u"IIF", FC_LOGICAL, b, r, r, r, r, kIifOrUnknown),
    Function4(u"IIF", FC_LOGICAL, b, i, i, i, i, kIifOrUnknown),
    Function4(u"IIF", FC_LOGICAL, b, s, s, s, s, kIifOrUnknown),
    Function4(u"IIF", FC_LOGICAL, b, t, t, t, t, kIifOrUnknown),
    Function4(u"IIF", FC_LOGICAL, b, d, d, d, d, kIifOrUnknown),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, kCastToInt),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, kCastToInt),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, kCastToInt),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, b, r, u"CAST(%1 AS FLOAT)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r, kCastToDouble),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, r, r, kCastToDouble),
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE WHEN %1 THEN '1' WHEN NOT %1 THEN '0' ELSE NULL END)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, kCastToText),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, kDate),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, kDatetime),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, kCastToText),
    Function1(u"STR", FC_TYPE_CONVERSION, d, s, kDate),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, kDatetime),
    Function1(u"INT", FC_TYPE_CONVERSION, d, i, kDayNumber),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, d, r, kDays),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, kDayNumber),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, kDays),
    Function1(u"DATE", FC_TYPE_CONVERSION, i, d, kDateOfDays),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, kDateOfDays),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t, kDatetimeOfDays),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, kDate),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, d, t, kDatetime),
    Function1(u"DATE", FC_TYPE_CONVERSION, d, d, kDate),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, kDatetime),
    Function1(u"DAY", FC_DATE, d, i, u"DAY(%1)"),
    Function1(u"DAY", FC_DATE, t, i, u"DAY(DATE(%1))"),
    Function1(u"DAYOFWEEK", FC_DATE, t, i, kDayOfWeek),
    Function1(u"DAYOFWEEK", FC_DATE, d, i, kDayOfWeek),
    Function1(u"DAYOFMONTH", FC_DATE, d, i, u"DAYOFMONTH(%1)"),
    Function1(u"DAYOFMONTH", FC_DATE, t, i, u"DAYOFMONTH(DATE(%1))"),
    Function1(u"WEEK", FC_DATE, t, i, kWeek),
    Function1(u"WEEK", FC_DATE, d, i, kWeek),
    Function1(u"MONTH", FC_DATE, d, i, u"MONTH(%1)"),
    Function1(u"MONTH", FC_DATE, t, i, u"MONTH(DATE(%1))"),
    Function1(u"QUARTER", FC_DATE, d, i, u"QUARTER(%1)"),
    Function1(u"QUARTER", FC_DATE, t, i, u"QUARTER(DATE(%1))"),
    Function1(u"YEAR", FC_DATE, d, i, u"YEAR(%1)"),
    Function1(u"YEAR", FC_DATE, t, i, u"YEAR(DATE(%1))"),
    Function1(u"HOUR", FC_DATE, t, i, kHour),
    Function1(u"HOUR", FC_DATE, d, i, kHour),
    Function1(u"MINUTE", FC_DATE, t, i, kMinute),
    Function1(u"MINUTE", FC_DATE, d, i, kMinute),
    Function1(u"SECOND", FC_DATE, t, i, kSecond),
    Function1(u"SECOND", FC_DATE, d, i, kSecond),
    Function2(u"MAX", FC_DATE, t, t, t, kLarger),
    Function2(u"MAX", FC_DATE, d, d, d, kLarger),
    Function2(u"MAX", FC_DATE, t, d, t, u"STRFTIME('%Y-%m-%d %H:%M:%S', (MAX(%1, %2)))"),
    Function2(u"MAX", FC_DATE, d, t, d, u"DATE(MAX(%1, %2))"),
    Function2(u"MIN", FC_DATE, t, t, t, kSmaller),
    Function2(u"MIN", FC_DATE, d, d, d, kSmaller),
    Function2(u"MIN", FC_DATE, t, d, t, u"STRFTIME('%Y-%m-%d %H:%M:%S', (MIN(%1, %2)))"),
    Function2(u"MIN", FC_DATE, d, t, d, u"DATE(MIN(%1, %2))"),
    Function0(u"NOW", FC_DATE, t, u"STRFTIME('%Y-%m-%d %H:%M:%S', 'now')"),
    Function0(u"TODAY", FC_DATE, d, u"DATE('now')"),

    DatepartFunction1(u"DATENAME", d, s, nullptr),
    DatepartFunction1(u"DATENAME", t, s, nullptr),
    DatepartFormula(DATENAME, DP_YEAR, u"YEAR(DATE(%2))"),
    DatepartFormula(DATENAME, DP_QUARTER, u"QUARTER(DATE(%2))"),
    DatepartFormula(DATENAME, DP_MONTH, u"MONTHNAME(DATE(%2))"),
    DatepartFormula(DATENAME, DP_WEEK, kDatepartWeek),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"DAYNAME(DATE(%2))"),
    DatepartFormula(DATENAME, DP_DAY, u"DAYOFMONTH(DATE(%2))"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"DAYOFYEAR(DATE(%2))"),
    DatepartFormula(DATENAME, DP_HOUR, kPartHour),
    DatepartFormula(DATENAME, DP_MINUTE, kPartMinute),
    DatepartFormula(DATENAME, DP_SECOND, kPartSecond),
    DatepartFunction1(u"DATEPART", d, i, nullptr),
    DatepartFunction1(u"DATEPART", t, i, nullptr),
    DatepartFormula(DATEPART, DP_YEAR, u"YEAR(DATE(%2))"),
    DatepartFormula(DATEPART, DP_QUARTER, u"QUARTER(DATE(%2))"),
    DatepartFormula(DATEPART, DP_MONTH, u"MONTH(DATE(%2))"),
    DatepartFormula(DATEPART, DP_WEEK, kDatepartWeek),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"DAYOFWEEK(DATE(%2,'1 DAYS'))"),
    DatepartFormula(DATEPART, DP_DAY, u"DAYOFMONTH(DATE(%2))"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"DAYOFYEAR(DATE(%2))"),
    DatepartFormula(DATEPART, DP_HOUR, kPartHour),
    DatepartFormula(DATEPART, DP_MINUTE, kPartMinute),
    DatepartFormula(DATEPART, DP_SECOND, kPartSecond),
    DatepartFunction1(u"DATETRUNC", t, t, nullptr),
    DatepartFormula(DATETRUNC, DP_YEAR, u"STRFTIME('%Y-01-01 00:00:00', %2)"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"STRFTIME('%Y', %2)||(CASE WHEN QUARTER(DATE(%2))=1 THEN '-01' ELSE (CASE WHEN QUARTER(DATE(%2))=2 THEN "
        u"'-04' ELSE (CASE WHEN QUARTER(DATE(%2))=3 THEN '-07' ELSE '-10' END)END)END)||'-01 00:00:00'"),
    DatepartFormula(DATETRUNC, DP_DAY, kMidnightOf),
    DatepartFormula(DATETRUNC, DP_MONTH, u"DATE(%2, 'START OF MONTH')||' 00:00:00'"),
    DatepartFormula(DATETRUNC, DP_DAYOFYEAR, kMidnightOf),
    DatepartFormula(DATETRUNC, DP_WEEKDAY, kMidnightOf),
    DatepartFormula(DATETRUNC, DP_WEEK, u"STRFTIME('%Y-%m-%d 00:00:00', JULIANDAY(%2)-DAYOFWEEK(DATE(%2,'1 DAYS'))+1)"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"STRFTIME('%Y-%m-%d %H:00:00', %2)"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"STRFTIME('%Y-%m-%d %H:%M:00', %2)"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"DATETIME(%2)"),
    DatepartFunction2(u"DATEADD", i, d, t, nullptr),
    DatepartFunction2(u"DATEADD", i, t, t, nullptr),
    DatepartFormula(DATEADD, DP_YEAR, u"DATETIME(%3, (%2)||' YEARS')"),
    DatepartFormula(DATEADD, DP_QUARTER, u"DATETIME(%3, (%2*3)||' MONTHS')"),
    DatepartFormula(DATEADD, DP_MONTH, u"DATETIME(%3, (%2)||' MONTHS')"),
    DatepartFormula(DATEADD, DP_WEEK, u"DATETIME(%3, (%2*7)||' DAYS')"),
    DatepartFormula(DATEADD, DP_DAY, kAddDays),
    DatepartFormula(DATEADD, DP_WEEKDAY, kAddDays),
    DatepartFormula(DATEADD, DP_DAYOFYEAR, kAddDays),
    DatepartFormula(DATEADD, DP_HOUR, u"DATETIME(%3, (%2)||' HOURS')"),
    DatepartFormula(DATEADD, DP_MINUTE, u"DATETIME(%3, (%2)||' MINUTES')"),
    DatepartFormula(DATEADD, DP_SECOND, u"DATETIME(%3, (%2)||' SECONDS')"),
    DatepartFunction2(u"DATEDIFF", d, d, i, nullptr),
    DatepartFunction2(u"DATEDIFF", d, t, i, nullptr),
    DatepartFunction2(u"DATEDIFF", t, d, i, nullptr),
    DatepartFunction2(u"DATEDIFF", t, t, i, nullptr),
    DatepartFormula(DATEDIFF, DP_YEAR, u"DATEDIFF('YEAR', DATE(%2), DATE(%3))"),
    DatepartFormula(DATEDIFF, DP_QUARTER, u"DATEDIFF('QUARTER', DATE(%2), DATE(%3))"),
    DatepartFormula(DATEDIFF, DP_MONTH, u"DATEDIFF('MONTH', DATE(%2), DATE(%3))"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"(JULIANDAY(%3)-JULIANDAY(%2)+DAYOFWEEK(DATE(%2,'1 DAYS'))-DAYOFWEEK(DATE(%3,'1 DAYS')))/7"),
    DatepartFormula(DATEDIFF, DP_DAY, kDiffDays),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, kDiffDays),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, u"DATEDIFF('DAYOFYEAR', DATE(%2), DATE(%3))"),
    DatepartFormula(DATEDIFF, DP_HOUR,
        u"TIMESTAMPDIFF(SQL_TSI_HOUR,STRFTIME('%Y-%m-%d %H:%M:%S', %2),STRFTIME('%Y-%m-%d %H:%M:%S', %3))"),
    DatepartFormula(DATEDIFF, DP_MINUTE,
        u"TIMESTAMPDIFF(SQL_TSI_MINUTE,STRFTIME('%Y-%m-%d %H:%M:%S', %2),STRFTIME('%Y-%m-%d %H:%M:%S', %3))"),
    DatepartFormula(DATEDIFF, DP_SECOND, u"CAST(STRFTIME('%s', %3) AS INTEGER) - CAST(STRFTIME('%s', %2) AS INTEGER)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK, kWeekForCustomStart),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekForCustomStart),
    DatepartFormulaForCustomSOW(
        DATETRUNC, DP_WEEK, u"STRFTIME('%Y-%m-%d 00:00:00', JULIANDAY(%2)-DAYOFWEEK(DATE(%2,(1-%3)||' DAYS'))+2-%3)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"(JULIANDAY(%3)-JULIANDAY(%2)+DAYOFWEEK(DATE(%2,(1-%4)||' DAYS'))-DAYOFWEEK(DATE(%3,(1-%4)||' DAYS')))/7"),

    Function2(OPFN_LOGICAL_OR, FC_OPERATOR, b, b, b, u"(%1 OR %2)"),
    Function2(OPFN_LOGICAL_AND, FC_OPERATOR, b, b, b, u"(%1 AND %2)"),
    Function1(OPFN_LOGICAL_NOT, FC_OPERATOR, b, b, u"(NOT %1)"),
    Function2(OPFN_EQUALS, FC_OPERATOR, b, b, b, u"(%1 AND %2 OR NOT %1 AND NOT %2)"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, b, b, b, u"(%1 AND NOT %2 OR NOT %1 AND %2)"),
    Function2(OPFN_EQUALS, FC_OPERATOR, r, r, b, u"(%1 = %2)"),
    Function2(OPFN_GREATER, FC_OPERATOR, r, r, b, u"(%1 > %2)"),
    Function2(OPFN_LESS, FC_OPERATOR, r, r, b, u"(%1 < %2)"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, r, r, b, u"(%1 >= %2)"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, r, r, b, u"(%1 <= %2)"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, r, r, b, u"(%1 <> %2)"),
    Function2(OPFN_EQUALS, FC_OPERATOR, s, s, b, u"(%1 = %2)"),
    Function2(OPFN_GREATER, FC_OPERATOR, s, s, b, u"(%1 > %2)"),
    Function2(OPFN_LESS, FC_OPERATOR, s, s, b, u"(%1 < %2)"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, s, s, b, u"(%1 >= %2)"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, s, s, b, u"(%1 <= %2)"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, s, s, b, u"(%1 <> %2)"),
    Function2(OPFN_PLUS, FC_OPERATOR, r, r, r, kSum),
    Function2(OPFN_PLUS, FC_OPERATOR, i, i, i, kSum),
    Function2(OPFN_MINUS, FC_OPERATOR, r, r, r, kDifference),
    Function2(OPFN_MINUS, FC_OPERATOR, i, i, i, kDifference),
    Function2(OPFN_MULTIPLY, FC_OPERATOR, r, r, r, kProduct),
    Function2(OPFN_MULTIPLY, FC_OPERATOR, i, i, i, kProduct),
    Function1(OPFN_MINUS, FC_OPERATOR, r, r, kNegative),
    Function1(OPFN_MINUS, FC_OPERATOR, i, i, kNegative),
    Function2(OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function2(
        OPFN_DIVIDE, FC_OPERATOR, r, r, r, u"(CASE WHEN %2 = 0 THEN NULL ELSE CAST(%1 AS DOUBLE PRECISION) / %2 END)"),
    Function2(OPFN_MODULO, FC_OPERATOR, i, i, i, u"(%1 % %2)"),
    Function2(OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 - ( FLOOR ( SIGN(%1) * (%1/%2) ) * %2 * SIGN(%1) ) END)")
        .WithFlag(false),
    Function2(OPFN_POWER, FC_OPERATOR, r, r, r, kPowerOfReals),
    Function1(OPFN_MINUS, FC_OPERATOR, r, r, kNegative),
    Function1(OPFN_MINUS, FC_OPERATOR, i, i, kNegative),
    Function2(OPFN_EQUALS, FC_OPERATOR, t, d, b, u"(DATE(%1) = %2)"),
    Function2(OPFN_GREATER, FC_OPERATOR, t, d, b, u"(DATE(%1) > %2)"),
    Function2(OPFN_LESS, FC_OPERATOR, t, d, b, u"(DATE(%1) < %2)"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, t, d, b, u"(DATE(%1) >= %2)"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, t, d, b, u"(DATE(%1) <= %2)"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, t, d, b, u"(DATE(%1) <> %2)"),
    Function2(OPFN_EQUALS, FC_OPERATOR, d, t, b, u"(%1 = DATE(%2))"),
    Function2(OPFN_GREATER, FC_OPERATOR, d, t, b, u"(%1 > DATE(%2))"),
    Function2(OPFN_LESS, FC_OPERATOR, d, t, b, u"(%1 < DATE(%2))"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, d, t, b, u"(%1 >= DATE(%2))"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, d, t, b, u"(%1 <= DATE(%2))"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, d, t, b, u"(%1 <> DATE(%2))"),
    Function2(OPFN_EQUALS, FC_OPERATOR, d, d, b, u"(%1 = %2)"),
    Function2(OPFN_GREATER, FC_OPERATOR, d, d, b, u"(%1 > %2)"),
    Function2(OPFN_LESS, FC_OPERATOR, d, d, b, u"(%1 < %2)"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, d, d, b, u"(%1 >= %2)"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, d, d, b, u"(%1 <= %2)"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, d, d, b, u"(%1 <> %2)"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, kDaysLater),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, kDaysEarlier),
    Function2(OPFN_PLUS, FC_OPERATOR, t, i, t, kDaysLater),
    Function2(OPFN_MINUS, FC_OPERATOR, t, i, t, kDaysEarlier),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, kDaysLater),
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t, kDaysEarlier),
    Function2(OPFN_PLUS, FC_OPERATOR, d, r, t, kDaysLater),
    Function2(OPFN_MINUS, FC_OPERATOR, d, r, t, kDaysEarlier),
    Function2(OPFN_PLUS, FC_OPERATOR, i, d, d, kDaysAfterNumber),
    Function2(OPFN_MINUS, FC_OPERATOR, i, d, d, kNumberLessDays),
    Function2(OPFN_PLUS, FC_OPERATOR, i, t, t, kDaysAfterNumber),
    Function2(OPFN_MINUS, FC_OPERATOR, i, t, t, kNumberLessDays),
    Function2(OPFN_PLUS, FC_OPERATOR, r, t, t, kDaysAfterNumber),
    Function2(OPFN_MINUS, FC_OPERATOR, r, t, t, kNumberLessDays),
    Function2(OPFN_PLUS, FC_OPERATOR, r, d, t, kDaysAfterNumber),
    Function2(OPFN_MINUS, FC_OPERATOR, r, d, t, kNumberLessDays),
    Function2(OPFN_MINUS, FC_OPERATOR, d, d, i, u"CAST(JULIANDAY(%1) - JULIANDAY(%2) AS INTEGER)"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, t, r, u"JULIANDAY(%1) - JULIANDAY(%2)"),
    Function2(OPFN_EQUALS, FC_OPERATOR, t, t, b, u"(DATETIME(%1) = DATETIME(%2))"),
    Function2(OPFN_GREATER, FC_OPERATOR, t, t, b, u"(DATETIME(%1) > DATETIME(%2))"),
    Function2(OPFN_LESS, FC_OPERATOR, t, t, b, u"(DATETIME(%1) < DATETIME(%2))"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, t, t, b, u"(DATETIME(%1) >= DATETIME(%2))"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, t, t, b, u"(DATETIME(%1) <= DATETIME(%2))"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, t, t, b, u"(DATETIME(%1) <> DATETIME(%2))"),

    Real2(u"MOD", FC_NUMBER, u"MOD(%1,%2)"),
    Real1(u"ABS", FC_NUMBER, u"ABS(%1)"),
    Int1(u"ABS", FC_NUMBER, u"ABS(%1)"),
    Real1(u"ACOS", FC_NUMBER, u"ACOS(%1)"),
    Real1(u"ASIN", FC_NUMBER, u"ASIN(%1)"),
    Real1(u"ATAN", FC_NUMBER, u"ATAN(%1)"),
    Real2(u"ATAN2", FC_NUMBER, u"ATAN2(%1,%2)"),
    Real1(u"CEILING", FC_NUMBER, u"CEILING(%1)"),
    Real1(u"COS", FC_NUMBER, u"COS(%1)"),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN COT(%1) ELSE NULL END)"),
    Real1(u"DEGREES", FC_NUMBER, u"DEGREES(%1)"),
    Real1(u"EXP", FC_NUMBER, u"EXP(%1)"),
    Real1(u"FLOOR", FC_NUMBER, u"FLOOR(%1)"),
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG(%1) ELSE NULL END)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG10(%1) ELSE NULL END)"),
    Real2(u"LOG", FC_NUMBER,
        u"(CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(CAST(%1 AS DOUBLE PRECISION)) / LOG(CAST(%2 AS DOUBLE "
        u"PRECISION)) ELSE NULL END)"),
    Real2(u"MAX", FC_NUMBER, kGreaterOfTwo),
    Int2(u"MAX", FC_NUMBER, kGreaterOfTwo),
    Real2(u"MIN", FC_NUMBER, kLesserOfTwo),
    Int2(u"MIN", FC_NUMBER, kLesserOfTwo),
    Real0(u"PI", FC_NUMBER, u"PI()"),
    Real2(u"POWER", FC_NUMBER, kPowerOfReals),
    Real1(u"RADIANS", FC_NUMBER, u"RADIANS(%1)"),
    Real1(u"ROUND", FC_NUMBER, u"ROUND(%1)"),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(CAST(%1 AS DOUBLE PRECISION),CAST(%2 AS INTEGER))"),
    Function1(u"SIGN", FC_NUMBER, r, i, u"SIGN(%1)"),
    Real1(u"SIN", FC_NUMBER, u"SIN(%1)"),
    Real1(u"SQUARE", FC_NUMBER, kSquare),
    Int1(u"SQUARE", FC_NUMBER, kSquare),
    Real1(u"SQRT", FC_NUMBER, u"(CASE WHEN %1 < 0 THEN NULL ELSE SQRT(%1) END)"),
    Real1(u"TAN", FC_NUMBER, u"TAN(%1)"),

    Function1(u"ISNULL", FC_LOGICAL, b, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, r, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, s, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, t, b, kIsNull),
    Function1(u"ISDATE", FC_LOGICAL | FC_DATE, s, b, u"(DATE(%1) IS NOT NULL)"),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kCoalesce),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, i, i, kZeroIfNull),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, r, r, kZeroIfNull),

    Function2(u"MAX", FC_STRING, s, s, s, kGreaterOfTwo),
    Function2(u"MIN", FC_STRING, s, s, s, kLesserOfTwo),
    Function2(u"LEFT", FC_STRING, s, r, s,
        u"(CASE WHEN CAST(FLOOR(%2) AS INTEGER) >= 0 THEN SUBSTR(%1, 1, CAST(FLOOR(%2) AS INTEGER)) ELSE NULL END)"),
    Function2(u"RIGHT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 0 THEN (CASE WHEN %2 < LENGTH(%1) THEN SUBSTR(%1, (LENGTH(%1) - TRUNC(%2) + 1)) ELSE %1 "
        u"END) ELSE NULL END)"),
    Function3(u"MID", FC_STRING, s, r, r, s,
        u"(CASE WHEN %2 IS NULL OR %3 IS NULL THEN NULL\n      WHEN CAST(FLOOR(%3) AS INTEGER) < 1 THEN ''\n      WHEN "
        u"CAST(FLOOR(%2) AS INTEGER) < 1 THEN SUBSTR(%1,1,CAST(FLOOR(%3) AS INTEGER))\n      ELSE SUBSTR(%1, "
        u"CAST(FLOOR(%2) AS INTEGER), CAST(FLOOR(%3) AS INTEGER)) END)"),
    Function2(u"MID", FC_STRING, s, r, s,
        u"(CASE WHEN %2 IS NULL OR CAST(FLOOR(%2) AS INTEGER) < 1 THEN NULL\n      ELSE SUBSTR(%1, CAST(FLOOR(%2) AS "
        u"INTEGER)) END)"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s, u"REPLACE(%1, %2, %3)"),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"LTRIM", FC_STRING, s, s, u"LTRIM(%1, ' ')"),
    Function1(u"RTRIM", FC_STRING, s, s, u"RTRIM(%1, ' ')"),
    Function1(u"TRIM", FC_STRING, s, s, u"TRIM(%1)"),
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"(SUBSTR(%1, 1, LENGTH(%2)) = %2)"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b,
        u"(SUBSTR(RTRIM(%1, ' '), (CASE WHEN (LENGTH(%1) - LENGTH(%2)) < 0 THEN 1 ELSE LENGTH(%1) - LENGTH(%2) + 1 "
        u"END), LENGTH(%2)) = %2)"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(STRPOS(%2,%1) > 0)"),
    Function1(u"CHAR", FC_STRING, i, s, kCharOfCode),
    Function1(u"CHAR", FC_STRING, r, s, kCharOfCode),
    Function2(u"FIND", FC_STRING, s, s, i, u"INSTR(%1,%2)"),
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"CASE WHEN %3 IS NULL THEN NULL WHEN INSTR( %1, %2 ) IS NULL THEN NULL WHEN %3 < 1 THEN INSTR( %1, %2 ) WHEN "
        u"INSTR( SUBSTR(%1, %3), %2 ) = 0 THEN 0 ELSE INSTR( SUBSTR(%1, %3), %2 ) + %3 - 1 END "),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"CASE WHEN %3 IS NULL THEN NULL WHEN INSTR( %1, %2 ) IS NULL THEN NULL WHEN %3 < 1 THEN INSTR( %1, %2 ) WHEN "
        u"INSTR( SUBSTR(%1, CAST(%3 AS INT)), %2 ) = 0 THEN 0 ELSE INSTR( SUBSTR(%1, CAST(%3 AS INT)), %2 ) + CAST(%3 "
        u"AS INT) - 1 END "),
    Function1(u"ASCII", FC_STRING, s, i, u"CAST(ASCII(SUBSTR(%1,1,1)) AS INT)"),
    Function1(u"LOWER", FC_STRING, s, s, u"LOWER(%1)"),
    Function1(u"UPPER", FC_STRING, s, s, u"UPPER(%1)"),
    Function1(
        u"SPACE", FC_STRING, i, s, u"CASE WHEN %1 IS NULL THEN NULL WHEN %1 < 0 THEN NULL ELSE REPEAT(' ',%1)END "),
    Function1(u"SPACE", FC_STRING, r, s,
        u"CASE WHEN %1 IS NULL THEN NULL WHEN %1 < 0 THEN NULL ELSE REPEAT(' ',CAST(%1 AS INT))END "),

    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"STDEV", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 1 THEN SQRT((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) / (COUNT(%1)*(COUNT(%1) "
        u"- 1))) ELSE NULL END)",
        kNullDouble),
    Agg(u"STDEVP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN SQRT((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), "
        u"2) ) / POWER(COUNT(%1),2)) ELSE NULL END)",
        u"(CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE PRECISION) ELSE 0.0 END)"),
    Agg(u"VAR", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 1 THEN ((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) / (COUNT(%1)*(COUNT(%1) - "
        u"1))) ELSE NULL END)",
        kNullDouble),
    Agg(u"VARP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN ((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) "
        u"/ POWER(COUNT(%1),2)) ELSE NULL END)",
        u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(%1)", kOneUnlessNull),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", kOneUnlessNull),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", kOneUnlessNull),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", kOneUnlessNull),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, kCountDistinct, kOneUnlessNull),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, kCountDistinct, kOneUnlessNull),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, kCountDistinct, kOneUnlessNull),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, kCountDistinct, u"(case when %1 IS NULL THEN 0 ELSE 1 END)"),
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
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
};

} // namespace MarkLogicRows

// MarkLogicDialect::DefineFunctions loads this table while the dialect is being constructed. The
// real modulo row is the one row here whose own flag is set to false; it works the remainder out
// with FLOOR and SIGN, and gives NULL for a zero divisor.
const FunctionTable::Table &MarkLogicFunctionTable()
{
    // Built on the first call and kept; the language makes that first building happen once even if
    // threads arrive together. The rows are compile-time constants, so they are ready however
    // early the call comes.
    static const FunctionTable::Table table = FunctionTable::MakeTable("MarkLogic", MarkLogicRows::kMarkLogicRows);
    // The reference stays valid after the call because the table is static; callers share it and
    // do not own it.
    return table;
}
