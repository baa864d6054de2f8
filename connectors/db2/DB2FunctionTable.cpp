// The rows of the DB2 dialects' function tables, in the order they are registered.
//
// Date-times pass through TIMESTAMP_ISO before DB2's date functions and comparisons, so that a
// DATE or TIME operand compares and extracts as a timestamp would. The date-part keywords in "%1"
// are FormatDatepart's; DAYOFWEEK counts the days from 1, as FormatStartOfWeek writes them.
#include "connectors/db2/DB2FunctionTable.h"

namespace DB2Rows {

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

// The NULL tests come first because a comparison with NULL is unknown and would fall to ELSE:
// without them the larger of 5 and NULL would be 5, while that of NULL and 5 would be NULL. With
// both present, 3 and 7 pass 3 < 7 and give 7; equal operands give %1. The text of each operand is
// pasted in three times, so a long argument lengthens the statement accordingly. The number,
// string and date rows of the two-argument MAX share this text.
constexpr const char16_t *kMax2 =
    u"(CASE\n\tWHEN %1 IS NULL THEN NULL\n\tWHEN %2 IS NULL THEN NULL\n\tWHEN %1 < %2 THEN %2\n\tELSE %1 END)";
// Mirrors kMax2 with the comparison turned round, so 3 and 7 fail 3 > 7 and give %1, which is 3. A
// NULL on either side again makes the result NULL, unlike the aggregate MIN, which skips NULLs.
constexpr const char16_t *kMin2 =
    u"(CASE\n\tWHEN %1 IS NULL THEN NULL\n\tWHEN %2 IS NULL THEN NULL\n\tWHEN %1 > %2 THEN %2\n\tELSE %1 END)";
// A negative base has a real power only for a whole exponent, so the guard asks for a base of at
// least 0 or an exponent equal to its own truncation. For -2 and 3, TRUNC(3,0) = 3 lets POWER give
// -8; for -2 and 0.5, TRUNC gives 0, neither test holds and the result is NULL instead of a DB2
// error. A NULL base with a whole exponent does reach POWER, which returns NULL for it. The power
// operator and the POWER function share the text, so they agree on these cases.
constexpr const char16_t *kPower =
    u"(CASE WHEN %2 IS NULL THEN NULL WHEN %1 >= 0 OR (%2 = TRUNC(%2,0)) THEN POWER(%1,%2) ELSE NULL END)";
// Fits operands that are values. The ISNULL row for conditions can't use it and has its own text,
// which turns the condition into 1 or NULL through CASE and tests that.
constexpr const char16_t *kIsNull = u"(%1 IS NULL)";
// Gives %2 just when %1 is NULL, and so NULL when both are. The IFNULL rows take both arguments
// and the result in one type, so DB2 has no mixed types to reconcile.
constexpr const char16_t *kCoalesce = u"COALESCE(%1, %2)";
// The false branch is asked for with NOT %1 because a condition in SQL can also be unknown. With a
// plain ELSE %3 an unknown condition, such as NULL > 1, would take the false branch; here it
// matches neither WHEN and gives NULL. The condition is therefore written out twice.
constexpr const char16_t *kIif3 = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)";
// As kIif3, but the unknown case has a value of its own: with the condition NULL > 1 and the
// branches 'a', 'b' and 'c' the result is 'c'. Replacing ELSE %4 by ELSE NULL would drop the
// fourth argument silently.
constexpr const char16_t *kIif4 = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)";
// What COUNT gives for a condition over a single row. %1 OR NOT %1 holds for true and for false,
// so both count as 1; an unknown condition leaves it unknown and falls to 0. COUNTD shares it,
// since one known value is also one distinct value.
constexpr const char16_t *kCountOfBool = u"(CASE WHEN %1 OR NOT %1 THEN 1 ELSE 0 END)";
// The single-row count for operands that are values: 0 for NULL, otherwise 1, so that adding these
// up over the rows gives the same number as COUNT(%1).
constexpr const char16_t *kCountOfValue = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";
// One value doesn't vary, so its population deviation and variance are 0. A NULL stays NULL
// because the aggregate would then have no value to work on. STDEVP and VARP use it; the sample
// forms take kNullDouble.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";
// The sample deviation and variance divide by n - 1, which is 0 for one value, so a single row has
// no result. This agrees with the aggregate texts of STDEV and VAR, whose CASE gives NULL unless
// count(%1) > 1. The cast is there because a bare NULL carries no type, and the column must still
// be a DOUBLE.
constexpr const char16_t *kNullDouble = u"CAST(NULL AS DOUBLE)";
constexpr const char16_t *kBoolAsInt = u"(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)";
// A day's microseconds: the fraction of a real number of days.
constexpr const char16_t *kDatetimePlusDays =
    u"(TIMESTAMP_ISO(%1) + FLOOR(%2) DAYS + BIGINT(1e6 * 60 * 60 * 24 * (%2 - FLOOR(%2))) MICROSECONDS)";
