/*
 * Supplies the SQL text for functions, operators and date parts: each row ties a name and its
 * argument and result types to a template in which %1, %2 and so on stand for the arguments. A
 * row's text is either fixed or, with FromOperation, composed by a function that is handed the
 * dialect, so that cutting to whole numbers and turning them into text follow that dialect's own
 * methods. The rows form one constant table, which the function at the end hands out by reference.
 * Several templates are shared by overloads that differ only in argument types.
 */
#include "connectors/monetdb/MonetDBFunctionTable.h"

#include "platform/cordata/GenericODBCDialect.h"

// A namespace of its own: the table's letters stay out of the other files of a batch.
namespace MonetDBRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATEADD;
using Expression::DATEDIFF;
using Expression::DATENAME;
using Expression::DATEPART;
using Expression::DATETRUNC;
using Expression::DP_DAY;
using Expression::DP_HOUR;
using Expression::DP_MINUTE;
using Expression::DP_MONTH;
using Expression::DP_QUARTER;
using Expression::DP_SECOND;
using Expression::DP_WEEK;
using Expression::DP_WEEKDAY;
using Expression::DP_YEAR;
using Expression::OPFN_MINUS;
using Expression::OPFN_MODULO;
using Expression::OPFN_PLUS;
using Expression::OPFN_POWER;
using Expression::SYSFN_NUMBIN;

// The row operations receive a BaseDialect but need methods reached through GenericODBCDialect.
// The cast is to a reference, so a dialect of another family throws std::bad_cast instead of
// yielding null: rows built by these operations can serve only dialects derived from
// GenericODBCDialect.
const GenericODBCDialect &Odbc(const BaseDialect &dialect)
{
    return dynamic_cast<const GenericODBCDialect &>(dialect);
}

// A real count or start cut toward zero before use.
TString IntegerPart(const BaseDialect &dialect, const char16_t *placeholder)
{
    // The placeholder goes in as if it were the number, so what comes back is still a template, to
    // be filled with the argument later.
    return Odbc(dialect).FormatIntegerPart(TString(placeholder));
}

// Template of CHAR for a real argument. A negative number gives NULL, and so does a NULL one,
// since the comparison is then not true and ELSE is taken. 65.9 is cut to 65, which CODE turns
// into 'A'.
TString CharOfReal(const BaseDialect &dialect)
{
    return u"(CASE WHEN (%1 >= 0) THEN CODE(" + IntegerPart(dialect, u"%1") + u") ELSE NULL END)";
}

// A negative count gives NULL rather than an empty text, as in the integer row of SPACE; 2.9 is
// cut to 2 and gives two blanks.
TString SpaceOfReal(const BaseDialect &dialect)
{
    return u"(CASE WHEN %1 >= 0 THEN SPACE(" + IntegerPart(dialect, u"%1") + u") ELSE NULL END)";
}

// A text found only before the start is not found: 0, as with an integer start.
TString FindFromReal(const BaseDialect &dialect)
{
    // The cut start is used both for the search and for the shift back to positions in the whole
    // text. Both need the same whole number, or the position returned would be off.
    const TString start = IntegerPart(dialect, u"%3");
    // The length given is that of the whole text, which is at least what remains after the start;
    // SUBSTRING stops at the end of the text, so the exact rest need not be worked out.
    const TString rest = u"SUBSTRING(%1, " + start + u", CHARACTER_LENGTH(%1))";
    // The order of the branches matters: NULL arguments, a start past the end, a text that occurs
    // nowhere, then a start at or below zero, which searches everything. Only after these is the
    // rest searched and the result shifted back. Looking for 'b' in 'abcb' from 3.2, the start is
    // 3, the rest 'cb', the position there 2, and 2 + 3 - 1 gives 4.
    return u"(CASE\n\tWHEN %3 IS NULL OR %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %3 > CHARACTER_LENGTH(%1) THEN "
           u"0\n\tWHEN 0 = POSITION(%2 IN %1) THEN 0\n\tWHEN %3 <= 0 THEN POSITION(%2 IN %1) \n\tWHEN 0 = POSITION(%2 "
           u"IN " +
        rest + u") THEN 0\n\tELSE POSITION(%2 IN " + rest + u") + " + start + u" - 1\n\tEND)";
}

