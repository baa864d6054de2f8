/*
 * Spells the formula language's operators, functions and date parts as SAP HANA SQL. Rows pair a
 * name or operator and its argument types with a result type and, where given, a template in which
 * %1, %2 and so on stand for the arguments. Several templates test their argument first and yield
 * NULL where the server would have no answer, as for the logarithm of zero or the square root of a
 * negative number. Two constant row arrays, one for plain tables and one for analytic views, are
 * turned into lookup tables on the first call of their accessors, which then hand out the same
 * table by reference.
 */
#include "connectors/hana/HanaFunctionTable.h"

// A namespace of its own: the table's letters stay out of the other files of a batch.
namespace HanaRows {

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
using Expression::OPFN_MINUS;
using Expression::OPFN_MODULO;
using Expression::OPFN_PLUS;
using Expression::OPFN_POWER;

// A negative base with a fractional exponent has no real power: NULL instead of the server's error.
constexpr const char16_t *kPower = u"(CASE WHEN %1 < 0 AND FLOOR(%2) <> %2 THEN NULL ELSE POWER(%1,%2) END)";
// Turns a date into its day number, for both the FLOAT and the INT conversion. 1900-01-01 gives 0,
// 1900-01-02 gives 1, and earlier dates come out negative.
constexpr const char16_t *kDaysSince1900 = u"DAYS_BETWEEN(TO_DATE('1900-01-01'), %1)";
// The date-time counterpart goes through seconds so that the time of day counts as a fraction:
// 1900-01-02 12:00:00 is 129600 seconds after the start, and 129600 / 86400 is 1.5. The explicit
// format fixes how the literal is read.
constexpr const char16_t *kDaysSince1900OfTimestamp =
    u"(SECONDS_BETWEEN(TO_TIMESTAMP('1900-01-01 00:00:00', 'YYYY-MM-DD HH24:MI:SS'), %1) / 86400)";
// For the minus operator, %1 - %2. DAYS_BETWEEN counts from its first argument to its second, so
// the operands are swapped: 10 January minus 3 January becomes DAYS_BETWEEN(3 January, 10
// January), which is 7. Unswapped, the sign would turn.
constexpr const char16_t *kDaysApart = u"DAYS_BETWEEN(%2, %1)";
// Same swap as for dates, but measured in seconds and scaled to days, so that two times six hours
// apart give 21600 / 86400, or 0.25.
constexpr const char16_t *kDaysApartOfTimestamps = u"(SECONDS_BETWEEN(%2, %1) / 86400)";
// In the date-part formulas %1 is the part itself, so here %2 is the amount and %3 the date. Day,
// day of year and weekday share this text because adding one of any of them moves the date by one
// day.
constexpr const char16_t *kAddDays = u"ADD_DAYS(%3, %2)";
// DATEDIFF takes the start as %2 and the end as %3, already the order DAYS_BETWEEN wants, so
// nothing is swapped here as it is in kDaysApart.
constexpr const char16_t *kDaysBetween = u"DAYS_BETWEEN(%2, %3)";

// The same name may stand in several rows that differ in argument types. FIND with a start
// searches the rest of the text and shifts the hit back: "an" in "banana" from 3 is found at 2 in
// "nana", and 2 + 3 - 1 is 4; a miss stays 0, unshifted. Real modulo of -7.5 by 2 gives -7.5 + 6,
// or -1.5. Truncating August to its quarter adds FLOOR(7/3)*3, or 6, months to 1 January. Week
// differences move both dates back to their week's first day before dividing by 7. The
// custom-start formulas take that day as the last argument, %3 or %4.
constexpr Row kHanaRows[] = {
    Function2(OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function2(OPFN_POWER, FC_OPERATOR, r, i, r, kPower),
    Real2(u"POWER", FC_NUMBER, kPower),
    Function2(u"POWER", FC_NUMBER, r, i, r, kPower),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, kPower),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN COT(%1) ELSE NULL END)"),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"LN", FC_NUMBER, u"( CASE WHEN %1 <= 0 THEN NULL ELSE LN(%1) END)"),
    Real1(u"LOG", FC_NUMBER, u"( CASE WHEN %1 <= 0 THEN NULL ELSE LOG(10, %1) END)"),
    Real2(u"LOG", FC_NUMBER, u"( CASE WHEN %1 <= 0 THEN NULL ELSE LOG(%2, %1) END)"),
    Function2(OPFN_MODULO, FC_OPERATOR, i, i, i, u"MOD(%1, %2)"),
    Function2(OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 - ( FLOOR ( SIGN(%1) * (%1/%2) ) * %2 * SIGN(%1) ) END)"),
    Real1(u"ROUND", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Function1(u"SQRT", FC_NUMBER, r, r, u"(CASE WHEN %1 < 0 THEN NULL ELSE SQRT(%1) END)"),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(CAST(%1 AS NUMERIC),CAST(%2 AS INTEGER))"),
    Function2(u"ROUND", FC_NUMBER, r, i, r, u"ROUND(CAST(%1 AS NUMERIC),%2)"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(CAST(%1 AS BIGINT))", u"%1"),
    Function2(OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function1(u"ASCII", FC_STRING, s, i),
    Function2(u"LEFT", FC_STRING, s, r, s),
    Function2(u"RIGHT", FC_STRING, s, r, s),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"SPACE", FC_STRING, i, s, u"(CASE WHEN %1 >= 0 THEN LPAD('',%1) ELSE NULL END)"),
    Function1(u"SPACE", FC_STRING, r, s, u"(CASE WHEN %1 >= 0 THEN LPAD('',CAST(%1 AS INTEGER)) ELSE NULL END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"LOCATE(%1, %2)"),
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"CASE\nWHEN %3 < 0 THEN NULL\nWHEN %3 IS NULL THEN NULL\nWHEN %3 = 1 THEN LOCATE(SUBSTR(%1, %3), %2)\nWHEN "
        u"LOCATE(SUBSTR(%1, %3), %2) > 0 THEN LOCATE(SUBSTR(%1, %3), %2) + %3 - 1 \nELSE LOCATE(SUBSTR(%1, %3), "
        u"%2)\nEND"),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"CASE\nWHEN %3 < 0 THEN NULL\nWHEN %3 IS NULL THEN NULL\nWHEN FLOOR(%3) = 1 THEN LOCATE(SUBSTR(%1, %3), "
        u"%2)\nWHEN LOCATE(SUBSTR(%1, %3), %2) > 0 THEN LOCATE(SUBSTR(%1, %3), %2) + FLOOR(%3) - 1 \nELSE "
        u"LOCATE(SUBSTR(%1, %3), %2)\nEND"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"CAST(%1 AS BIGINT)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"CAST(CAST(%1 AS DOUBLE PRECISION) AS BIGINT)"),
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"CAST(%1 AS NVARCHAR)"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"CAST(%1 AS NVARCHAR)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, d, r, kDaysSince1900),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, kDaysSince1900OfTimestamp),
    Function1(u"INT", FC_TYPE_CONVERSION, d, i, kDaysSince1900),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, kDaysSince1900OfTimestamp),
    Function0(u"TODAY", FC_DATE, d, u"CURRENT_DATE"),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i, u"DAYS_BETWEEN(%1, %2)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, d, i, kDaysApart),
    Function2(OPFN_MINUS, FC_OPERATOR, t, t, i, kDaysApartOfTimestamps),
    Function2(OPFN_MINUS, FC_OPERATOR, d, d, r, kDaysApart),
    Function2(OPFN_MINUS, FC_OPERATOR, t, t, r, kDaysApartOfTimestamps),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, u"ADD_SECONDS(%1, %2 * 86400)"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t, u"ADD_SECONDS(%1, %2 * 86400 * -1)"),
    DatepartFunction1(u"DATETRUNC", t, t, u"CAST(%2 AS DATE)"),