constexpr const char16_t *kDatetimeMinusDays =
    u"(TIMESTAMP_ISO(%1) - FLOOR(%2) DAYS - BIGINT(1e6 * 60 * 60 * 24 * (%2 - FLOOR(%2))) MICROSECONDS)";
// Each operand becomes a day number with a fraction: the Julian day plus the seconds since
// midnight over 86400. From 2020-01-01 00:00 to 2020-01-02 06:00 that is 1 + 21600 / 86400 = 1.25,
// and the result is negative when %1 is the earlier. Dividing by 1e6 makes the time part a
// floating-point number, so neither division drops its fraction as one between integers would. The
// unit is the one kDatetimePlusDays adds, so adding the result to %2 leads back to %1, but for
// rounding.
constexpr const char16_t *kDaysBetween =
    u"( (JULIAN_DAY(%1) + (MIDNIGHT_SECONDS(TIMESTAMP_ISO(%1)) + MICROSECOND(TIMESTAMP_ISO(%1)) / 1e6)/86400.0)- "
    u"(JULIAN_DAY(%2) + (MIDNIGHT_SECONDS(TIMESTAMP_ISO(%2)) + MICROSECOND(TIMESTAMP_ISO(%2)) / 1e6)/86400.0) )";
// Midnight and noon need the CASE, since MOD(HOUR, 12) is 0 for both and a 12-hour clock shows 12.
// So 2024-03-05 00:07 gives 'Mar 5 2024 12:07AM' and 13:30 on that day ends in '1:30PM'. DIGITS
// pads with leading zeros, and RIGHT then keeps four digits of the year and two of the minute; the
// day and hour go through CHAR and RTRIM instead, which leaves no zero in front and no blanks
// behind. Seconds are dropped.
constexpr const char16_t *kStrOfDatetime =
    u"CHAR(LEFT(MONTHNAME(TIMESTAMP_ISO(%1)),3) || ' ' || RTRIM(CHAR(DAY(TIMESTAMP_ISO(%1)))) || ' ' || "
    u"RIGHT(DIGITS(YEAR(TIMESTAMP_ISO(%1))),4) || ' ' ||\n\t(CASE WHEN MOD(HOUR(TIMESTAMP_ISO(%1)), 12) = 0 THEN "
    u"'12' ELSE RTRIM(CHAR(MOD(HOUR(TIMESTAMP_ISO(%1)), 12))) END) || ':' ||\n\t"
    u"RIGHT(DIGITS(MINUTE(TIMESTAMP_ISO(%1))),2) ||\n\t(CASE WHEN HOUR(TIMESTAMP_ISO(%1)) < 12 THEN 'AM' ELSE 'PM' "
    u"END))";
// Week 1 holds January 1; weeks start on Sunday, or (custom start of week) on the day in %3.
constexpr const char16_t *kWeekOfYear =
    u"FLOOR((7 + DAYOFYEAR(%2) - 1 + DAYOFWEEK(DATE(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '-01-01'))) - 1) / 7)";
// MOD((7 + weekday of January 1 - %3), 7) is the number of days, 0 to 6, by which that week began
// before the year did. The added 7 keeps the dividend positive, as MOD in DB2 takes the dividend's
// sign. With weeks from Monday (%3 = 2) and January 1 on a Sunday (1) it is 6: January 1 gives
// FLOOR(13 / 7) = 1 and January 2 gives 14 / 7 = 2, a new week. With %3 = 1 the result equals
// kWeekOfYear.
constexpr const char16_t *kWeekOfYearFromStart = u"FLOOR((7 + DAYOFYEAR(%2) - 1 + MOD((7 + "
                                                 u"DAYOFWEEK(DATE(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '-01-01'))) - "
                                                 u"%3), 7)) / 7)";

