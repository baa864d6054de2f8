// The Impala dialects' function tables: one row per registration call, in order. Every row's flag
// is true but those of the four aggregates of spread and of Impala 2.3's split.
#include "connectors/impala/ImpalaFunctionTable.h"

#include "connectors/hive/HiveFamilyTexts.h"
#include "connectors/hive/HiveFunctions.h"

// A namespace of its own: the tables' letters stay out of the other files of a batch.
namespace ImpalaRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using namespace HiveFamilyTexts;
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

// Impala's REGEXP_REPLACE is RE2's: "\1" names a group in the replacement, "$" is plain.
Expression::FunctionRef MakeReplace(const BaseDialect &dialect)
{
    // A constexpr table cannot hold a shared_ptr, so its row keeps the address of this function
    // and the object is made later, for the dialect passed in. Each call makes a new object.
    return std::make_shared<HiveReplaceFunction>(dialect, HiveReplaceFunction::kBackslash);
}

// The divisor subtracted in parentheses: a negative one written after '-' would open a comment.
constexpr const char16_t *kModulo = u"IF(%2<0, PMOD(%1,%2)-(%2), PMOD(%1, %2))";
// Shared by the power operator, POWER and POWER_INTERNAL, for real and integer exponents alike, so
// a change here reaches all of them. %1 is the base and %2 the exponent: 2 and 3 give POW(2,3),
// which is 8.
constexpr const char16_t *kPower = u"POW(%1,%2)";
// The last %2 characters of %1. For 'hello' and 2, the length 5 is not below 3, so the text is cut
// from position 5 - 2 + 1 = 4, giving 'lo'. A count of 5 or more returns the whole text. That test
// is needed: 'abcd' and 6 would otherwise start at -1, which Impala counts from the end, giving
// 'd'. A negative or NULL count takes the ELSE branch, whose CASE yields a NULL typed as STRING.
constexpr const char16_t *kRight =
    u"(CASE WHEN %2 >= 0 THEN IF(LENGTH(%1) < %2 + 1, %1, SUBSTRING(%1, CAST(LENGTH(%1) - CAST(%2 AS INT) + 1 AS "
    u"INT))) ELSE CAST(CASE WHEN TRUE THEN NULL END AS STRING) END)";
// Serves IFNULL for dates and for timestamps. Both sides are cast because a date can arrive as
// text, which is what Impala's TO_DATE returns, and COALESCE needs arguments of one type. The
// second value is taken only when the first is NULL; if both are, so is the result.
constexpr const char16_t *kTimestamps = u"COALESCE(CAST(%1 AS TIMESTAMP), CAST(%2 AS TIMESTAMP))";
// For whole days only, on dates and timestamps. The rows that add a real number go through seconds
// instead, so that part of a day counts: 1.5 days are 1.5 * 86400 = 129600 seconds.
constexpr const char16_t *kAddDays = u"DATE_ADD(%1, CAST(%2 AS INT))";
// Subtracts by adding the negated count. The cast keeps the operand's own sign away from the
// minus: -3 becomes -1 * CAST(-3 AS INT), which adds 3 days, whereas a minus set directly before
// it would form '--' and open a comment.
constexpr const char16_t *kSubtractDays = u"DATE_ADD(%1, -1 * CAST(%2 AS INT))";
// Days as a real number, positive when %1 is the later one: 36 hours apart is 129600 / 86400.0 =
// 1.5. UNIX_TIMESTAMP counts whole seconds, so fractions of a second are lost. It serves each
// subtraction with a timestamp on either side; date minus date uses DATEDIFF and gives an integer.
constexpr const char16_t *kDayDifference = u"(UNIX_TIMESTAMP(%1) - UNIX_TIMESTAMP(%2)) / 86400.0";
// The operands are swapped because DATEDIFF takes the end first, while the internal function gets
// the start first: 2024-01-01 and 2024-01-31 give 30. Only calendar days count, so 23:00 to 01:00
// the next day is 1.
constexpr const char16_t *kDaysBetween = u"DATEDIFF(%2, %1)";
// In the DATEADD rows %2 is the count and %3 the date. Day, weekday and day of year share this
// text, since each moves by single days: 3 added to 2024-01-30 gives 2024-02-02, and a negative
// count goes back. The cast to TIMESTAMP is needed because a date held as text cannot take an
// INTERVAL.
constexpr const char16_t *kAddDaysToDate = u"(CAST(%3 AS TIMESTAMP) + INTERVAL CAST(%2 AS INT) DAY)";
// Same order as kDaysBetween, end before start, with the numbers one higher: in the DATEDIFF rows
// the dates are %2 and %3. The same three day parts use it, and this table has DATEDIFF rows for
// no other part.
constexpr const char16_t *kDaysApart = u"DATEDIFF(%3, %2)";