    DatepartFormula(DATETRUNC, DP_YEAR, u"ADD_DAYS(CAST(%2 AS DATE),-DAYOFYEAR(CAST(%2 AS DATE))+1)"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"ADD_MONTHS(ADD_DAYS(CAST(%2 AS DATE),-DAYOFYEAR(CAST(%2 AS DATE))+1),FLOOR((MONTH(CAST(%2 AS "
        u"DATE))-1)/3)*3)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"ADD_DAYS(CAST(%2 AS DATE),-DAYOFMONTH(CAST(%2 AS DATE))+1)"),
    DatepartFormula(DATETRUNC, DP_WEEK, u"ADD_DAYS(CAST(%2 AS DATE),-DAYOFWEEK(CAST(%2 AS DATE))+1)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"CAST(%2 AS DATE)"),
    DatepartFormula(DATEADD, DP_YEAR, u"ADD_YEARS(%3, %2)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"ADD_MONTHS(%3, %2 * 3)"),
    DatepartFormula(DATEADD, DP_MONTH, u"ADD_MONTHS(%3, %2)"),
    DatepartFormula(DATEADD, DP_DAYOFYEAR, kAddDays),
    DatepartFormula(DATEADD, DP_DAY, kAddDays),
    DatepartFormula(DATEADD, DP_WEEKDAY, kAddDays),
    DatepartFormula(DATEADD, DP_WEEK, u"ADD_DAYS(%3, %2 * 7)"),
    DatepartFormula(DATEADD, DP_HOUR, u"ADD_SECONDS(%3, %2 * 60 * 60)"),
    DatepartFormula(DATEADD, DP_MINUTE, u"ADD_SECONDS(%3, %2 * 60)"),
    DatepartFormula(DATEADD, DP_SECOND, u"ADD_SECONDS(%3, %2)"),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, kDaysBetween),
    DatepartFormula(DATEDIFF, DP_DAY, kDaysBetween),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, kDaysBetween),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"(( CAST(TO_CHAR(%3, 'J') AS BIGINT) - MOD(7 + DAYOFWEEK(%3) - 1, 7) - CAST(TO_CHAR(%2, 'J') AS BIGINT) + "
        u"MOD(7 + DAYOFWEEK(%2) - 1, 7)) / 7)"),
    DatepartFormula(DATEDIFF, DP_HOUR, u"TO_INT(SECONDS_BETWEEN(%2, %3) / 3600)"),
    DatepartFormula(DATEDIFF, DP_MINUTE, u"TO_INT(SECONDS_BETWEEN(%2, %3) / 60)"),
    DatepartFormula(DATEDIFF, DP_SECOND, u"SECONDS_BETWEEN(%2, %3)"),
    DatepartFormula(DATEPART, DP_YEAR, u"EXTRACT(YEAR FROM %2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"TO_INT(RIGHT(QUARTER(%2),1))"),
    DatepartFormula(DATEPART, DP_MONTH, u"EXTRACT(MONTH FROM %2)"),
    DatepartFormula(
        DATEPART, DP_WEEK, u"FLOOR((7 + DAYOFYEAR(%2) - 1 + DAYOFWEEK(add_days(%2, -dayofyear(%2) + 1)) - 1) / 7)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"DAYOFWEEK(%2)"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"DAYOFYEAR(%2)"),
    DatepartFormula(DATEPART, DP_DAY, u"EXTRACT(DAY FROM %2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"EXTRACT(HOUR FROM %2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"EXTRACT(MINUTE FROM %2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"EXTRACT(SECOND FROM %2)"),
    DatepartFormula(DATENAME, DP_MONTH, u"MONTHNAME(%2)"),

    DatepartFormulaForCustomSOW(
        DATEPART, DP_WEEK, u"floor((6 + dayofyear(%2) + MOD(7 + dayofweek(add_days(%2 ,1-dayofyear(%2))) - %3, 7))/7)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CAST(floor((6 + dayofyear(%2) + MOD(7 + dayofweek(add_days(%2 ,1-dayofyear(%2))) - %3, 7))/7) AS VARCHAR)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"(( CAST(TO_CHAR(%3, 'J') AS BIGINT) - MOD(7 + DAYOFWEEK(%3) - %4, 7) - CAST(TO_CHAR(%2, 'J') AS BIGINT) + "
        u"MOD(7 + DAYOFWEEK(%2) - %4, 7)) / 7)"),
};

// This array takes nothing from kHanaRows, so a template changed there does not change here. SUM
// passes its integer argument through as it is, where the plain row widens it to BIGINT first.
constexpr Row kAnalyticRows[] = {
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(%1)", u"%1"),
};

} // namespace HanaRows

// The caller gets a reference to a shared, constant table and must not free it.
const FunctionTable::Table &HanaFunctionTable()
{
    // Built on the first call only. The language makes concurrent first callers wait for that one
    // construction, and if it throws, the next call tries again.
    static const FunctionTable::Table table = FunctionTable::MakeTable("SAP HANA", HanaRows::kHanaRows);
    return table;
}

// Works as HanaFunctionTable does, with a static of its own: asking for one table does not build
// the other.
const FunctionTable::Table &HanaAnalyticFunctionTable()
{
    static const FunctionTable::Table table = FunctionTable::MakeTable("SAP HANA analytic", HanaRows::kAnalyticRows);
    return table;
}
