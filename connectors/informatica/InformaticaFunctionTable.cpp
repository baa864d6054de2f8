/*
 * Holds the dialect's functions as constant rows, each pairing a function and its operand types
 * with an SQL template whose %n placeholders take the operands. InformaticaDialect adds the table
 * after the inherited functions. A DatepartFormula row serves one date part with the unit written
 * into its template, while the DatepartFunction1 rows are general and take the keyword from
 * FormatDatepart as %1. In both, the operands start at %2. A template may name an operand several
 * times, and its SQL is then repeated in the output.
 */
#include "connectors/informatica/InformaticaFunctionTable.h"

// A namespace of its own: the table's letters stay out of the other files of a batch.
namespace InformaticaRows {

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
using Expression::OPFN_PLUS;

// Operator templates number the operands as they are written, so the date on the left is %1 and
// the count is %2. The date-part templates below differ: there the count is %2 and the date %3.
constexpr const char16_t *kDaysOn = u"ADD_TO_DATE(%1, 'DAY', %2)";
// The count in brackets: a negative literal after the minus would open a line comment.
constexpr const char16_t *kDaysBack = u"ADD_TO_DATE(%1, 'DAY', -(%2))";
// DATE_DIFF takes its second argument from its first, so keeping the operands in written order
// makes a later date minus an earlier one positive.
constexpr const char16_t *kDaysApart = u"DATE_DIFF(%1, %2, 'DAY')";
// DATEDIFF names the start before the end, hence the swap: from the 1st to the 5th of a month
// gives 4, and unswapped it would give -4. The unit is fixed at days, so the other units depend on
// their own DATEDIFF formula rows.
constexpr const char16_t *kDaysBetween = u" DATE_DIFF(%3, %2, 'DAY')";
constexpr const char16_t *kAddDays = u"ADD_TO_DATE(%3,'DAY',    %2)";
constexpr const char16_t *kDiffDays = u"DATE_DIFF(%3, %2, 'DAY')";
// Months 1 to 3 are the first quarter: the month less one, divided by 3.
constexpr const char16_t *kQuarter = u"CAST( FLOOR( (GET_DATE_PART(%2, 'MONTH') - 1) / 3 + 1 ) AS INTEGER)";
// Cuts the string at the start position, searches the rest and shifts the hit back to a position
// in the whole string. Looking for 'b' in 'abcab' from 3 searches 'cab', finds it at 3 and returns
// 3 + 3 - 1 = 5. The inner test for 0 keeps a miss at 0; without it this start would turn a miss
// into 2. A start below 1 searches the whole string, and a null start fails both comparisons and
// gives NULL.
constexpr const char16_t *kFindFrom =
    u"(CASE WHEN %3 >= 1 THEN   (CASE WHEN INSTR(SUBSTR(%1, %3), %2) = 0   THEN 0   ELSE INSTR(SUBSTR(%1, %3), %2) + "
    u"%3 - 1 END) WHEN %3 <  1 THEN INSTR(%1, %2) ELSE NULL END)";
constexpr const char16_t *kFindFromReal =
    u"(CASE WHEN %3 >= 1 THEN   (CASE WHEN INSTR(SUBSTR(%1, %3), %2) = 0   THEN 0   ELSE INSTR(SUBSTR(%1, %3), %2) + "
    u"TO_INTEGER(%3) - 1 END) WHEN %3 <  1 THEN INSTR(%1, %2) ELSE NULL END)";
// Serves STDEVP and VARP, whose population spread over a single value is zero. STDEV and VAR give
// NULL in the same place, because a sample spread divides by the count less one.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";

// Some formulas by example. Quarter: month 5 gives (5 - 1) / 3 + 1 = 2.33, floored to 2. Weeks
// between dates: Julian day plus one, modulo 7, is 0 on a Sunday and 6 on a Saturday, so a
// Saturday moves back six days, the Sunday after it stays, and the pair counts as one week though
// a day apart. STDEVP rescales the sample deviation: for 1 and 3 it is 1.414 * SQRT(1) / SQRT(2) =
// 1. RIGHT of 'abcde' by 2 starts at 5 - 2 + 1 = 4 and gives 'de'; a negative count gives NULL.
constexpr Row kInformaticaRows[] = {
    // Days added to and taken from dates, and the days between two of them.
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, kDaysOn),
    Function2(OPFN_PLUS, FC_OPERATOR, t, i, t, kDaysOn),
    Function2(OPFN_PLUS, FC_OPERATOR, d, r, d, kDaysOn),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, kDaysOn),
    Function2(OPFN_MINUS, FC_OPERATOR, t, i, t, kDaysBack),
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t, kDaysBack),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, kDaysBack),
    Function2(OPFN_MINUS, FC_OPERATOR, d, r, d, kDaysBack),
    Function2(OPFN_MINUS, FC_OPERATOR, t, t, r, kDaysApart),
    Function2(OPFN_MINUS, FC_OPERATOR, t, d, r, kDaysApart),
    Function2(OPFN_MINUS, FC_OPERATOR, d, t, r, kDaysApart),
    Function2(OPFN_MINUS, FC_OPERATOR, d, d, r, kDaysApart),
    // Date parts.
    DatepartFunction1(u"DATEPART", t, i, u"GET_DATE_PART(%2, '%1')"),
    Function1(u"QUARTER", FC_DATE, t, i, u"CAST( FLOOR( (GET_DATE_PART(%1, 'MONTH') - 1) / 3 + 1 ) AS INTEGER)"),
    DatepartFormula(DATEPART, DP_QUARTER, kQuarter),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"(1 + TO_INTEGER(TO_CHAR(%2, 'D')))"),
    DatepartFormula(DATEPART, DP_WEEK, u"TO_INTEGER(TO_CHAR(%2, 'WW'))"),
    DatepartFunction1(u"DATENAME", t, s, u"TO_CHAR(%2,'%1')"),
    DatepartFormula(DATEADD, DP_YEAR, u"ADD_TO_DATE(%3,'YEAR',   %2)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"ADD_TO_DATE(%3,'MONTH',  %2 * 3)"),
    DatepartFormula(DATEADD, DP_MONTH, u"ADD_TO_DATE(%3,'MONTH',  %2)"),
    DatepartFormula(DATEADD, DP_DAYOFYEAR, kAddDays),
    DatepartFormula(DATEADD, DP_DAY, kAddDays),
    DatepartFormula(DATEADD, DP_WEEKDAY, kAddDays),
    DatepartFormula(DATEADD, DP_WEEK, u"ADD_TO_DATE(%3,'WEEK',   %2 * 7)"),
    DatepartFormula(DATEADD, DP_HOUR, u"ADD_TO_DATE(%3,'HH',   %2)"),
    DatepartFormula(DATEADD, DP_MINUTE, u"ADD_TO_DATE(%3,'MI', %2)"),
    DatepartFormula(DATEADD, DP_SECOND, u"ADD_TO_DATE(%3,'SS', %2)"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"DATE_DIFF(%3, %2, 'YEAR')"),
    DatepartFormula(DATEDIFF, DP_QUARTER,
        u"((GET_DATE_PART(%3, 'YEAR') * 4 + (((GET_DATE_PART(%3, 'MONTH') - 1) / 3) + 1)) - (GET_DATE_PART(%2, "
        u"'YEAR') * 4 + (((GET_DATE_PART(%2, 'MONTH') - 1) / 3) + 1)))"),
    DatepartFormula(DATEDIFF, DP_MONTH, u"DATE_DIFF(%3, %2, 'MONTH')"),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, kDiffDays),
    DatepartFormula(DATEDIFF, DP_DAY, kDiffDays),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, kDiffDays),
    // Julian days, each moved back to its week's Sunday.
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"FLOOR(( (TO_INTEGER(TO_CHAR(%3, 'J')) - MOD(TO_INTEGER(TO_CHAR(%3, 'J')) + 1, 7)) - "
        u"(TO_INTEGER(TO_CHAR(%2, 'J')) - MOD(TO_INTEGER(TO_CHAR(%2, 'J')) + 1, 7)) )/7)"),
    DatepartFormula(DATEDIFF, DP_HOUR, u"DATE_DIFF(%3, %2, 'HH')"),
    DatepartFormula(DATEDIFF, DP_MINUTE, u"DATE_DIFF(%3, %2, 'MI')"),
    DatepartFormula(DATEDIFF, DP_SECOND, u"DATE_DIFF(%3, %2, 'SS')"),
    DatepartFunction2(u"DATEDIFF", t, t, i, kDaysBetween),
    DatepartFunction2(u"DATEDIFF", d, t, i, kDaysBetween),
    DatepartFunction2(u"DATEDIFF", t, d, i, kDaysBetween),
    DatepartFunction2(u"DATEDIFF", d, d, i, kDaysBetween),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"TO_CHAR(FLOOR((7 + TO_INTEGER(TO_CHAR(%2,'DDD')) - 1 + MOD(7 + TO_INTEGER(TO_CHAR(TRUNC(%2, 'YY'), 'D')) - "
        u"%3, 7))/ 7))"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK,
        u"FLOOR((7 + TO_INTEGER(TO_CHAR(%2,'DDD')) - 1 + MOD(7 + TO_INTEGER(TO_CHAR(TRUNC(%2, 'YY'), 'D')) - %3, 7))/ "
        u"7)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"(( TO_CHAR(%3, 'J') - MOD(7 + MOD(TO_INTEGER(TO_CHAR(%3, 'J')) + 1, 7) - %4, 7) - TO_CHAR(%2, 'J') + MOD(7 + "
        u"MOD(TO_INTEGER(TO_CHAR(%2, 'J')) + 1, 7) - %4, 7)) / 7)"),
    DatepartFormulaForCustomSOW(
        DATETRUNC, DP_WEEK, u"ADD_TO_DATE(TRUNC(%2, 'DAY'), 'DAY', -  MOD(GET_DATE_PART(%2, 'DAY') + 7 - %3, 7))"),
    Function0(u"TODAY", FC_DATE, d, u"TRUNC(SYSTIMESTAMP(), 'DAY')"),
    Function0(u"NOW", FC_DATE, t, u"SYSTIMESTAMP()"),
    Function1(u"ISDATE", FC_DATE | FC_LOGICAL, s, b, u"IS_DATE(%1)"),
    // Conversions; a date-time's number counts days from the platform's day zero.
    Function1(u"INT", FC_TYPE_CONVERSION, b, i,
        u"(CASE\n\tWHEN %1 = TRUE THEN 1\n\tWHEN NOT %1 = TRUE THEN 0\n\tELSE NULL END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, u"(TO_INTEGER(TO_CHAR(%1, 'J')) - 2415021)"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"ROUND(TRUNC(%1),0)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"ROUND(TRUNC(TO_NUMBER(%1)),0)"),
    DatepartFunction1(u"DATETRUNC", t, t, u"TRUNC( %2, '%1' )"),
    // Strings.
    Function2(u"FIND", FC_STRING, s, s, i, u"INSTR(%1, %2)"),
    Function3(u"FIND", FC_STRING, s, s, i, i, kFindFrom),
    Function3(u"FIND", FC_STRING, s, s, r, i, kFindFromReal),
    Function2(u"LEFT", FC_STRING, s, r, s, u"(CASE WHEN %2 >= 0 THEN SUBSTR(%1, 1, %2) ELSE NULL END)"),
    Function2(u"RIGHT", FC_STRING, s, i, s, u"(CASE WHEN %2 >= 0 THEN SUBSTR(%1, LENGTH(%1) - %2 + 1) ELSE NULL END)"),
    Function2(u"RIGHT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 0 THEN SUBSTR(%1, LENGTH(%1) - TO_INTEGER(%2) + 1) ELSE NULL END)"),
    // Aggregations.
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN (STDDEV(%1) * SQRT(COUNT(%1) - 1) / "
        u"SQRT(COUNT(%1)) ) ELSE NULL END)",
        kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VARIANCE(%1)", u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN POWER(STDDEV(%1) * SQRT(COUNT(%1) - 1) / "
        u"SQRT(COUNT(%1)), 2) ELSE NULL END)",
        kZeroUnlessNull),
    // Numbers.
    Real1(u"ABS", FC_NUMBER, u"ABS(%1)"),
    Int1(u"ABS", FC_NUMBER, u"ABS(%1)"),
    Real1(u"ROUND", FC_NUMBER, u"ROUND(%1)").WithFlag(false),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(%1, %2)").WithFlag(false),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i,
        u"CASE WHEN FLOOR(%1 / %2) >= 0 THEN FLOOR(%1 / %2) ELSE TO_INTEGER(ROUND(%1 / %2,0)) END"),
};

constexpr Table kInformaticaTable = MakeTable("Informatica", kInformaticaRows);

} // namespace InformaticaRows

// The table is a constant in static storage, so the reference stays valid for the whole run and
// the caller has nothing to free.
const FunctionTable::Table &InformaticaFunctionTable()
{
    return InformaticaRows::kInformaticaTable;
}
