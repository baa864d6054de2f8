// The rows of the Composite dialect's function table, in the order they are registered. A value
// outside a function's domain becomes NULL through a CASE without ELSE; differences of dates and
// timestamps are the server's intervals, read part by part (end minus start).
#include "connectors/composite/CompositeFunctionTable.h"

// A namespace of its own: the tables' letters stay out of the other files of a batch.
namespace CompositeRows {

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

// The sample deviation and variance divide by n - 1, which is 0 for a single value, so STDEV and
// VAR pair their aggregate with this NULL. The cast gives the NULL a type, so the expression stays
// DOUBLE.
constexpr const char16_t *kNullDouble = u"CAST(NULL AS DOUBLE)";
// The population forms divide by n, so a single value, which differs from its mean by 0, gives 0 /
// 1 = 0. STDEVP and VARP use this: a %1 of 7 gives 0.0, while a NULL %1 gives NULL, as there is
// then no value to count.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE) ELSE 0.0 END)";
// A negative base has a real power only for a whole exponent, which FLOOR(%2) = %2 tests. Base -2
// with exponent 3 passes, since FLOOR(3) is 3, and gives -8; base -8 with exponent 0.5 fails both
// tests, since FLOOR(0.5) is 0, and gives NULL instead of asking the server for a root that is not
// real. The rows with an integer exponent call POWER directly, because a whole exponent would pass
// the test anyway.
constexpr const char16_t *kRealPower = u"(CASE WHEN %1 >= 0 OR FLOOR(%2) = %2 THEN POWER(%1,%2) END)";
// IS NULL yields true or false even for a NULL operand. The real, string and timestamp rows share
// it; the bool row has a form of its own.
constexpr const char16_t *kIsNull = u"(%1 IS NULL)";
// This is the server's ISNULL with two arguments, not the one-argument ISNULL that the table
// defines. In each of its five rows both arguments and the result share one type, so the type does
// not depend on which argument is returned.
constexpr const char16_t *kIfNull = u"ISNULL(%1, %2)";
// Start is %1 and end is %2, so the end comes first in the subtraction: 1 March to 4 March gives
// 3. The date and the timestamp rows of DATEDIFF_DAYOFMONTH_INTERNAL share it.
constexpr const char16_t *kDays = u"DAY(%2 - %1)";
// HOUR reads only the hours left over after whole days, so the days must be added as 24 hours
// each: an interval of 1 day, 2 hours and 30 minutes gives 24 + 2 = 26, and the 30 minutes are
// dropped.
constexpr const char16_t *kHours = u"(DAY(%2 - %1)*24 + HOUR(%2 - %1))";
// An interval of 1 day, 2 hours and 30 minutes gives 1440 + 120 + 30 = 1590. Without the first two
// terms only the 30 would remain.
constexpr const char16_t *kMinutes = u"(DAY(%2 - %1)*24*60 + HOUR(%2 - %1)*60 + MINUTE(%2 - %1))";
// An interval of 1 day, 2 hours, 30 minutes and 15 seconds gives 86400 + 7200 + 1800 + 15 = 95415.
constexpr const char16_t *kSeconds =
    u"(DAY(%2 - %1)*86400 + HOUR(%2 - %1)*3600 + MINUTE(%2 - %1)*60 + SECOND(%2 - %1))";
// The same differences as date-part formulas, whose start and end are %2 and %3.
constexpr const char16_t *kDiffDays = u"DAY(%3 - %2)";
// Keep it equal to kHours apart from the placeholders, so that DATEDIFF and DATEDIFF_HOUR_INTERNAL
// agree. From 08:00 to 10:30 on one day gives 0 + 2 = 2.
constexpr const char16_t *kDiffHours = u"(DAY(%3 - %2)*24 + HOUR(%3 - %2))";
// Pairs with kMinutes. From 08:00 to 10:30 on one day gives 0 + 120 + 30 = 150.
constexpr const char16_t *kDiffMinutes = u"(DAY(%3 - %2)*24*60 + HOUR(%3 - %2)*60 + MINUTE(%3 - %2))";
// Pairs with kSeconds. Across midnight, from 23:59:50 to 00:00:05, the interval is 15 seconds, so
// the day, hour and minute terms are 0 and the result is 15.
constexpr const char16_t *kDiffSeconds =
    u"(DAY(%3 - %2)*86400 + HOUR(%3 - %2)*3600 + MINUTE(%3 - %2)*60 + SECOND(%3 - %2))";
// Day of year, day and weekday each name a single day, so truncating to any of them gives the
// start of that day, and the three DATETRUNC rows share this formula.
constexpr const char16_t *kTruncDay = u"DATE_TRUNC('day', %2)";

// One name may have several rows that differ in argument count or types, such as LEFT with an
// integer or a real count; the real form casts the count to INT. The date-part formulas take their
// operands from %2 on. The week number appears twice, in DATEPART and DATENAME, as 6 + d and 7 + d
// - 1, which are equal; change both together. If 1 January has d = 4, MOD(10, 7) is 3, so in
// whole-number division day 4 gives 13 / 7 = 1 and day 5 gives 14 / 7 = 2.
constexpr Row kCompositeRows[] = {
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", kNullDouble),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", kZeroUnlessNull),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VARIANCE_SAMP(%1)", kNullDouble),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VARIANCE_POP(%1)", kZeroUnlessNull),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER, u"(CASE WHEN %1 BETWEEN -1 AND 1 THEN ACOS(%1) END)"),
    Real1(u"ASIN", FC_NUMBER, u"(CASE WHEN %1 BETWEEN -1 AND 1 THEN ASIN(%1) END)"),
    Real1(u"ATAN", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"COT", FC_NUMBER, u"(CASE WHEN %1 <> 0 THEN COT(%1) END)"),
    Real1(u"DEGREES", FC_NUMBER),
    Int2(u"DIV", FC_NUMBER, u"CASE WHEN %2 <> 0 THEN ( %1 / %2 ) END"),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LN(%1) END)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG10(%1) END)"),
    Function0(u"PI", FC_NUMBER, r),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, kRealPower),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, i, r, u"POWER(%1,%2)"),
    Real2(u"POWER", FC_NUMBER, kRealPower),
    Function2(u"POWER", FC_NUMBER, r, i, r),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, u"POWER(%1,%2)"),
    Real1(u"RADIANS", FC_NUMBER),
    Function1(u"ROUND", FC_NUMBER, r, i),
    Function2(u"ROUND", FC_NUMBER, r, i, r),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"SQRT", FC_NUMBER, u"(CASE WHEN %1 >= 0 THEN SQRT(%1) END)"),
    Real1(u"TAN", FC_NUMBER),
    Int1(u"ZN", FC_LOGICAL | FC_NUMBER, u"NVL(%1,0)"),
    Real1(u"ZN", FC_LOGICAL | FC_NUMBER, u"NVL(%1,0)"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
    // The bool as 1, 0 or NULL: ISNULL of an unknown condition holds.
    Function1(u"ISNULL", FC_LOGICAL, b, b, u"((CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END) IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, r, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, s, b, kIsNull),
    Function1(u"ISNULL", FC_LOGICAL, t, b, kIsNull),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kIfNull),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 || %2)"),
    Function1(u"ASCII", FC_STRING, s, i),
    Function1(u"CHAR", FC_STRING, i, s, u"(CASE WHEN %1 BETWEEN 0 AND 255 THEN CHR(%1) END)"),
    Function1(u"CHAR", FC_STRING, r, s, u"(CASE WHEN CAST(%1 AS INT) BETWEEN 0 AND 255 THEN CHR(CAST(%1 AS INT)) END)"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"INSTR(%1,%2) > 0"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b, u"RIGHT(%1,LENGTH(%2)) = %2"),
    Function2(u"FIND", FC_STRING, s, s, i, u"INSTR(%1,%2)"),
    Function3(u"FIND", FC_STRING, s, s, i, i, u"INSTR(%1,%2,%3)"),
    Function2(u"LEFT", FC_STRING, s, i, s, u"CAST(CASE WHEN %2 >= 0 THEN LEFT(%1,%2) END AS VARCHAR)"),
    Function2(u"LEFT", FC_STRING, s, r, s, u"CAST(CASE WHEN %2 >= 0 THEN LEFT(%1,CAST(%2 AS INT)) END AS VARCHAR)"),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function2(u"MID", FC_STRING, s, i, s, u"SUBSTR(%1,%2)"),
    Function3(u"MID", FC_STRING, s, i, i, s, u"(CASE WHEN %3 >= 0 THEN SUBSTR(%1,%2,%3) END)"),
    Function3(
        u"MID", FC_STRING, s, r, r, s, u"(CASE WHEN %3 >= 0 THEN SUBSTR(%1,CAST(%2 AS INT),CAST(%3 AS INT)) END)"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function2(u"RIGHT", FC_STRING, s, i, s, u"CAST(CASE WHEN %2 >= 0 THEN RIGHT(%1,%2) END AS VARCHAR)"),
    Function2(u"RIGHT", FC_STRING, s, r, s, u"CAST(CASE WHEN %2 >= 0 THEN RIGHT(%1,CAST(%2 AS INT)) END AS VARCHAR)"),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"SPACE", FC_STRING, i, s, u"CAST(SPACE(%1) AS VARCHAR)"),
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"INSTR(%1,%2) = 1"),
    Function1(u"TRIM", FC_STRING, s, s),
    Function1(u"UPPER", FC_STRING, s, s),

    // A NULL count gives NULL before the server's DATEADD sees it.
    DatepartFormula(DATEADD, DP_YEAR, u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('yy', CAST(%2 AS BIGINT), %3) END)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('q', CAST(%2 AS BIGINT), %3) END)"),
    DatepartFormula(DATEADD, DP_MONTH, u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('m', CAST(%2 AS BIGINT), %3) END)"),
    DatepartFormula(DATEADD, DP_WEEK, u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('wk', CAST(%2 AS BIGINT), %3) END)"),
    DatepartFormula(DATEADD, DP_DAYOFYEAR, u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('d', CAST(%2 AS BIGINT), %3) END)"),
    DatepartFormula(DATEADD, DP_DAY, u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('d', CAST(%2 AS BIGINT), %3) END)"),
    DatepartFormula(DATEADD, DP_WEEKDAY, u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('dw', CAST(%2 AS BIGINT), %3) END)"),
    DatepartFormula(DATEADD, DP_HOUR,
        u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('hh', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP)) END)"),
    DatepartFormula(DATEADD, DP_MINUTE,
        u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('mi', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP)) END)"),
    DatepartFormula(DATEADD, DP_SECOND,
        u"(CASE WHEN %2 IS NOT NULL THEN DATEADD('s', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP)) END)"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"FLOOR(DAY(%3 - %2)/365)"),
    DatepartFormula(DATEDIFF, DP_QUARTER, u"ROUND(MONTHS_BETWEEN(%3,%2)/3)"),
    DatepartFormula(DATEDIFF, DP_MONTH, u"ROUND(MONTHS_BETWEEN(%3,%2))"),
    DatepartFormula(DATEDIFF, DP_WEEK, u"FLOOR(DAY(%3 - %2)/7)"),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, kDiffDays),
    DatepartFormula(DATEDIFF, DP_DAY, kDiffDays),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, kDiffDays),
    DatepartFormula(DATEDIFF, DP_HOUR, kDiffHours),
    DatepartFormula(DATEDIFF, DP_MINUTE, kDiffMinutes),
    DatepartFormula(DATEDIFF, DP_SECOND, kDiffSeconds),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i, kDays),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, t, t, i, kDays),
    Function2(u"DATEDIFF_HOUR_INTERNAL", FC_INTERNAL, t, t, i, kHours),
    Function2(u"DATEDIFF_MINUTE_INTERNAL", FC_INTERNAL, t, t, i, kMinutes),
    Function2(u"DATEDIFF_SECOND_INTERNAL", FC_INTERNAL, t, t, i, kSeconds),
    DatepartFormula(DATETRUNC, DP_YEAR, u"DATE_TRUNC('year', %2)"),
    DatepartFormula(DATETRUNC, DP_QUARTER, u"DATE_TRUNC('quarter', %2)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"DATE_TRUNC('month', %2)"),
    // Shifted by a day before and after: weeks start a day before the server's own.
    DatepartFormula(DATETRUNC, DP_WEEK, u"(DATE_TRUNC('week',(%2 + 1)) - 1)"),
    DatepartFormula(DATETRUNC, DP_DAYOFYEAR, kTruncDay),
    DatepartFormula(DATETRUNC, DP_DAY, kTruncDay),
    DatepartFormula(DATETRUNC, DP_WEEKDAY, kTruncDay),
    DatepartFormula(DATETRUNC, DP_HOUR, u"DATE_TRUNC('hour', %2)"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"DATE_TRUNC('minute', %2)"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"DATE_TRUNC('second', %2)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"NVL(HOUR(%1),0)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"NVL(MINUTE(%1),0)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"NVL(SECOND(%1),0)"),
    DatepartFormula(DATEPART, DP_YEAR, u"EXTRACTYEAR(%2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"EXTRACTQUARTER(%2)"),
    DatepartFormula(DATEPART, DP_MONTH, u"EXTRACTMONTH(%2)"),
    DatepartFormula(DATEPART, DP_WEEK, u"((6+DAYOFYEAR(%2)+MOD((6+DAYOFWEEK(DATE_TRUNC('year',%2))),7))/7)"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"EXTRACTDOY(%2)"),
    DatepartFormula(DATEPART, DP_DAY, u"EXTRACTDAY(%2)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"EXTRACTDOW(%2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"EXTRACTHOUR(%2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"EXTRACTMINUTE(%2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"EXTRACTSECOND(%2)"),
    DatepartFormula(DATENAME, DP_YEAR, u"CAST(EXTRACTYEAR(%2) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_QUARTER, u"CAST(EXTRACTQUARTER(%2) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_MONTH, u"FORMAT_DATE(%2,'Month')"),
    DatepartFormula(
        DATENAME, DP_WEEK, u"CAST(((6+DAYOFYEAR(%2)+MOD((7+DAYOFWEEK(DATE_TRUNC('year',%2))-1),7))/7) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"CAST(EXTRACTDOY(%2) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_DAY, u"CAST(EXTRACTDAY(%2) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"FORMAT_DATE(%2,'Day')"),
    DatepartFormula(DATENAME, DP_HOUR, u"CAST(EXTRACTHOUR(%2) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_MINUTE, u"CAST(EXTRACTMINUTE(%2) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_SECOND, u"CAST(EXTRACTSECOND(%2) AS VARCHAR)"),
    Function0(u"TODAY", FC_DATE, d, u"CURRENT_DATE()"),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP()"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"CAST(%1 AS BIGINT)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"CAST(%1 AS DATE)"),
    Function1(u"STR", FC_TYPE_CONVERSION, d, s, u"FORMAT_DATE(%1, 'yyyy-mm-dd')"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"FORMAT_DATE(%1, 'yyyy-mm-dd hh:mi:ss')"),
    // Only the two lengths of the ISO forms are dates; any other text is NULL.
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d,
        u"CASE LENGTH(%1) WHEN 10 THEN PARSE_DATE(%1, 'yyyy-mm-dd') WHEN 19 THEN CAST(PARSE_TIMESTAMP(%1, "
        u"'yyyy-mm-dd hh:mi:ss') AS DATE) END"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"PARSE_TIMESTAMP(%1, 'yyyy-mm-dd hh:mi:ss')"),
};

// A constant expression, so the table is ready before any dynamic initialisation and needs no lock
// when the dialect is first created. Add new rows to kCompositeRows, from which it is made.
constexpr Table kCompositeTable = MakeTable("Composite", kCompositeRows);

} // namespace CompositeRows

// The reference stays valid for the whole run, as it names a constant with static storage.
// CompositeDialect::DefineIndependentFunctions registers these rows after the base's own.
const FunctionTable::Table &CompositeFunctionTable()
{
    return CompositeRows::kCompositeTable;
}