// The letters give the argument types and, last, the result: r, i, r takes a real and an integer
// and returns a real. A name may appear several times, once for each set of types. The week number
// counts weeks from Sunday, 1995-01-01 being one: for 2024 the shift of 1 January, a Monday, is 1,
// so 6 January gives FLOOR((7 + 5 + 1) / 7) = 1 and 7 January gives FLOOR((7 + 6 + 1) / 7) = 2.
constexpr Row kImpalaRows[] = {
    Real1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real1(u"CEILING", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"DEGREES", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Real1(u"RADIANS", FC_NUMBER),
    Real1(u"ROUND", FC_NUMBER),
    Real1(u"SIN", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real0(u"PI", FC_NUMBER),
    Function2(u"ROUND", FC_NUMBER, r, i, r),
    Function2(u"XPATH_SHORT", FC_NUMBER, s, s, i),
    Function2(u"XPATH_INT", FC_NUMBER, s, s, i),
    Function2(u"XPATH_LONG", FC_NUMBER, s, s, i),
    Function2(u"XPATH_FLOAT", FC_NUMBER, s, s, r),
    Function2(u"XPATH_DOUBLE", FC_NUMBER, s, s, r),
    Real1(u"COT", FC_NUMBER, u"IF(%1 != 0, COS(%1)/SIN(%1), NULL)"),
    Real1(u"FLOOR_INTERNAL", FC_INTERNAL, u"FLOOR(%1)"),
    Real1(u"LN", FC_NUMBER, kNaturalLog),
    Real1(u"LN_INTERNAL", FC_INTERNAL, kNaturalLog),
    Real1(u"LOG", FC_NUMBER, kDecimalLog),
    Real1(u"LOG_INTERNAL", FC_INTERNAL, kDecimalLog),
    Function2(OPFN_MODULO, FC_OPERATOR, i, i, i, kModulo),
    Function2(OPFN_MODULO, FC_OPERATOR, r, r, r, kModulo),
    Function2(OPFN_POWER, FC_OPERATOR, r, r, r, kPower),
    Function2(OPFN_POWER, FC_OPERATOR, r, i, r, kPower),
    Real2(u"POWER", FC_NUMBER, kPower),
    Function2(u"POWER", FC_NUMBER, r, i, r, kPower),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, kPower),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(%1,CAST(%2 AS BIGINT))"),
    Function1(u"SIGN", FC_NUMBER, r, i, u"CASE WHEN %1 = 0 THEN 0 ELSE SIGN(%1) END"),
    Real1(
        u"SQRT", FC_NUMBER, u"(CASE WHEN %1 < 0 THEN CAST(CASE WHEN TRUE THEN NULL END AS DOUBLE) ELSE SQRT(%1) END)"),
    Real1(u"TAN", FC_NUMBER, u"(SIN(%1)/COS(%1))"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
    Real2(u"HEXBINX", FC_NUMBER, kHexbinX),
    Real2(u"HEXBINY", FC_NUMBER, kHexbinYAsDecimal),

    Agg(u"STDEV", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 1 THEN\n\tSQRT((COUNT(%1) * SUM(POW(%1,2)) - POW(SUM(%1), 2) ) / (COUNT(%1)*(COUNT(%1) "
        u"- 1)))\n\tELSE NULL END)",
        u"NULL")
        .WithFlag(false),
    Agg(u"STDEVP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 0 THEN\n\tSQRT((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) / "
        u"(POWER(COUNT(%1),2)))\n\tELSE NULL END)",
        kZeroUnlessNull)
        .WithFlag(false),
    Agg(u"VAR", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 1 THEN\n\t((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) / "
        u"(COUNT(%1)*(COUNT(%1) - 1)))\n\tELSE NULL END)",
        u"NULL")
        .WithFlag(false),
    Agg(u"VARP", FC_AGGREGATE, r, r,
        u"(CASE WHEN COUNT(%1) > 0 THEN\n\t((COUNT(%1) * SUM(POWER(%1,2)) - POWER(SUM(%1), 2) ) / "
        u"(POWER(COUNT(%1),2)))\n\tELSE NULL END)",
        kZeroUnlessNull)
        .WithFlag(false),

    Function3(u"IIF", FC_LOGICAL, b, r, r, r,
        u"(CASE WHEN %1 IS NULL THEN NULL WHEN %1 THEN CAST(%2 AS DOUBLE) ELSE CAST(%3 AS DOUBLE) END)"),
    Function1(u"ISNULL", FC_LOGICAL, r, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, s, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, t, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, b, b).FromIsNull(),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, u"COALESCE(CAST(%1 AS BIGINT), CAST(%2 AS BIGINT))"),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, u"COALESCE(CAST(%1 AS DOUBLE), CAST(%2 AS DOUBLE))"),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, u"COALESCE(CAST(%1 AS STRING), CAST(%2 AS STRING))"),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kTimestamps),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kTimestamps),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, i, i, u"COALESCE(CAST(%1 AS BIGINT), CAST(0 AS BIGINT))"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, u"COALESCE(CAST(%1 AS DOUBLE), 0.0)"),

    Function1(u"ASCII", FC_STRING, s, i),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s),
    Function2(OPFN_PLUS, FC_OPERATOR, s, s, s, u"CONCAT(%1,%2)"),
    Function2(u"LEFT_INTERNAL", FC_INTERNAL, s, i, s, u"SUBSTRING(%1,1,CAST(%2 AS INT))"),
    Function3(u"MID_INTERNAL", FC_INTERNAL, s, i, i, s, u"SUBSTRING(%1,CAST(%2 AS INT),CAST(%3 AS INT))"),
    Function2(u"RIGHT", FC_STRING, s, i, s, kRight),
    Function2(u"RIGHT", FC_STRING, s, r, s, kRight),
    Function2(u"FIND", FC_STRING, s, s, i, u"INSTR( %1, %2 )\n"),
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"CASE\nWHEN %3 < 1 THEN INSTR( %1, %2 )\nWHEN INSTR( SUBSTR(%1, %3), %2 ) = 0 THEN 0\nELSE INSTR( "
        u"SUBSTR(%1, %3), %2 ) + %3 - 1\nEND\n"),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"CASE\nWHEN %3 < 1 THEN INSTR( %1, %2 )\nWHEN INSTR( SUBSTR(%1, CAST(FLOOR(%3) AS INT)), %2 ) = 0 THEN "
        u"0\nELSE INSTR( SUBSTR(%1, CAST(FLOOR(%3) AS INT)), %2 ) + CAST(FLOOR(%3) AS INT) - 1\nEND\n"),
    // Impala matches the second text as a pattern.
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"%1 RLIKE CONCAT('.*', %2, '.*')"),
    Object(&MakeReplace),
    Function1(u"SPACE", FC_STRING, i, s,
        u"(CASE WHEN %1 IS NULL THEN NULL WHEN %1 >= 0 THEN SPACE(CAST(%1 AS INT)) ELSE NULL END)"),
    Function1(u"UPPER", FC_STRING, s, s, u"UCASE(%1)"),
    Function1(u"LOWER", FC_STRING, s, s, u"LCASE(%1)"),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),

    Function1(u"YEAR", FC_DATE, d, i),
    Function1(u"YEAR", FC_DATE, t, i),
    Function1(u"MONTH", FC_DATE, d, i),
    Function1(u"MONTH", FC_DATE, t, i),
    Function1(u"DAY", FC_DATE, d, i),
    Function1(u"DAY", FC_DATE, t, i),

    Function2(OPFN_PLUS, FC_OPERATOR, t, i, t, kAddDays),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, kAddDays),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, u"FROM_UNIXTIME( UNIX_TIMESTAMP(%1) + CAST((%2) * 86400 AS INT))"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, r, t,
        u"FROM_UNIXTIME(CAST( UNIX_TIMESTAMP(%1) + CAST((%2) * 86400 AS INT) AS INT))"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, i, t, kSubtractDays),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, kSubtractDays),
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t, u"FROM_UNIXTIME( UNIX_TIMESTAMP(%1) - CAST((%2) * 86400 AS INT))"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, r, t,
        u"FROM_UNIXTIME(CAST( UNIX_TIMESTAMP(%1) - CAST((%2) * 86400 AS INT) AS INT))"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, d, i, u"DATEDIFF(%1,%2)"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, t, r, kDayDifference),
    Function2(OPFN_MINUS, FC_OPERATOR, d, t, r, kDayDifference),
    Function2(OPFN_MINUS, FC_OPERATOR, t, d, r, kDayDifference),

    Function1(u"STR", FC_TYPE_CONVERSION, b, s).FromOperation(&HiveFamilyRows::BooleanToText),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i).FromOperation(&HiveFamilyRows::BooleanToInteger),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, b, r).FromOperation(&HiveFamilyRows::BooleanToReal),
    Function1(u"INT", FC_TYPE_CONVERSION, d, i).FromTypeConversion(),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i).FromTypeConversion(),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, d, r).FromTypeConversion(),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r).FromTypeConversion(),
    Function1(u"DATE", FC_TYPE_CONVERSION, i, d).FromTypeConversion(),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d).FromTypeConversion(),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t).FromTypeConversion(),
    Function1(u"DATE", FC_TYPE_CONVERSION, d, d).FromTypeConversion(),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t).FromTypeConversion(),

    DatepartFormula(DATEPART, DP_YEAR, u"YEAR(%2)"),
    DatepartFormula(DATEPART, DP_MONTH, u"MONTH(%2)"),
    DatepartFormula(DATEPART, DP_WEEK,
        u"FLOOR((7 + DATEDIFF(%2, CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00')) + "
        u"pmod(datediff(CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00'), '1995-01-01'), 7) ) / 7)"),
    DatepartFormula(DATEPART, DP_DAY, u"DAY(%2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"HOUR(%2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"MINUTE(%2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"SECOND(%2)"),
    DatepartFormula(DATENAME, DP_YEAR, u"CAST(YEAR(%2) AS STRING)"),
    DatepartFormula(DATENAME, DP_MONTH, u"CAST(MONTH(%2) AS STRING)"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + DATEDIFF(%2, CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00')) + "
        u"pmod(datediff(CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00'), '1995-01-01'), 7) ) / 7) AS STRING)"),
    DatepartFormula(DATENAME, DP_DAY, u"CAST(DAY(%2) AS STRING)"),
    DatepartFormula(DATENAME, DP_HOUR, u"COALESCE(CAST(HOUR(%2) AS STRING), '')"),
    DatepartFormula(DATENAME, DP_MINUTE, u"COALESCE(CAST(MINUTE(%2) AS STRING), '')"),
    DatepartFormula(DATENAME, DP_SECOND, u"COALESCE(CAST(SECOND(%2) AS STRING), '')"),

    Function1(u"DATEPART_YEAR_INTERNAL", FC_INTERNAL, d, i, u"YEAR(%1)"),
    Function1(u"DATEPART_MONTH_INTERNAL", FC_INTERNAL, d, i, u"MONTH(%1)"),
    Function1(u"DATEPART_WEEK_INTERNAL", FC_INTERNAL, d, i, u"WEEKOFYEAR(%1)"),
    Function1(u"DATEPART_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, i, u"DAY(%1)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"COALESCE(HOUR(%1), 0)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"COALESCE(MINUTE(%1), 0)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"COALESCE(SECOND(%1), 0)"),

    DatepartFormula(DATEADD, DP_SECOND, u"(CAST(%3 AS TIMESTAMP) + INTERVAL CAST(%2 AS INT) SECOND)"),
    DatepartFormula(DATEADD, DP_MINUTE, u"(CAST(%3 AS TIMESTAMP) + INTERVAL CAST(%2 AS INT) MINUTE)"),
    DatepartFormula(DATEADD, DP_HOUR, u"(CAST(%3 AS TIMESTAMP) + INTERVAL CAST(%2 AS INT) HOUR)"),
    DatepartFormula(DATEADD, DP_DAY, kAddDaysToDate),
    DatepartFormula(DATEADD, DP_WEEKDAY, kAddDaysToDate),
    DatepartFormula(DATEADD, DP_DAYOFYEAR, kAddDaysToDate),
    DatepartFormula(DATEADD, DP_WEEK, u"(CAST(%3 AS TIMESTAMP) + INTERVAL CAST(%2 AS INT) WEEK)"),
    DatepartFormula(DATEADD, DP_MONTH, u"(CAST(%3 AS TIMESTAMP) + INTERVAL CAST(%2 AS INT) MONTH)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"(CAST(%3 AS TIMESTAMP) + INTERVAL CAST((%2 * 3) AS INT) MONTH)"),
    DatepartFormula(DATEADD, DP_YEAR, u"(CAST(%3 AS TIMESTAMP) + INTERVAL CAST(%2 AS INT) YEAR)"),
    DatepartFormula(DATEDIFF, DP_DAY, kDaysApart),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, kDaysApart),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, kDaysApart),

    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i, kDaysBetween),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, t, t, i, kDaysBetween),

    DatepartFormula(DATETRUNC, DP_YEAR, u"CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00')"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"CONCAT(CAST(YEAR(%2) AS STRING), (CASE WHEN MONTH(%2)<4 THEN '-01'  WHEN MONTH(%2)<7 THEN '-04'  WHEN "
        u"MONTH(%2)<10 THEN '-07'  ELSE '-10' END), '-01 00:00:00')"),
    DatepartFormula(DATETRUNC, DP_DAY, u"TO_DATE(%2)"),

    Function0(u"TODAY", FC_DATE, d, u"TO_DATE(NOW())"),
    Function0(u"NOW", FC_DATE, t),

    Real2(u"MAX", FC_NUMBER, kGreaterOfTwo),
    Int2(u"MAX", FC_NUMBER, kGreaterOfTwo),
    Real2(u"MIN", FC_NUMBER, kLesserOfTwo),
    Int2(u"MIN", FC_NUMBER, kLesserOfTwo),
    Function2(u"MAX", FC_STRING, s, s, s, kGreaterOfTwo),
    Function2(u"MIN", FC_STRING, s, s, s, kLesserOfTwo),

    Function3(u"REGEXP_REPLACE", FC_STRING, s, s, s, s),
    Function2(u"REGEXP_EXTRACT", FC_STRING, s, s, s, u"REGEXP_EXTRACT(%1,%2,1)"),
    Object(&HiveFamilyRows::MakeRegexpExtractNth),
    Function2(u"PARSE_URL", FC_STRING, s, s, s),
    Function2(u"GET_JSON_OBJECT", FC_STRING, s, s, s),
    Function2(u"XPATH_STRING", FC_STRING, s, s, s),
    Function2(u"XPATH_BOOLEAN", FC_LOGICAL, s, s, b),
    Function2(u"PARSE_URL_QUERY", FC_STRING, s, s, s, u"PARSE_URL(%1,'QUERY',%2)"),
};