// Several rows test an operand and give NULL where DB2 would fail: x / 0.0, SQRT(-1), LN(0), LEFT
// with a negative length. Day numbers count from 1900-01-01, Julian day 2415021, so INT of
// 1900-01-02 is 1 and DATE(1) is that day again. A DatepartFormula row gives one date part its own
// text: DATEADD multiplies quarters by 3 and weeks by 7, which holds while %1 is then a month or
// day unit. Week differences compare the starts of weeks: Saturday to the next day is 1, Sunday to
// the Saturday after is 0.
constexpr Row kDB2Rows[] = {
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
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, d, d, b, u"(%1 = %2)").WithFlag(true),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, d, d, b, u"(%1 > %2)").WithFlag(true),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, d, d, b, u"(%1 < %2)").WithFlag(true),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, d, d, b, u"(%1 >= %2)").WithFlag(true),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, d, d, b, u"(%1 <= %2)").WithFlag(true),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, d, d, b, u"(%1 <> %2)").WithFlag(true),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, t, t, b, u"(TIMESTAMP_ISO(%1) = TIMESTAMP_ISO(%2))").WithFlag(true),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, t, t, b, u"(TIMESTAMP_ISO(%1) > TIMESTAMP_ISO(%2))")
        .WithFlag(true),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, t, t, b, u"(TIMESTAMP_ISO(%1) < TIMESTAMP_ISO(%2))").WithFlag(true),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, t, t, b, u"(TIMESTAMP_ISO(%1) >= TIMESTAMP_ISO(%2))")
        .WithFlag(true),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, t, t, b, u"(TIMESTAMP_ISO(%1) <= TIMESTAMP_ISO(%2))")
        .WithFlag(true),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, t, t, b, u"(TIMESTAMP_ISO(%1) <> TIMESTAMP_ISO(%2))")
        .WithFlag(true),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, r, r, r, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, i, i, i, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, r, t, kDatetimePlusDays),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, d, i, d, u"(%1 + %2 DAYS)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, r, r, r, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, i, i, i, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, r, t, kDatetimeMinusDays),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, d, i, d, u"(%1 - %2 DAYS)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, t, r, kDaysBetween),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, r, r, r, u"(%1 * %2)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, i, i, i, u"(%1 * %2)"),
    Function2(Expression::OPFN_DIVIDE, FC_OPERATOR, r, r, r, u"(CASE WHEN %2 <> 0 THEN DOUBLE(%1) / %2 ELSE NULL END)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"MOD(%1, %2)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 - ( FLOOR ( SIGN(%1) * (%1/%2) ) * %2 * SIGN(%1) ) END)"),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, r, r, u"(-%1)"),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, i, i, u"(-%1)"),

    // Numbers.
    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER, u"ATAN2(%2,%1)"),
    Real1(u"CEILING", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN TAN(%1) <> 0 THEN COT(%1) ELSE NULL END)"),
    Real1(u"DEGREES", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG(%1) ELSE NULL END)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG10(%1) ELSE NULL END)"),
    Real2(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(%1)/LOG(%2) ELSE NULL END)"),
    Real2(u"MAX", FC_NUMBER, kMax2),
    Int2(u"MAX", FC_NUMBER, kMax2),
    Real2(u"MIN", FC_NUMBER, kMin2),
    Int2(u"MIN", FC_NUMBER, kMin2),
    Real0(u"PI", FC_NUMBER, u"(4 * ATAN(1))"),
    Real2(u"POWER", FC_NUMBER, kPower),
    Real1(u"RADIANS", FC_NUMBER),
    Real1(u"ROUND", FC_NUMBER, u"ROUND(%1, 0)"),
    Real2(u"ROUND", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i, u"SMALLINT(SIGN(%1))"),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"SQUARE", FC_NUMBER, u"POWER(%1, 2)"),
    Int1(u"SQUARE", FC_NUMBER, u"POWER(%1, 2)"),
    Real1(u"SQRT", FC_NUMBER, u"(CASE WHEN %1 >= 0 THEN SQRT(%1) ELSE NULL END)"),
    Real1(u"TAN", FC_NUMBER),

    // Type conversions.
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE WHEN %1 THEN '1' WHEN NOT %1 THEN '0' ELSE NULL END)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"CHAR(%1)"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, kStrOfDatetime),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"RTRIM(CHAR(%1))"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"TIMESTAMP_ISO(%1)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t,
        u"(TIMESTAMP('1900-01-01 00:00:00') + FLOOR(%1) DAYS + BIGINT(1e6 * 60 * 60 * 24 * (%1 - FLOOR(%1))) "
        u"MICROSECONDS)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"TIMESTAMP_ISO(%1)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, u"(DATE('1900-01-01') + FLOOR(%1) DAYS)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, u"(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"INTEGER(%1)"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"(JULIAN_DAY(%1) - 2415021)"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"INTEGER(TRUNCATE(%1,0))"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, b, r, u"(CASE WHEN %1 THEN 1.0 WHEN NOT %1 THEN 0.0 ELSE NULL END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r, u"DOUBLE(%1)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r,
        u"(JULIAN_DAY(%1) - 2415021.0 + (MIDNIGHT_SECONDS(TIMESTAMP_ISO(%1)) + MICROSECOND(TIMESTAMP_ISO(%1)) * 1e-6) / "
        u"(24.0 * 60.0 * 60.0) )"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, r, r, u"DOUBLE(%1)"),

    // Logic.
    Function1(u"ISNULL", FC_LOGICAL, b, b, u"((CASE WHEN %1 OR NOT %1 THEN 1 ELSE NULL END) IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, r, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, s, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, t, b, kIsNull),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kCoalesce),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kCoalesce),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, i, i, u"COALESCE(%1, 0)"),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, r, r, u"COALESCE(%1, 0)"),

    // Strings.
    Function2(u"MAX", FC_STRING, s, s, s, kMax2),
    Function2(u"MIN", FC_STRING, s, s, s, kMin2),
    Function1(u"CHAR", FC_STRING, r, s, u"(CASE WHEN %1 >= 0 THEN CHR(INTEGER(FLOOR(%1))) ELSE NULL END)"),
    Function1(u"ASCII", FC_STRING, s, i),
    Function2(u"LEFT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 > LENGTH(%1) THEN %1 WHEN %2 >= 0 THEN LEFT(%1,INTEGER(%2)) ELSE NULL END)"),
    Function2(u"RIGHT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 > LENGTH(%1) THEN %1 WHEN %2 >= 0 THEN RIGHT(%1,INTEGER(%2)) ELSE NULL END)"),
    Function3(u"MID", FC_STRING, s, r, r, s,
        u"(CASE WHEN %3 < 1 THEN '' WHEN %2 < 1 THEN SUBSTR(%1,1,INTEGER(%3)) ELSE SUBSTR(%1,INTEGER(%2),INTEGER(%3)) "
        u"END)"),
    Function2(u"MID", FC_STRING, s, r, s,
        u"(CASE WHEN %2 > LENGTH(%1) THEN '' WHEN %2 >= 1 THEN SUBSTR(%1,INTEGER(%2)) ELSE NULL END)"),
    Function1(u"SPACE", FC_STRING, r, s, u"(CASE WHEN %1 >= 0 THEN SPACE(INTEGER(%1)) ELSE NULL END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"LOCATE(%2,%1)"),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"(CASE WHEN %3 < 0 THEN LOCATE(%2,%1) WHEN %3 > LENGTH(%1) THEN 0 ELSE LOCATE(%2,%1,INTEGER(%3)) END)"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s, u"LTRIM(RTRIM(%1))"),
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"(LEFT(%1, LENGTH(%2)) = %2)"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b, u"(RIGHT(%1, LENGTH(%2)) = %2)"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(LOCATE(%2,%1) > 0)"),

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

    // Dates.
    DatepartFunction1(u"DATENAME", t, s, u"RTRIM(CHAR(%1(TIMESTAMP_ISO(%2))))"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"RTRIM(CHAR(FLOOR((7 + DAYOFYEAR(%2) - 1 + DAYOFWEEK(DATE(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '-01-01'))) - 1) "
        u"/ 7)))"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"RTRIM(CHAR(FLOOR((7 + DAYOFYEAR(%2) - 1 + MOD((7 + DAYOFWEEK(DATE(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || "
        u"'-01-01'))) - %3), 7)) / 7)))"),
    DatepartFunction1(u"DATEPART", t, i, u"%1(TIMESTAMP_ISO(%2))"),
    DatepartFormula(DATEPART, DP_WEEK, kWeekOfYear),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekOfYearFromStart),
    Function1(u"YEAR", FC_DATE, t, i),
    Function1(u"MONTH", FC_DATE, t, i),
    Function1(u"DAY", FC_DATE, t, i),
    DatepartFunction2(u"DATEADD", i, t, t, u"(%3 + %2 %1)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"(%3 + (3 * %2) %1)"),
    DatepartFormula(DATEADD, DP_WEEK, u"(%3 + (7 * %2) %1)"),
    DatepartFunction2(u"DATEDIFF", t, t, i, u"(JULIAN_DAY(%3) - JULIAN_DAY(%2))"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"(YEAR(%3) - YEAR(%2))"),
    DatepartFormula(DATEDIFF, DP_QUARTER, u"((YEAR(%3) - YEAR(%2))*4 + (%1(%3) - %1(%2)))"),
    DatepartFormula(DATEDIFF, DP_MONTH, u"((YEAR(%3) - YEAR(%2))*12 + (%1(%3) - %1(%2)))"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"FLOOR(( (JULIAN_DAY(%3) - (DAYOFWEEK(%3) - 1)) - (JULIAN_DAY(%2) - (DAYOFWEEK(%2) - 1)) )/7)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"FLOOR(( (JULIAN_DAY(%3) - MOD((7 + DAYOFWEEK(%3) - %4), 7)) - (JULIAN_DAY(%2) - MOD((7 + DAYOFWEEK(%2) - "
        u"%4), 7)) )/7)"),
    DatepartFormula(DATEDIFF, DP_HOUR,
        u"((JULIAN_DAY(%3) - JULIAN_DAY(%2))*24 + (HOUR(TIMESTAMP_ISO(%3)) - HOUR(TIMESTAMP_ISO(%2))))"),
    DatepartFormula(DATEDIFF, DP_MINUTE,
        u"((JULIAN_DAY(%3) - JULIAN_DAY(%2))*24*60 + FLOOR(MIDNIGHT_SECONDS(TIMESTAMP_ISO(%3)) / 60) - "
        u"FLOOR(MIDNIGHT_SECONDS(TIMESTAMP_ISO(%2)) / 60))"),
    DatepartFormula(DATEDIFF, DP_SECOND,
        u"((JULIAN_DAY(%3) - JULIAN_DAY(%2))*24*60*60 + (MIDNIGHT_SECONDS(TIMESTAMP_ISO(%3)) - "
        u"MIDNIGHT_SECONDS(TIMESTAMP_ISO(%2))))"),
    DatepartFunction1(u"DATETRUNC", t, t,
        u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '-' || RIGHT(DIGITS(MONTH(%2)),2) || '-' || "
        u"RIGHT(DIGITS(DAY(%2)),2) || '%1'))"),
    DatepartFormula(DATETRUNC, DP_YEAR, u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '%1'))"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '-' || RIGHT(DIGITS(3*(QUARTER(%2)-1)+1),2) || '%1'))"),
    DatepartFormula(DATETRUNC, DP_MONTH,
        u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '-' || RIGHT(DIGITS(MONTH(%2)),2) || '%1'))"),
    DatepartFormula(DATETRUNC, DP_WEEK,
        u"(TIMESTAMP('1900-01-01 00:00:00') + ( JULIAN_DAY(%2) - 2415021 - (DAYOFWEEK(%2) - 1) ) DAYS)"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"(TIMESTAMP('1900-01-01 00:00:00') + ( JULIAN_DAY(%2) - 2415021 - MOD((7 + DAYOFWEEK(%2) - %3), 7) ) DAYS)"),
    DatepartFormula(DATETRUNC, DP_HOUR,
        u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '-' || RIGHT(DIGITS(MONTH(%2)),2) || '-' || "
        u"RIGHT(DIGITS(DAY(%2)),2) || ' ' || RIGHT(DIGITS(HOUR(TIMESTAMP_ISO(%2))),2) || '%1'))"),
    DatepartFormula(DATETRUNC, DP_MINUTE,
        u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '-' || RIGHT(DIGITS(MONTH(%2)),2) || '-' || "
        u"RIGHT(DIGITS(DAY(%2)),2) || ' ' || RIGHT(DIGITS(HOUR(TIMESTAMP_ISO(%2))),2) || ':' || "
        u"RIGHT(DIGITS(MINUTE(TIMESTAMP_ISO(%2))),2) || '%1'))"),
    DatepartFormula(DATETRUNC, DP_SECOND,
        u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(%2)),4) || '-' || RIGHT(DIGITS(MONTH(%2)),2) || '-' || "
        u"RIGHT(DIGITS(DAY(%2)),2) || ' ' || RIGHT(DIGITS(HOUR(TIMESTAMP_ISO(%2))),2) || ':' || "
        u"RIGHT(DIGITS(MINUTE(TIMESTAMP_ISO(%2))),2) || ':' || RIGHT(DIGITS(SECOND(TIMESTAMP_ISO(%2))),2)))"),
    Function2(u"MAX", FC_DATE, t, t, t, kMax2),
    Function2(u"MAX", FC_DATE, d, d, d, kMax2),
    Function2(u"MIN", FC_DATE, t, t, t, kMin2),
    Function2(u"MIN", FC_DATE, d, d, d, kMin2),
    Function0(u"TODAY", FC_DATE, d, u"CURRENT_DATE"),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP"),

    // Aggregations.
    Agg(u"SUM", FC_AGGREGATE, r, r, nullptr, u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(BIGINT(%1))", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(DOUBLE(%1))", u"%1"),
    Agg(u"STDEV", FC_AGGREGATE, r, r,
        u"(CASE WHEN count(%1) > 1 THEN STDDEV(%1) * SQRT(count(%1) / (count(%1) - 1.0)) ELSE NULL END)", kNullDouble),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV(%1)", kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r,
        u"(CASE WHEN count(%1) > 1 THEN POWER((STDDEV(%1) * SQRT(count(%1) / (count(%1) - 1.0))), 2) ELSE NULL END)",
        kNullDouble),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"POWER(STDDEV(%1),2)", kZeroUnlessNull),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"CAST(COUNT(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END) AS BIGINT)",
        kCountOfBool),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"CAST(COUNT(%1) AS BIGINT)", kCountOfValue),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"CAST(COUNT(%1) AS BIGINT)", kCountOfValue),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"CAST(COUNT(%1) AS BIGINT)", kCountOfValue),
    Agg(u"COUNTD", FC_AGGREGATE, b, i,
        u"CAST(COUNT(DISTINCT (CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)) AS BIGINT)", kCountOfBool),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"CAST(COUNT(DISTINCT %1) AS BIGINT)", kCountOfValue),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"CAST(COUNT(DISTINCT %1) AS BIGINT)", kCountOfValue),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"CAST(COUNT(DISTINCT %1) AS BIGINT)",
        u"(case when %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg(u"MIN", FC_AGGREGATE, b, b, u"(MIN(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)=1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, r, r, nullptr, u"%1"),
    Agg(u"MIN", FC_AGGREGATE, i, i, nullptr, u"%1"),
    Agg(u"MIN", FC_AGGREGATE, s, s, nullptr, u"%1"),
    Agg(u"MIN", FC_AGGREGATE, t, t, nullptr, u"%1"),
    Agg(u"MIN", FC_AGGREGATE, d, d, nullptr, u"%1"),
    Agg(u"MAX", FC_AGGREGATE, b, b, u"(MAX(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)=1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, r, r, nullptr, u"%1"),
    Agg(u"MAX", FC_AGGREGATE, i, i, nullptr, u"%1"),
    Agg(u"MAX", FC_AGGREGATE, s, s, nullptr, u"%1"),
    Agg(u"MAX", FC_AGGREGATE, t, t, nullptr, u"%1"),
    Agg(u"MAX", FC_AGGREGATE, d, d, nullptr, u"%1"),
    Agg(u"COLLECT", FC_AGGREGATE, g, g, u"(collect %1)", u"%1"),

    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
};

