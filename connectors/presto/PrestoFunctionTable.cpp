// The Presto dialect's function table: one row per registration call, in order. Every row's flag
// is true but those of the seven aggregates of spread and of the split.
#include "connectors/presto/PrestoFunctionTable.h"

#include "connectors/hive/HiveFamilyTexts.h"
#include "connectors/hive/HiveFunctions.h"

// A namespace of its own: the table's letters stay out of the other files of a batch.
namespace PrestoRows {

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

// Presto's REGEXP_REPLACE reads "$" as a group and "\" as an escape in the replacement.
Expression::FunctionRef MakeReplace(const BaseDialect &dialect)
{
    // The replacement text $5 would otherwise be read by Presto as the fifth group of the pattern
    // and not as a dollar and a five. The object needs the dialect it works for, which a constant
    // row cannot hold, so the row for it stores the address of this function and the object is
    // made once a dialect is at hand.
    return std::make_shared<HiveReplaceFunction>(dialect, HiveReplaceFunction::kDollarAndBackslash);
}

// Presto's MOD takes the sign of the dividend, so the remainder is shifted by the size of the
// divisor and reduced again, which leaves it at zero or above. For -7 and 3: MOD gives -1, adding
// 3 gives 2, and the outer MOD keeps 2. For 7 and 3 it is 1, then 4, then 1 again. ABS keeps the
// shift positive for a negative divisor: 7 and -3 also give 1. The divisor is written out three
// times. The integer and the real operator rows share this text.
constexpr const char16_t *kModulo = u"MOD((MOD(%1, %2) + ABS(%2)),%2)";
// Serves the rows with a whole exponent: the operator, POWER and POWER_INTERNAL. A negative base
// has a real result there, as POW(-2,3) is -8, so the text needs no test of the base's sign. Real
// exponents go to kPowerOfReals instead, since a fractional power of a negative number has no real
// value; keep the two apart when changing either.
constexpr const char16_t *kPower = u"POW(%1,%2)";
// COALESCE needs arguments of one type, so both sides are cast. The IFNULL rows for dates and for
// timestamps share this text, and a date therefore comes out as a timestamp at midnight: NULL and
// 2024-03-05 give 2024-03-05 00:00:00. That fits PrestoDialect::FormatTypeName, which names dates
// TIMESTAMP as well.
constexpr const char16_t *kTimestamps = u"COALESCE(CAST(%1 AS TIMESTAMP), CAST(%2 AS TIMESTAMP))";
// DATE_ADD takes the unit, the count and then the value, so the second operand is written before
// the first. 2024-02-28 plus 2 gives 2024-03-01. Only whole counts come here; the rows with a real
// count add seconds instead, so that 1.5 days become 129600 seconds and the half day is kept.
constexpr const char16_t *kAddDays = u"DATE_ADD('DAY', CAST(%2 AS BIGINT), %1)";
// The same call with the count negated, as DATE_ADD moves back for a negative count: 2024-03-01
// minus 2 adds -2 days and gives 2024-02-28. The cast binds to the count before the
// multiplication, so the product is a BIGINT.
constexpr const char16_t *kSubtractDays = u"DATE_ADD('DAY', -1 * CAST(%2 AS BIGINT), %1)";
// Used where one operand is a date and the other a timestamp, with a real result. Both become
// seconds, and 86400.0 seconds make a day, so parts of a day survive: 2024-03-02 12:00 minus
// 2024-03-01 is 129600 seconds, or 1.5. Two plain dates have a row of their own that counts whole
// days with DATE_DIFF.
constexpr const char16_t *kDayDifference = u"(TO_UNIXTIME(%1) - TO_UNIXTIME(%2)) / 86400.0";
// DATE_DIFF counts from its first date to its second: 2024-03-01 and 2024-03-04 give 3, and
// swapped they give -3. The minus row for two dates means the first less the second, so it passes
// its operands the other way round; do not merge that row with this text.
constexpr const char16_t *kDaysBetween = u"DATE_DIFF('DAY', %1, %2)";
// In the date part rows the first argument is the part itself, which has already chosen the row,
// so the texts begin at %2: here the count, with the date as %3. Day, weekday and day of year all
// step by one day and share this text. Adding 3 to 2024-01-30 gives 2024-02-02 00:00:00; the cast
// makes the result a timestamp even for a date.
constexpr const char16_t *kAddDaysToDate = u"DATE_ADD('DAY', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP))";
// Numbered like the DATEADD texts, with the start as %2 and the end as %3, so an end before the
// start gives a negative count. Day, weekday and day of year share it, since each counts days.
// From 2024-01-30 to 2024-02-02 is 3.
constexpr const char16_t *kDaysApart = u"DATE_DIFF('DAY', CAST( %2 AS TIMESTAMP), CAST(%3 AS TIMESTAMP))";

// Order matters: of two rows with the same name and arguments the later one holds, while different
// argument types make overloads. FIND with a start searches the tail and shifts back: 'an' in
// 'banana' from 3 is at 2 in 'nana', so 2 + 3 - 1 = 4; the test for 0 keeps a miss from being
// shifted. Weeks begin on Sunday, counted from Sunday 1995-01-01: 2024 starts one day past Sunday,
// so January 1 gives FLOOR((7 + 0 + 1) / 7) = 1 and January 7 gives FLOOR((7 + 6 + 1) / 7) = 2.
// The second mod keeps the offset positive for years before 1995.
constexpr Row kPrestoRows[] = {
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
    Real1(u"COT", FC_NUMBER, u"IF(%1 != 0, COS(%1)/SIN(%1), NULL)"),
    Real1(u"FLOOR_INTERNAL", FC_INTERNAL, u"FLOOR(%1)"),
    Real1(u"LN", FC_NUMBER, kNaturalLog),
    Real1(u"LN_INTERNAL", FC_INTERNAL, kNaturalLog),
    Real1(u"LOG", FC_NUMBER, kDecimalLog),
    Real1(u"LOG_INTERNAL", FC_INTERNAL, kDecimalLog),
    Function2(OPFN_MODULO, FC_OPERATOR, i, i, i, kModulo),
    Function2(OPFN_MODULO, FC_OPERATOR, r, r, r, kModulo),
    Function2(OPFN_POWER, FC_OPERATOR, r, r, r, kPowerOfReals),
    Function2(OPFN_POWER, FC_OPERATOR, r, i, r, kPower),
    Real2(u"POWER", FC_NUMBER, kPowerOfReals),
    Function2(u"POWER", FC_NUMBER, r, i, r, kPower),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, kPower),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(%1,CAST(%2 AS BIGINT))"),
    Function1(u"SIGN", FC_NUMBER, r, i,
        u"CASE WHEN %1 IS NULL THEN NULL WHEN %1 = 0 THEN 0 WHEN %1 > 0 THEN 1 WHEN %1 < 0 THEN -1 ELSE NULL END"),
    Real1(
        u"SQRT", FC_NUMBER, u"(CASE WHEN %1 < 0 THEN CAST(CASE WHEN TRUE THEN NULL END AS DOUBLE) ELSE SQRT(%1) END)"),
    Real1(u"TAN", FC_NUMBER, u"(SIN(%1)/COS(%1))"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
    Real2(u"HEXBINX", FC_NUMBER, kHexbinX),
    Real2(u"HEXBINY", FC_NUMBER, kHexbinYAsDecimal),

    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", kZeroUnlessNull).WithFlag(false),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", u"NULL").WithFlag(false),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VAR_SAMP(%1)", u"NULL").WithFlag(false),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VAR_POP(%1)", kZeroUnlessNull).WithFlag(false),
    Agg2(u"COVAR", FC_AGGREGATE, r, r, r, u"COVAR_SAMP(%1, %2)", u"NULL").WithFlag(false),
    Agg2(u"COVARP", FC_AGGREGATE, r, r, r, u"COVAR_POP(%1, %2)",
        u"(CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE 0.0 END)")
        .WithFlag(false),
    Agg2(u"CORR", FC_AGGREGATE, r, r, r, u"CORR(%1, %2)", u"NULL").WithFlag(false),

    Function3(u"IIF", FC_LOGICAL, b, r, r, r,
        u"(CASE WHEN %1 IS NULL THEN NULL WHEN %1 THEN CAST(%2 AS DOUBLE) ELSE CAST(%3 AS DOUBLE) END)"),
    Function1(u"ISNULL", FC_LOGICAL, r, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, s, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, t, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, b, b).FromIsNull(),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, u"COALESCE(CAST(%1 AS BIGINT), CAST(%2 AS BIGINT))"),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, u"COALESCE(CAST(%1 AS DOUBLE), CAST(%2 AS DOUBLE))"),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, u"COALESCE(CAST(%1 AS VARCHAR), CAST(%2 AS VARCHAR))"),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kTimestamps),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kTimestamps),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, i, i, u"COALESCE(CAST(%1 AS BIGINT), CAST(0 AS BIGINT))"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, u"COALESCE(CAST(%1 AS DOUBLE), 0.0)"),

    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s),
    Object(&HiveFamilyRows::MakeSplitPart).WithFlag(false),
    Function2(OPFN_PLUS, FC_OPERATOR, s, s, s, u"CONCAT(%1,%2)"),
    // The code of the first character: CODEPOINT takes a text of one character; an empty text has
    // no code (NULL).
    Function1(u"ASCII", FC_STRING, s, i, u"CODEPOINT(CAST(NULLIF(SUBSTR(%1, 1, 1), '') AS VARCHAR(1)))"),
    Function1(u"CHAR", FC_STRING, i, s, u"CHR(%1)"),
    Function2(u"LEFT_INTERNAL", FC_INTERNAL, s, i, s, u"SUBSTR(%1,1,CAST(%2 AS BIGINT))"),
    Function3(u"MID_INTERNAL", FC_INTERNAL, s, i, i, s, u"SUBSTR(%1,CAST(%2 AS BIGINT),CAST(%3 AS BIGINT))"),
    Function2(u"RIGHT", FC_STRING, s, i, s,
        u"(CASE WHEN %2 >= 0 THEN IF(LENGTH(%1) < %2 + 1, %1, SUBSTR(%1, CAST(LENGTH(%1) - CAST(%2 AS BIGINT) + 1 AS "
        u"BIGINT))) ELSE CAST(CASE WHEN TRUE THEN NULL END AS VARCHAR) END)"),
    Function2(u"RIGHT", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 0 THEN IF(LENGTH(%1) < %2 + 1, %1, SUBSTR(%1, CAST(LENGTH(%1) - CAST(CASE WHEN %2 >=0 THEN "
        u"FLOOR(%2) ELSE CEIL(%2) END AS BIGINT) + 1 AS BIGINT))) ELSE CAST(CASE WHEN TRUE THEN NULL END AS VARCHAR) "
        u"END)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"STRPOS( %1, %2 )\n"),
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"CASE\nWHEN %3 < 1 THEN STRPOS( %1, %2 )\nWHEN STRPOS( SUBSTR(%1, %3), %2 ) = 0 THEN 0\nELSE STRPOS( "
        u"SUBSTR(%1, %3), %2 ) + %3 - 1\nEND\n"),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"CASE\nWHEN %3 < 1 THEN STRPOS( %1, %2 )\nWHEN STRPOS( SUBSTR(%1, CAST(CASE WHEN %3 >=0 THEN FLOOR(%3) ELSE "
        u"CEIL(%3) END AS BIGINT)), %2 ) = 0 THEN 0\nELSE STRPOS( SUBSTR(%1, CAST(CASE WHEN %3 >=0 THEN FLOOR(%3) "
        u"ELSE CEIL(%3) END AS BIGINT)), %2 ) + CAST(CASE WHEN %3 >=0 THEN FLOOR(%3) ELSE CEIL(%3) END AS BIGINT) - "
        u"1\nEND\n"),
    // Presto matches the second text as a pattern.
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"REGEXP_LIKE(%1, CONCAT('.*', %2, '.*'))"),
    Object(&MakeReplace),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function2(u"REGEXP_MATCH", FC_STRING, s, s, b, u"REGEXP_LIKE(%1, %2)"),

    Function1(u"YEAR", FC_DATE, d, i),
    Function1(u"YEAR", FC_DATE, t, i),
    Function1(u"MONTH", FC_DATE, d, i),
    Function1(u"MONTH", FC_DATE, t, i),
    Function1(u"DAY", FC_DATE, d, i),
    Function1(u"DAY", FC_DATE, t, i),

    Function2(OPFN_PLUS, FC_OPERATOR, t, i, t, kAddDays),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, kAddDays),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, u"FROM_UNIXTIME( TO_UNIXTIME(%1) + CAST((%2) * 86400 AS BIGINT))"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, r, t,
        u"FROM_UNIXTIME(CAST( TO_UNIXTIME(%1) + CAST((%2) * 86400 AS BIGINT) AS BIGINT))"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, i, t, kSubtractDays),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, kSubtractDays),
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t, u"FROM_UNIXTIME( TO_UNIXTIME(%1) - CAST((%2) * 86400 AS BIGINT))"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, r, t,
        u"FROM_UNIXTIME(CAST( TO_UNIXTIME(%1) - CAST((%2) * 86400 AS BIGINT) AS BIGINT))"),
    Function1(u"ISDATE", FC_DATE | FC_LOGICAL, s, b, u"(TRY_CAST(%1 AS TIMESTAMP) IS NOT NULL)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, d, i, u"DATE_DIFF('DAY', %2, %1)"),

    DatepartFormula(DATETRUNC, DP_YEAR, u"DATE_TRUNC('year', %2)"),
    DatepartFormula(DATETRUNC, DP_QUARTER, u"DATE_TRUNC('quarter', %2)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"DATE_TRUNC('month', %2)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"DATE_TRUNC('day', %2)"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"DATE_TRUNC('hour', %2)"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"DATE_TRUNC('minute', %2)"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"DATE_TRUNC('second', %2)"),

    // Replaced by the later TODAY row.
    Function0(u"TODAY", FC_DATE, d, u"TRUNC(NOW(),'DD')"),

    Function2(OPFN_MINUS, FC_OPERATOR, d, t, r, kDayDifference),
    Function2(OPFN_MINUS, FC_OPERATOR, t, d, r, kDayDifference),

    Function1(u"STR", FC_TYPE_CONVERSION, b, s).FromOperation(&HiveFamilyRows::BooleanToText),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i).FromOperation(&HiveFamilyRows::BooleanToInteger),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, b, r).FromOperation(&HiveFamilyRows::BooleanToReal),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i).FromTypeConversion(),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r).FromTypeConversion(),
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
        u"FLOOR((7 + DATE_DIFF('DAY', CAST(CONCAT(CAST(YEAR(%2) AS VARCHAR), '-01-01') AS DATE), CAST(%2 AS DATE)) "
        u"+ mod((mod(date_diff('DAY', CAST('1995-01-01' AS DATE), CAST(CONCAT(CAST(YEAR(%2) AS VARCHAR), '-01-01') "
        u"AS DATE)), 7) + 7), 7)) / 7)"),
    DatepartFormula(DATEPART, DP_DAY, u"DAY(%2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"HOUR(%2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"MINUTE(%2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"SECOND(%2)"),
    DatepartFormula(DATENAME, DP_YEAR, u"CAST(YEAR(%2) AS VARCHAR)"),
    // "%M" is Presto's name of the month, not a placeholder.
    DatepartFormula(DATENAME, DP_MONTH, u"DATE_FORMAT(%2, '%M')"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + DATE_DIFF('DAY',CAST(CONCAT(CAST(YEAR(%2) AS VARCHAR), '-01-01') AS DATE), CAST(%2 AS "
        u"DATE)) + mod((mod(date_diff('DAY', CAST('1995-01-01' AS DATE), CAST(CONCAT(CAST(YEAR(%2) AS VARCHAR), "
        u"'-01-01') AS DATE)), 7) + 7), 7)) / 7) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_DAY, u"CAST(DAY(%2) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_HOUR, u"CAST(HOUR(%2) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_MINUTE, u"CAST(MINUTE(%2) AS VARCHAR)"),
    DatepartFormula(DATENAME, DP_SECOND, u"CAST(SECOND(%2) AS VARCHAR)"),

    Function1(u"DATEPART_YEAR_INTERNAL", FC_INTERNAL, d, i, u"YEAR(%1)"),
    Function1(u"DATEPART_MONTH_INTERNAL", FC_INTERNAL, d, i, u"MONTH(%1)"),
    Function1(u"DATEPART_WEEK_INTERNAL", FC_INTERNAL, d, i, u"WEEKOFYEAR(%1)"),
    Function1(u"DATEPART_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, i, u"DAY(%1)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"COALESCE(HOUR(%1), 0)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"COALESCE(MINUTE(%1), 0)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"COALESCE(SECOND(%1), 0)"),

    DatepartFormula(DATEADD, DP_SECOND, u"DATE_ADD('SECOND', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEADD, DP_MINUTE, u"DATE_ADD('MINUTE', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEADD, DP_HOUR, u"DATE_ADD('HOUR', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEADD, DP_DAY, kAddDaysToDate),
    DatepartFormula(DATEADD, DP_WEEKDAY, kAddDaysToDate),
    DatepartFormula(DATEADD, DP_DAYOFYEAR, kAddDaysToDate),
    DatepartFormula(DATEADD, DP_WEEK, u"DATE_ADD('WEEK', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEADD, DP_MONTH, u"DATE_ADD('MONTH', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEADD, DP_QUARTER, u"DATE_ADD('QUARTER', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEADD, DP_YEAR, u"DATE_ADD('YEAR', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEDIFF, DP_SECOND, u"DATE_DIFF('SECOND', CAST( %2 AS TIMESTAMP), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEDIFF, DP_MINUTE, u"DATE_DIFF('MINUTE', CAST( %2 AS TIMESTAMP), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEDIFF, DP_HOUR, u"DATE_DIFF('HOUR', CAST( %2 AS TIMESTAMP), CAST(%3 AS TIMESTAMP))"),
    DatepartFormula(DATEDIFF, DP_DAY, kDaysApart),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, kDaysApart),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, kDaysApart),

    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i, kDaysBetween),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, t, t, i, kDaysBetween),

    Function0(u"TODAY", FC_DATE, d, u"CAST(NOW() AS DATE)"),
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
};

// Rows and table are both constant expressions, so they are ready before any code runs and no
// start-up order between files matters. A row must therefore be made of constants; whatever needs
// a dialect goes in as a function address.
constexpr Table kPrestoTable = MakeTable("Presto", kPrestoRows);

} // namespace PrestoRows

// Constants at namespace scope are private to their file, so this function is how the dialect
// reaches the table. PrestoDialect::DefineIndependentFunctions passes it on after the platform's
// own rows. The reference stays valid for the whole run.
const FunctionTable::Table &PrestoFunctionTable()
{
    return PrestoRows::kPrestoTable;
}