// TODAY and the truncations to the year, the quarter and the day take Impala's places.
constexpr Row kImpala2Rows[] = {
    Function1(u"DATEPART_DAYOFWEEK_INTERNAL", FC_INTERNAL, d, i, u"DAYOFWEEK(%1)"),
    DatepartFormula(DATETRUNC, DP_YEAR, u"TRUNC(%2, 'Y')"),
    DatepartFormula(DATETRUNC, DP_QUARTER, u"TRUNC(%2, 'Q')"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"TRUNC(%2, 'MM')"),
    DatepartFormula(DATETRUNC, DP_WEEK, u"TRUNC(DAYS_SUB(%2, DAYOFWEEK(%2)-1),'DD')"),
    DatepartFormula(DATETRUNC, DP_DAY, u"TRUNC(%2, 'DD')"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"TRUNC(%2, 'HH')"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"TRUNC(%2, 'MI')"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"%2"),
    Function0(u"TODAY", FC_DATE, d, u"TRUNC(NOW(),'DD')"),
};

// Neither of the two earlier tables has a REGEXP_MATCH row. REGEXP_LIKE looks for the pattern
// anywhere in the text, so 'abc123' matches '[0-9]+' without covering the whole of it. The split
// row holds a maker function, like the replace row of the first table.
constexpr Row kImpala23Rows[] = {
    Object(&HiveFamilyRows::MakeSplitPart).WithFlag(false),
    Function2(u"REGEXP_MATCH", FC_STRING, s, s, b, u"REGEXP_LIKE(%1, %2)"),
};