// %1 stands where a function name goes, so the keyword supplied for the part has to be one that
// DB2 can call, as in MONTH(%2). The operand reaches it unconverted. The week formulas of kDB2Rows
// aren't restated here; a change to week numbering belongs there.
constexpr Row kCobra97Rows[] = {
    DatepartFunction1(u"DATEPART", t, i, u"%1(%2)"),
    DatepartFunction1(u"DATENAME", t, s, u"CHAR(%1(%2))"),
};

// STR of a date-time leaves the format to DB2's CHAR instead of building the text of
// kStrOfDatetime, so the two dialects print the same moment differently. Real numbers pass through
// DECFLOAT because CHAR of a floating-point number writes an exponent, as in 1.5E0, where DECFLOAT
// gives 1.5; integers have no such problem and get a row without it. COT is written as 1/TAN, with
// the guard that DB2's own row has, so COT(0) is NULL and not a division by zero.
constexpr Row kZOSRows[] = {
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"CHAR(%1)"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"RTRIM(CHAR(DECFLOAT(%1)))"),
    Function1(u"STR", FC_TYPE_CONVERSION, i, s, u"RTRIM(CHAR(%1))").WithFlag(false),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN TAN(%1) <> 0 THEN 1/TAN(%1) ELSE NULL END)"),
};