// DAYOFWEEK counts Monday as 1, so the day after is asked to make Sunday 1 and Saturday 7; %3 is
// the start day in that numbering. The MOD is the number of days from the week's start to 1
// January. With 1 January a Wednesday and %3 = 1 it is MOD(7 + 4 - 1, 7) = 3, so day 4, the
// Saturday, gives 13 / 7 = 1 and day 5 gives 14 / 7 = 2. The 7 added inside MOD keeps its argument
// positive.
constexpr const char16_t *kWeekOfCustomStart =
    u"((7 + DAYOFYEAR(%2) - 1 + MOD(7 + DAYOFWEEK(CAST(EXTRACT(YEAR FROM %2) || '-01-01 00:00:00' AS TIMESTAMP) + "
    u"INTERVAL '1' DAY) - %3, 7)) / 7)";

// The week's name for a custom start of week: its number as text.
TString WeekNameOfCustomStart(const BaseDialect &dialect)
{
    // The conversion is applied while the placeholders are still open, so %2 and %3 mean the same
    // here as in the DATEPART row, and the name always agrees with the number that row gives.
    return Odbc(dialect).AddCorvaneTypeConversion(
        TString(kWeekOfCustomStart), Expression::Type::Int, Expression::Type::Str);
}

// A negative base with a fractional exponent has no real result, so it gives NULL instead of
// reaching POWER: for -8 and 0.5, FLOOR(0.5) is 0 and differs from 0.5. For -2 and 3 the FLOOR
// changes nothing and POWER gives -8.
constexpr const char16_t *kPower = u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POWER(%1,%2) END)";
// For integer exponents, where the test for a fraction in kPower could never hold.
constexpr const char16_t *kPlainPower = u"POWER(%1,%2)";
constexpr const char16_t *kRound = u"ROUND(%1,%2)";
// The count is made an integer before it multiplies the one-day interval, so the shift is in whole
// days for the timestamp row, whose count is real, just as for the date row.
constexpr const char16_t *kDaysBack = u"(%1 - CAST(%2 AS INTEGER) * INTERVAL '1' DAY)";
constexpr const char16_t *kDaysOn = u"(%1 + CAST(%2 AS INTEGER) * INTERVAL '1' DAY)";
constexpr const char16_t *kSum = u"(%1 + %2)";
// Second formula of STDEV and VAR. A single value has no sample deviation, and their first formula
// likewise gives NULL unless COUNT exceeds 1, a test that also keeps COUNT * (COUNT - 1) from
// being a zero divisor.
constexpr const char16_t *kNullReal = u"CAST(NULL AS DOUBLE PRECISION)";
// Second formula of STDEVP and VARP, in step with their first: for the single value 5 the sums
// give (1 * 25 - 25) / 1 = 0, while a NULL is not counted and gives NULL.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";
// The millisecond difference of two timestamps in whole units.
constexpr const char16_t *kHoursApart = u"(CAST(CAST(%2 AS TIMESTAMP) - CAST(%1 AS TIMESTAMP) AS BIGINT)) / 3600000";
// Full minutes elapsed, not minute marks passed: from 10:59:30 to 11:00:15 is 45000 milliseconds,
// and the whole-number division gives 0.
constexpr const char16_t *kMinutesApart = u"(CAST(CAST(%2 AS TIMESTAMP) - CAST(%1 AS TIMESTAMP) AS BIGINT)) / 60000";
// The casts to TIMESTAMP come before the subtraction because the difference of two plain dates
// counts days, as the row for a date minus a date relies on.
constexpr const char16_t *kSecondsApart = u"(CAST(CAST(%2 AS TIMESTAMP) - CAST(%1 AS TIMESTAMP) AS BIGINT)) / 1000";