// Being constexpr, the tables are complete before any code runs, so a dialect built during static
// initialization can already read them.
constexpr Table kImpalaTable = MakeTable("Impala", kImpalaRows);
// Its truncations go through TRUNC and give timestamps, where Impala's table builds text for the
// year and the quarter. The week goes back to its Sunday: DAYOFWEEK counts from Sunday as 1, so
// Wednesday 2024-01-03 has 4, and taking off 4 - 1 = 3 days gives 2023-12-31.
constexpr Table kImpala2Table = MakeTable("Impala2", kImpala2Rows);
constexpr Table kImpala23Table = MakeTable("Impala23", kImpala23Rows);

} // namespace ImpalaRows

// Constexpr variables at namespace scope are private to their source file, so the dialects reach
// the tables through these functions. The reference stays valid until the program ends, and
// nothing is copied or built by the call.
const FunctionTable::Table &ImpalaFunctionTable()
{
    return ImpalaRows::kImpalaTable;
}

// Holds only what 2.0 adds or replaces, so it must be entered after Impala's table; entered before
// it, the older TODAY and truncations would prevail.
const FunctionTable::Table &Impala2FunctionTable()
{
    return ImpalaRows::kImpala2Table;
}

// Also a supplement, not a full table: it relies on the rows of both earlier stages being in
// place.
const FunctionTable::Table &Impala23FunctionTable()
{
    return ImpalaRows::kImpala23Table;
}