// The second text is the operand itself, since the median of a single value is that value.
constexpr Row kZOSMedianRows[] = {
    Agg(u"MEDIAN", FC_AGGREGATE, r, r, u"MEDIAN(%1)", u"%1"),
};

// STDDEV in DB2 divides by n, so SQRT(n / (n - 1)) scales it up to the sample deviation. For 2 and
// 4 the population deviation is 1 and n is 2, which gives SQRT(2 / 1), about 1.414, and a variance
// of 2. count(%1) skips NULLs as STDDEV does, so both speak of the same n. The CASE keeps a group
// of one away from a division by 0. VAR repeats the expression of STDEV and squares it, so the two
// must be changed together.
constexpr Row kBigSQLRows[] = {
    Agg(u"STDEV", FC_AGGREGATE, r, r,
        u"(CASE WHEN count(%1) > 1 THEN STDDEV(%1) * SQRT(count(%1) / (CAST(count(%1) AS DOUBLE) - 1.0)) ELSE NULL "
        u"END)",
        kNullDouble),
    Agg(u"VAR", FC_AGGREGATE, r, r,
        u"(CASE WHEN count(%1) > 1 THEN POWER((STDDEV(%1) * SQRT(count(%1) / (CAST(count(%1) AS DOUBLE) - 1.0))), 2) "
        u"ELSE NULL END)",
        kNullDouble),
};

} // namespace DB2Rows