// For date parts %1 is the part, the other arguments follow from %2, and a custom start of week
// comes last. LOG and SQRT repeat their range test inside the call, so the function gets 1 instead
// of a bad value even if the server computes the branch for rows the outer CASE turns to NULL. The
// real modulo keeps the dividend's sign: for -7 and 3, FLOOR(2.33) is 2 and -7 + 6 gives -1.
// Truncating to a week takes off the weekday number and adds a day: Wednesday less 4 days is
// Saturday, plus one is Sunday.
constexpr Row kMonetDBRows[] = {
    // Numbers.
    Function2(OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function2(OPFN_POWER, FC_OPERATOR, r, i, r, kPlainPower),
    Real2(u"POWER", FC_NUMBER, kPower),
    Function2(u"POWER", FC_NUMBER, r, i, r, kPlainPower),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, kPlainPower),
    Real1(u"ROUND", FC_NUMBER, u"ROUND(%1,0)"),
    Real2(u"ROUND", FC_NUMBER, kRound),
    Function2(u"ROUND", FC_NUMBER, r, i, r, kRound),
    Int1(u"ABS", FC_NUMBER, u"ABS(%1)"),
    Real1(u"ACOS", FC_NUMBER, u"ACOS(%1)"),
    Real1(u"ASIN", FC_NUMBER, u"ASIN(%1)"),
    Real1(u"ATAN", FC_NUMBER, u"ATAN(%1)"),
    Real2(u"ATAN2", FC_NUMBER, u"ATAN(%1,%2)"),
    Real1(u"COS", FC_NUMBER, u"COS(%1)"),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN COS(%1)/SIN(%1) ELSE NULL END)"),
    Real1(u"EXP", FC_NUMBER, u"EXP(%1)"),
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG(CASE WHEN %1 > 0 THEN %1 ELSE 1 END) ELSE NULL END)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG(CASE WHEN %1 > 0 THEN %1 ELSE 1 END)/LOG(10) ELSE NULL END)"),
    Real2(u"LOG", FC_NUMBER,
        u"(CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(CASE WHEN %1 > 0 THEN %1 ELSE 1 END)/LOG(CASE WHEN %2 > 0 "
        u"THEN %2 ELSE 1 END) ELSE NULL END)"),
    Function2(OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 - ( FLOOR ( SIGN(%1) * (%1/%2) ) * %2 * SIGN(%1) ) END)"),
    Function2(OPFN_MODULO, FC_OPERATOR, i, i, i, u"%1 % %2"),
    Real0(u"PI", FC_NUMBER, u"PI()"),
    Function1(u"SIGN", FC_NUMBER, r, i, u"SIGN(%1)"),
    Real1(u"SQUARE", FC_NUMBER, u"POWER(%1,2)"),
    Real1(u"SQRT", FC_NUMBER, u"CASE WHEN %1 >= 0 THEN SQRT(CASE WHEN %1 >= 0 THEN %1 ELSE 1 END) ELSE NULL END"),
    Real1(u"SIN", FC_NUMBER, u"SIN(%1)"),
    Real1(u"TAN", FC_NUMBER, u"TAN(%1)"),
    Real1(u"DEGREES", FC_NUMBER, u"(%1 * 45 / ATAN(1))").WithFlag(false),
    Real1(u"RADIANS", FC_NUMBER, u"(%1 * ATAN(1) / 45)").WithFlag(false),
    Function2(SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"CAST(FLOOR(%1 / %2) AS INTEGER)"),
    // Aggregations: the sums of squares, so that no server function of its own is needed.
    Agg(u"STDEV", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 1 THEN\n\tSQRT((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) / "
        u"(COUNT(%1)*(COUNT(%1) - 1)))\n\tELSE CAST(NULL AS DOUBLE PRECISION) END)",
        kNullReal)
        .WithFlag(false),
    Agg(u"STDEVP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 0 THEN\n\tSQRT((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) / "
        u"(POWER(COUNT(%1),2)))\n\tELSE CAST(NULL AS DOUBLE PRECISION) END)",
        kZeroUnlessNull)
        .WithFlag(false),
    Agg(u"VAR", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 1 THEN\n\t((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) / "
        u"(COUNT(%1)*(COUNT(%1) - 1)))\n\tELSE CAST(NULL AS DOUBLE PRECISION) END)",
        kNullReal)
        .WithFlag(false),
    Agg(u"VARP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 0 THEN\n\t((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) / "
        u"(POWER(COUNT(%1),2)))\n\tELSE CAST(NULL AS DOUBLE PRECISION) END)",
        kZeroUnlessNull)
        .WithFlag(false),
    // Strings.
    Function2(OPFN_PLUS, FC_OPERATOR, s, s, s, u"CONCAT(%1,%2)"),
    Function1(u"ASCII", FC_STRING, s, i, u"ASCII(%1)"),
    Function1(u"CHAR", FC_STRING, r, s).FromOperation(&CharOfReal),
    Function1(u"LTRIM", FC_STRING, s, s, u"LTRIM(%1)"),
    Function1(u"RTRIM", FC_STRING, s, s, u"RTRIM(%1)"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s, u"REPLACE(%1,%2,%3)"),
    Function1(u"SPACE", FC_STRING, i, s, u"(CASE WHEN %1 >= 0 THEN SPACE(%1) ELSE NULL END)"),
    Function1(u"SPACE", FC_STRING, r, s).FromOperation(&SpaceOfReal),
    Function2(u"FIND", FC_STRING, s, s, i,
        u"(CASE\n\tWHEN %1 IS NULL OR %2 IS NULL THEN NULL\n\tELSE POSITION(%2 IN %1)\n\tEND)"),
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"(CASE\n\tWHEN %3 IS NULL OR %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %3 > CHARACTER_LENGTH(%1) THEN "
        u"0\n\tWHEN 0 = POSITION(%2 IN SUBSTRING(%1, %3, CHARACTER_LENGTH(%1) - %3 + 1)) THEN 0\n\tELSE POSITION(%2 "
        u"IN SUBSTRING(%1, %3, CHARACTER_LENGTH(%1) - %3 + 1)) + %3 - 1\tEND)"),
    Function3(u"FIND", FC_STRING, s, s, r, i).FromOperation(&FindFromReal),
    Function2(u"LEFT_INTERNAL", FC_INTERNAL, s, i, s, u"SUBSTRING(%1,0,%2)"),
    // The count in brackets: a negative literal after the minus would open a line comment.
    Function2(u"RIGHT_INTERNAL", FC_INTERNAL, s, i, s, u"SUBSTRING(%1,CHARACTER_LENGTH(%1)+1-(%2),%2)"),
    // Conversions and NULLs.
    Function1(u"INT", FC_TYPE_CONVERSION, r, i,
        u"CASE WHEN %1 <= 0 THEN CAST(%1 AS BIGINT) ELSE CAST( FLOOR(%1) AS BIGINT) END"),
    Function1(u"STR", FC_TYPE_CONVERSION, b, s,
        u"CASE WHEN (%1 <> 0) THEN '1' WHEN NOT (%1 <> 0) THEN '0'  ELSE CAST(NULL as STRING) END"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"CAST(CAST(%1 AS DOUBLE) AS BIGINT)"),
    Function2(u"IFNULL", FC_LOGICAL, d, t, t, u"COALESCE(CAST(%1 AS TIMESTAMP), %2)").WithFlag(false),
    Function2(u"IFNULL", FC_LOGICAL, t, d, t, u"COALESCE(%1, CAST(%2 AS TIMESTAMP))").WithFlag(false),
    Function1(u"ISDATE", FC_DATE | FC_LOGICAL, s, b, u"(CAST( %1 AS TIMESTAMP) IS NOT NULL)"),
    // Date parts: the functions write their parts through the formulas below.
    DatepartFunction1(u"DATEPART", t, i, nullptr),
    DatepartFunction1(u"DATENAME", t, s, nullptr),
    DatepartFunction2(u"DATEDIFF", t, t, i, nullptr),
    DatepartFunction1(u"DATETRUNC", t, t, nullptr),
    DatepartFormula(DATENAME, DP_YEAR, u"CAST(\"year\"(%2) AS VARCHAR(5))"),
    DatepartFormula(DATENAME, DP_QUARTER, u"CAST(((\"month\"(%2) - 1) / 3 + 1) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_MONTH, u"CAST(\"month\"(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"CAST(DAYOFWEEK(%2 + INTERVAL '1' DAY) AS VARCHAR(10))"),
    DatepartFormula(DATENAME, DP_DAY, u"CAST(\"day\"(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_HOUR, u"CAST(\"hour\"(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_MINUTE, u"CAST(\"minute\"(%2) AS VARCHAR(3))"),
    DatepartFormula(DATENAME, DP_SECOND, u"CAST(CAST(\"second\"(%2) AS INTEGER) AS VARCHAR(3))"),
    DatepartFormula(DATEPART, DP_YEAR, u"\"year\"(%2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"(\"month\"(%2) - 1) / 3 + 1"),
    DatepartFormula(DATEPART, DP_MONTH, u"\"month\"(%2)"),
    DatepartFormula(DATEPART, DP_WEEK,
        u"FLOOR((7 + DAYOFYEAR(%2) - 1 + DAYOFWEEK(CAST(EXTRACT(YEAR FROM %2) || '-01-01 00:00:00' AS TIMESTAMP)+ "
        u"INTERVAL '1' DAY) - 1) / 7)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"DAYOFWEEK(%2 + INTERVAL '1' DAY)"),
    DatepartFormula(DATEPART, DP_DAY, u"\"day\"(%2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"\"hour\"(%2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"\"minute\"(%2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"CAST(\"second\"(%2) AS INTEGER)"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekOfCustomStart),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK, nullptr).FromOperation(&WeekNameOfCustomStart),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK,
        u"CAST(CAST(%2 AS DATE) - ((7 + DAYOFWEEK(%2 + INTERVAL '1' DAY) - %3) % 7) * INTERVAL '1' DAY AS TIMESTAMP)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"FLOOR((( (( cast(%3 AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS TIMESTAMP) ) / 86400000) - ((7 + "
        u"DAYOFWEEK(%3 + INTERVAL '1' DAY) - %4) % 7)) - ((( cast(%2 AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS "
        u"TIMESTAMP) ) / 86400000) - ((7 + DAYOFWEEK(%2 + INTERVAL '1' DAY) - %4) % 7) ) )/7)"),
    // Weeks counted from the reference day, each date moved back to its week's start.
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"CAST( FLOOR((( (( cast(%3 AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS TIMESTAMP) ) / 86400000) - ((7 + "
        u"DAYOFWEEK(%3 + INTERVAL '1' DAY) - 1) % 7)) - ((( cast(%2 AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS "
        u"TIMESTAMP) ) / 86400000) - ((7 + DAYOFWEEK(%2 + INTERVAL '1' DAY) - 1) % 7) ) )/7) AS INTEGER)"),
    // Date arithmetic: a timestamp difference is in milliseconds.
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t, kDaysBack),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, kDaysBack),
    Function2(OPFN_MINUS, FC_OPERATOR, t, t, r, u"(%1 - %2) / 86400000.0"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, d, r, u"(%1 - CAST(%2 AS TIMESTAMP)) / 86400000.0"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, t, r, u"(CAST(%1 AS TIMESTAMP) - %2) / 86400000.0"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, d, r, u"(%1 - %2)"),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, kDaysOn),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, kDaysOn),
    Function2(OPFN_PLUS, FC_OPERATOR, t, t, t, kSum),
    Function2(OPFN_PLUS, FC_OPERATOR, d, d, d, kSum),
    // The date components are functions named by quoted identifiers.
    Function1(u"DATEPART_YEAR_INTERNAL", FC_INTERNAL, d, i, u"\"year\"(%1)"),
    Function1(u"DATEPART_QUARTER_INTERNAL", FC_INTERNAL, d, i, u"(\"month\"(%1) - 1) / 3 + 1"),
    Function1(u"DATEPART_MONTH_INTERNAL", FC_INTERNAL, d, i, u"\"month\"(%1)"),
    Function1(u"DATEPART_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, i, u"\"day\"(%1)"),
    Function1(u"DATEPART_DAYOFWEEK_INTERNAL", FC_INTERNAL, d, i, u"DAYOFWEEK(%1 + INTERVAL '1' DAY)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"\"hour\"(%1)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"\"minute\"(%1)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"CAST(\"second\"(%1) AS INTEGER)"),
    DatepartFunction2(u"DATEADD", i, t, t, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '1' %1)"),
    DatepartFormula(DATEADD, DP_YEAR, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '1' YEAR)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '3' MONTH)"),
    DatepartFormula(DATEADD, DP_MONTH, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '1' MONTH)"),
    DatepartFormula(DATEADD, DP_WEEK, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '7' DAY)"),
    DatepartFormula(DATEADD, DP_DAY, u"(%3 + CAST(%2 AS INTEGER) * INTERVAL '1' DAY)"),
    DatepartFormula(DATEADD, DP_HOUR, u"(%3 + CAST(%2 AS BIGINT) * INTERVAL '1' HOUR)"),
    DatepartFormula(DATEADD, DP_MINUTE, u"(%3 + CAST(%2 AS BIGINT) * INTERVAL '1' MINUTE)"),
    DatepartFormula(DATEADD, DP_SECOND, u"(%3 + CAST(%2 AS BIGINT) * INTERVAL '1' SECOND)"),
    Function2(u"DATEDIFF_YEAR_INTERNAL", FC_INTERNAL, d, d, i, u"\"year\"(%2) - \"year\"(%1)"),
    Function2(u"DATEDIFF_QUARTER_INTERNAL", FC_INTERNAL, d, d, i,
        u"((\"year\"(%2) * 4 + (((\"month\"(%2) - 1) / 3) + 1)) - (\"year\"(%1) * 4 + (((\"month\"(%1) - 1) / 3) + "
        u"1)))"),
    Function2(u"DATEDIFF_MONTH_INTERNAL", FC_INTERNAL, d, d, i,
        u"\"year\"(%2) * 12 + \"month\"(%2) - (\"year\"(%1) * 12 + \"month\"(%1))"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i, u"CAST(%2 - %1 AS INTEGER)"),
    Function2(u"DATEDIFF_HOUR_INTERNAL", FC_INTERNAL, t, t, i, kHoursApart),
    Function2(u"DATEDIFF_MINUTE_INTERNAL", FC_INTERNAL, t, t, i, kMinutesApart),
    Function2(u"DATEDIFF_SECOND_INTERNAL", FC_INTERNAL, t, t, i, kSecondsApart),
    DatepartFormula(DATETRUNC, DP_YEAR,
        u"CASE WHEN %2 IS NULL THEN CAST(NULL AS TIMESTAMP) ELSE CAST( CAST(%2 AS DATE) - CAST((\"month\"(%2) - 1) AS "
        u"INTEGER) * INTERVAL '1' MONTH - CAST((\"day\"(%2) - 1) AS INTEGER) * INTERVAL '1' DAY AS TIMESTAMP) END"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"CASE WHEN %2 IS NULL THEN CAST(NULL AS TIMESTAMP) ELSE CAST( CAST(%2 AS DATE) - CAST((\"day\"(%2) - 1) AS "
        u"INTEGER) * INTERVAL '1' DAY - CAST((\"month\"(%2) - 1) % 3 AS INTEGER) * INTERVAL '1' MONTH AS TIMESTAMP) "
        u"END"),
    DatepartFormula(DATETRUNC, DP_MONTH,
        u"CASE WHEN %2 IS NULL THEN CAST(NULL AS TIMESTAMP) ELSE CAST( CAST(%2 AS DATE) - CAST((\"day\"(%2) - 1) AS "
        u"INTEGER) * INTERVAL '1' DAY AS TIMESTAMP) END"),
    DatepartFormula(DATETRUNC, DP_WEEK,
        u"(CAST(CAST(%2 AS DATE) - ((DAYOFWEEK(%2 + INTERVAL '1' DAY))) * INTERVAL '1' DAY AS TIMESTAMP) + INTERVAL "
        u"'1' DAY)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"CAST(CAST(%2 AS DATE) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_HOUR,
        u"CASE WHEN %2 IS NULL THEN CAST(NULL AS TIMESTAMP) ELSE (CAST(%2 AS TIMESTAMP) - \"minute\"(CAST(%2 AS "
        u"TIMESTAMP)) * INTERVAL '1' MINUTE - CAST(\"second\"(CAST(%2 AS TIMESTAMP)) AS INTEGER) * INTERVAL '1' SECOND) "
        u"END"),
    DatepartFormula(DATETRUNC, DP_MINUTE,
        u"CASE WHEN %2 IS NULL THEN CAST(NULL AS TIMESTAMP) ELSE (CAST(%2 AS TIMESTAMP) - CAST(\"second\"(CAST(%2 AS "
        u"TIMESTAMP)) AS INTEGER) * INTERVAL '1' SECOND) END"),
    DatepartFormula(DATETRUNC, DP_SECOND,
        u"CASE WHEN %2 IS NULL THEN CAST(NULL AS TIMESTAMP) ELSE (CAST(%2 AS TIMESTAMP) - (\"second\"(CAST(%2 AS "
        u"TIMESTAMP)) - CAST(\"second\"(CAST(%2 AS TIMESTAMP)) AS INTEGER)) * INTERVAL '1' SECOND) END"),
};

// Initialised at compile time like its rows, so it can be used even while other static objects are
// being set up. Only the array is passed, so a new row needs no count changed.
constexpr Table kMonetDBTable = MakeTable("MonetDB", kMonetDBRows);

} // namespace MonetDBRows

// The reference is to a constant that lasts as long as the program, so callers may keep it and
// must not free it.
const FunctionTable::Table &MonetDBFunctionTable()
{
    return MonetDBRows::kMonetDBTable;
}