// The table is a function-local static: the first call builds it, concurrent first calls wait for
// that one, and each later call returns the same object. It can therefore be used from other
// static initializers without depending on their order.
const FunctionTable::Table &DB2FunctionTable()
{
    // If MakeTable throws, the static stays uninitialized and the next call tries again.
    static const FunctionTable::Table table = FunctionTable::MakeTable("DB2", DB2Rows::kDB2Rows);
    return table;
}

// Holds just the two replacement rows; a dialect that loaded it without the table of
// DB2FunctionTable would lack the operators and the other functions.
const FunctionTable::Table &DB2Cobra97FunctionTable()
{
    static const FunctionTable::Table table = FunctionTable::MakeTable("DB2 9.7", DB2Rows::kCobra97Rows);
    return table;
}

// Likewise a set of differences, to be laid over the DB2 rows and not used alone.
const FunctionTable::Table &DB2ZOSFunctionTable()
{
    static const FunctionTable::Table table = FunctionTable::MakeTable("DB2 for z/OS", DB2Rows::kZOSRows);
    return table;
}

// Kept apart from kZOSRows so that a server that can't run MEDIAN can still be given the other
// z/OS rows.
const FunctionTable::Table &DB2ZOSMedianFunctionTable()
{
    static const FunctionTable::Table table = FunctionTable::MakeTable("DB2 for z/OS MEDIAN", DB2Rows::kZOSMedianRows);
    return table;
}

// Replaces the two aggregates that divide by n - 1. STDEVP and VARP have no such division and are
// not restated.
const FunctionTable::Table &BigSQLFunctionTable()
{
    static const FunctionTable::Table table = FunctionTable::MakeTable("BigSQL", DB2Rows::kBigSQLRows);
    return table;
}
