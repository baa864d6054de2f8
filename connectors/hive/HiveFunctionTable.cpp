// The Hive dialects' function tables: one row per registration call, in order. Every row's flag
// is true.
#include "connectors/hive/HiveFunctionTable.h"

#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveFamilyTexts.h"
#include "connectors/hive/HiveFunctions.h"

// A namespace of its own: the tables' letters stay out of the other files of a batch.
namespace HiveRows {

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
using HiveFamilyTexts::kHexbinX;
using HiveFamilyTexts::kPowerOfReals;

// SPLIT is an object row because a plain formula can't change its arguments on the way: the token
// number has to shift and the delimiter has to be escaped. The settings below fit Hive's SPLIT,
// which cuts a text by a regular expression into an array indexed from 0.
// HiveFamilyRows::MakeSplitPart sets none of them, since SPLIT_PART takes a plain delimiter and
// counts from 1.
Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    auto split = std::make_shared<NativeSplitFunction>(dialect, TString(u"SPLIT(%1,%2)[%3]"), TString());
    // Token 1 has to become index [0]; without the shift each request would return the token after
    // the one asked for.
    split->SetSubtractOneFromTokenNum(true);
    // Hive yields NULL, not an error, for an index past the end of an array, so a token number
    // beyond the last token comes back from the server as NULL.
    split->SetConvertNullToEmptyString(true);
    // The delimiter is read as a Java regular expression, where an unescaped '.' matches every
    // character and '|' separates alternatives. HiveReplaceFunction::Format uses the same escape
    // for its literal search text, so a change to it affects both functions.
    split->SetEscapeDelimiterFn(&HiveDialect::EscapeSplitDelimiter);
    return split;
}

// Leaves the second constructor argument at its default, so both "$" and "\" are escaped in a
// literal replacement, as Hive's Java-based REGEXP_REPLACE needs. The function keeps a reference
// to the dialect, which must therefore outlive it.
Expression::FunctionRef MakeReplace(const BaseDialect &dialect)
{
    return std::make_shared<HiveReplaceFunction>(dialect);
}

// The name and the flag must agree: the name is what the operator is registered under, while the
// flag alone decides whether Format writes "(x = 1 OR x = 2)" or its negation. The dialect goes
// unused, as the text is built from the arguments only.
Expression::FunctionRef MakeInSet(const BaseDialect &)
{
    return std::make_shared<HiveInSetOperator>(TString(Expression::SYSFN_IN_SET), true);
}

// The counterpart of MakeInSet: false makes Format wrap the same OR chain in "(NOT (...))".
Expression::FunctionRef MakeNotInSet(const BaseDialect &)
{
    return std::make_shared<HiveInSetOperator>(TString(Expression::SYSFN_NOT_IN_SET), false);
}

// The centre of the hexagonal bin that holds the point (%1, %2), its y rounded to 3 decimals.
constexpr const char16_t *kHexbinY =
    u"ROUND(((CASE WHEN (ABS((%2) - (CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0)))) + SQRT(3.0) * "
    u"((ABS((%1) - (CAST( ( (%1) / 3.0 ) AS DECIMAL(18, 0) ) * 3.0))) - 1.0) > 0.0 THEN SQRT(3.0) / 2.0 ELSE 0.0 "
    u"END) - (CASE WHEN ((%2) - (CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0)) < 0.0) AND ((CASE "
    u"WHEN (ABS((%2) - (CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0)))) + SQRT(3.0) * ((ABS((%1) - "
    u"(CAST( ( (%1) / 3.0 ) AS DECIMAL(18, 0) ) * 3.0))) - 1.0) > 0.0 THEN SQRT(3.0) / 2.0 ELSE 0.0 END) > 0.0) "
    u"THEN SQRT(3.0) ELSE 0.0 END)) + (CAST( ( (%2) / SQRT(3.0) ) AS DECIMAL(18, 0) ) * SQRT(3.0)),3)";

// The last %2 characters of %1. For 'hello' and 3, 5 < 4 fails and the start is 5 - 3 + 1 = 3,
// giving 'llo'; for 0 the start is 6, past the end, giving an empty text. The length test must
// come first: for 'abc' and 5 the start would be -1, which Hive counts from the end, returning 'c'
// instead of the whole text. A negative or NULL count fails the outer test and gives NULL. The
// cast is there because SUBSTRING takes an integer position and one RIGHT row has a real count.
constexpr const char16_t *kRight = u"(CASE WHEN %2 >= 0 THEN IF(LENGTH(%1) < %2 + 1, %1, SUBSTRING(%1, LENGTH(%1) - "
                                   u"CAST(%2 AS INT) + 1)) ELSE NULL END)";
// The days from %2 to %1, positive when %1 is the later, with the time of day as a fraction:
// midnight to noon of the next day is 129600 seconds, or 1.5. UNIX_TIMESTAMP counts whole seconds,
// so smaller parts are lost. The four subtraction rows of two dates or datetimes share it,
// whatever the mix of operands.
constexpr const char16_t *kDayDifference = u"(UNIX_TIMESTAMP(%1) - UNIX_TIMESTAMP(%2)) / 86400.0";
// The single-row value of the sample aggregates and of CORR. A sample variance divides by n - 1,
// which is 0 for one row, and a correlation of one pair is undefined, so the answer is NULL
// whatever the argument. The cast gives that NULL the type of the aggregate's result.
constexpr const char16_t *kNullOfReal = u"CAST(NULL AS DOUBLE)";
// The single-row value of STDEVP and VARP: one value doesn't deviate from its own mean, so the
// result is 0.0, but a NULL is skipped by the aggregate and must stay NULL. COVARP has a text of
// its own because either of its two arguments may be NULL.
constexpr const char16_t *kZeroOfReal = u"(CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE) ELSE 0.0 END)";
// The date that DATEADD's formulas of days and weeks hand to the addition row.
constexpr const char16_t *kAsTimestamp = u"CAST(%3 AS TIMESTAMP)";

// Object rows hold the address of a factory, because a compile-time table can't hold an object
// that needs a dialect. In the date part formulas the operands start at %2, so a custom start of
// week is %3 in DATEPART and DATENAME but %4 in DATEDIFF, after both dates. LN and LOG turn zero,
// negative and NULL input into NULL, while LN_INTERNAL and LOG_INTERNAL write the bare call and
// leave the domain to whoever uses them. POWER drops its guard where the exponent is an integer,
// since a negative base then still has a real result.
constexpr Row kHiveRows[] = {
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
    Real0(u"PI", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Function2(u"ROUND", FC_NUMBER, r, i, r),
    Function2(u"XPATH_SHORT", FC_NUMBER, s, s, i),
    Function2(u"XPATH_INT", FC_NUMBER, s, s, i),
    Function2(u"XPATH_LONG", FC_NUMBER, s, s, i),
    Function2(u"XPATH_FLOAT", FC_NUMBER, s, s, r),
    Function2(u"XPATH_DOUBLE", FC_NUMBER, s, s, r),
    Function1(u"ASCII", FC_STRING, s, i),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s),
    Object(&MakeSplit),
    Function2(u"PARSE_URL", FC_STRING, s, s, s),
    Function2(u"GET_JSON_OBJECT", FC_STRING, s, s, s),
    Function2(u"XPATH_STRING", FC_STRING, s, s, s),
    Function3(u"REGEXP_REPLACE", FC_STRING, s, s, s, s),
    Function2(u"XPATH_BOOLEAN", FC_LOGICAL, s, s, b),
    Function1(u"YEAR", FC_DATE, d, i),
    Function1(u"YEAR", FC_DATE, t, i),
    Function1(u"MONTH", FC_DATE, d, i),
    Function1(u"MONTH", FC_DATE, t, i),
    Function1(u"DAY", FC_DATE, d, i),
    Function1(u"DAY", FC_DATE, t, i),

    Real1(u"COT", FC_NUMBER, u"IF(%1 != 0, COS(%1)/SIN(%1), NULL)"),
    Real1(u"FLOOR_INTERNAL", FC_INTERNAL, u"FLOOR(%1)"),
    Real1(u"LN", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LN(%1) ELSE CAST(NULL AS DOUBLE) END)"),
    Real1(u"LN_INTERNAL", FC_INTERNAL, u"LN(%1)"),
    Real1(u"LOG", FC_NUMBER, u"(CASE WHEN %1 > 0 THEN LOG10(%1) ELSE CAST(NULL AS DOUBLE) END)"),
    Real1(u"LOG_INTERNAL", FC_INTERNAL, u"LOG10(%1)"),
    // The divisor subtracted in parentheses: a negative one written after '-' would open a comment.
    Function2(OPFN_MODULO, FC_OPERATOR, i, i, i, u"IF(%2<0, PMOD(%1,%2)-(%2), PMOD(%1, %2))"),
    Function2(OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE %1 - ( FLOOR ( SIGN(%1) * (%1/%2) ) * %2 * SIGN(%1) ) END)"),
    Function2(OPFN_POWER, FC_OPERATOR, r, r, r, kPowerOfReals),
    Function2(OPFN_POWER, FC_OPERATOR, r, i, r, u"POW(%1,%2)"),
    Real2(u"POWER", FC_NUMBER, kPowerOfReals),
    Function2(u"POWER", FC_NUMBER, r, i, r, u"POW(%1,%2)"),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, u"POW(%1,%2)"),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(%1,CAST(%2 AS BIGINT))"),
    Real1(u"SQRT", FC_NUMBER, u"(CASE WHEN %1 < 0 THEN CAST(NULL AS DOUBLE) ELSE SQRT(%1) END)"),
    Real1(u"TAN", FC_NUMBER, u"(SIN(%1)/COS(%1))"),
    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
    Real2(u"HEXBINX", FC_NUMBER, kHexbinX),
    Real2(u"HEXBINY", FC_NUMBER, kHexbinY),
    Function3(u"IIF", FC_LOGICAL, b, r, r, r,
        u"(CASE WHEN %1 THEN CAST(%2 AS DOUBLE) WHEN NOT %1 THEN CAST(%3 AS DOUBLE) ELSE NULL END)"),
    Function1(u"ISNULL", FC_LOGICAL, r, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, s, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, t, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, b, b).FromIsNull(),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, u"COALESCE(CAST(%1 AS BIGINT), CAST(%2 AS BIGINT))"),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, u"COALESCE(CAST(%1 AS DOUBLE), CAST(%2 AS DOUBLE))"),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, u"COALESCE(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, u"COALESCE(%1, %2)"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, i, i, u"COALESCE(CAST(%1 AS BIGINT), CAST(0 AS BIGINT))"),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, u"COALESCE(CAST(%1 AS DOUBLE), 0.0)"),
    Function2(OPFN_PLUS, FC_OPERATOR, s, s, s, u"CONCAT(%1,%2)"),
    Function2(u"LEFT_INTERNAL", FC_INTERNAL, s, i, s, u"SUBSTRING(%1,1,CAST(%2 AS INT))"),
    Function3(u"MID_INTERNAL", FC_INTERNAL, s, i, i, s, u"SUBSTRING(%1,CAST(%2 AS INT),CAST(%3 AS INT))"),
    Function2(u"RIGHT", FC_STRING, s, i, s, kRight),
    Function2(u"RIGHT", FC_STRING, s, r, s, kRight),
    Function2(u"FIND", FC_STRING, s, s, i, u"INSTR( %1, %2 )"),
    // Hive matches the second text as a pattern.
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"%1 RLIKE CONCAT('.*', %2, '.*')"),
    Object(&MakeReplace),
    Function1(
        u"SPACE", FC_STRING, i, s, u"(CASE WHEN %1 >= 0 THEN SPACE(CAST(%1 AS INT)) ELSE CAST(NULL AS STRING) END)"),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, u"CAST(DATE_ADD(%1, CAST(%2 AS INT)) AS DATE)"),
    Function2(
        OPFN_PLUS, FC_OPERATOR, t, i, t, u"CAST(CONCAT(DATE_ADD(%1, CAST(%2 AS INT)), SUBSTR(%1, 11)) AS TIMESTAMP)"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, r, t,
        u"CAST(FROM_UNIXTIME(CAST(CAST(CAST(%1 AS TIMESTAMP) AS BIGINT) + (%2 * 86400) AS BIGINT)) AS TIMESTAMP)"),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t,
        u"CAST(FROM_UNIXTIME(CAST(CAST(%1 AS BIGINT) + (%2 * 86400) AS BIGINT)) AS TIMESTAMP)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, u"CAST(DATE_ADD(%1, CAST(-(%2) AS INT)) AS DATE)"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, i, t, u"CAST(FROM_UNIXTIME(CAST(%1 AS BIGINT) - (%2) * 86400) AS TIMESTAMP)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, r, t,
        u"CAST(FROM_UNIXTIME(CAST(CAST(%1 AS TIMESTAMP) AS BIGINT) - CAST((%2) * 86400 AS INT)) AS TIMESTAMP)"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t,
        u"CAST(FROM_UNIXTIME(CAST(%1 AS BIGINT) - CAST((%2) * 86400 AS INT)) AS TIMESTAMP)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, t, r, kDayDifference),
    Function2(OPFN_MINUS, FC_OPERATOR, t, d, r, kDayDifference),
    Function2(OPFN_MINUS, FC_OPERATOR, t, t, r, kDayDifference),
    Function2(OPFN_MINUS, FC_OPERATOR, d, d, r, kDayDifference),
    Function1(u"INT", FC_TYPE_CONVERSION, d, i).FromTypeConversion(),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i).FromTypeConversion(),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, d, r).FromTypeConversion(),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r).FromTypeConversion(),
    Function1(u"DATE", FC_TYPE_CONVERSION, i, d).FromTypeConversion(),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d).FromTypeConversion(),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t).FromTypeConversion(),
    Function1(u"DATEPART_YEAR_INTERNAL", FC_INTERNAL, d, i, u"YEAR(%1)"),
    Function1(u"DATEPART_MONTH_INTERNAL", FC_INTERNAL, d, i, u"MONTH(%1)"),
    Function1(u"DATEPART_WEEK_INTERNAL", FC_INTERNAL, d, i, u"WEEKOFYEAR(%1)"),
    Function1(u"DATEPART_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, i, u"DAY(%1)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"COALESCE(CAST(SUBSTR(%1,12,2) AS INT), 0)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"COALESCE(MINUTE(%1), 0)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"COALESCE(SECOND(%1), 0)"),
    Function0(u"TODAY", FC_DATE, d, u"CAST(FROM_UNIXTIME(UNIX_TIMESTAMP(), 'yyyy-MM-dd 00:00:00') AS TIMESTAMP)"),
    Function0(u"NOW", FC_DATE, t, u"CAST(FROM_UNIXTIME(UNIX_TIMESTAMP()) AS TIMESTAMP)"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i, u"DATEDIFF(%2, %1)"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, t, t, i, u"DATEDIFF(%2, %1)"),
    Function1(u"ISDATE", FC_DATE | FC_LOGICAL, s, b, u"(CAST(%1 AS TIMESTAMP) IS NOT NULL)"),
    Function2(u"REGEXP_EXTRACT", FC_STRING, s, s, s, u"REGEXP_EXTRACT(%1,%2,1)"),
    Object(&HiveFamilyRows::MakeRegexpExtractNth),
    Function2(u"PARSE_URL_QUERY", FC_STRING, s, s, s, u"PARSE_URL(%1,'QUERY',%2)"),

    Agg(u"STDEV", FC_AGGREGATE, r, r, u"(CASE WHEN COUNT(%1) > 1 THEN STDDEV_SAMP(%1) ELSE NULL END)", kNullOfReal),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDDEV_POP(%1)", kZeroOfReal),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"(CASE WHEN COUNT(%1) > 1 THEN VAR_SAMP(%1) ELSE NULL END)", kNullOfReal),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VAR_POP(%1)", kZeroOfReal),
    Agg(u"MEDIAN", FC_AGGREGATE, r, r, u"percentile_approx(%1, 0.5)", u"%1"),
    Agg2(u"PERCENTILE", FC_AGGREGATE, r, f, r, u"PERCENTILE_APPROX(%1, %2)", u"%1"),
    Agg2(u"PERCENTILE", FC_AGGREGATE, i, f, r, u"PERCENTILE(%1, %2)", u"%1"),
    Agg2(u"COVAR", FC_AGGREGATE, r, r, r, u"COVAR_SAMP(%1, %2)", kNullOfReal),
    Agg2(u"COVARP", FC_AGGREGATE, r, r, r, u"COVAR_POP(%1, %2)",
        u"(CASE WHEN %1 IS NULL THEN CAST(NULL AS DOUBLE) WHEN %2 IS NULL THEN CAST(NULL AS DOUBLE) ELSE 0.0 END)"),
    Agg2(u"CORR", FC_AGGREGATE, r, r, r, u"CORR(%1, %2)", kNullOfReal),

    DatepartFormula(DATEPART, DP_YEAR, u"YEAR(%2)"),
    DatepartFormula(DATEPART, DP_MONTH, u"MONTH(%2)"),
    DatepartFormula(DATEPART, DP_WEEK,
        u"FLOOR((7 + DATEDIFF(%2, CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00'))   "
        u"+pmod(datediff(CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00'), '1995-01-01'), 7) )/7)"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK,
        u"FLOOR((7 + DATEDIFF(%2, CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00'))  +pmod(8 + "
        u"pmod(datediff(CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00'), '1995-01-01'), 7) - %3, 7) ) / 7)"),
    DatepartFormula(DATEPART, DP_DAY, u"DAY(%2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"CAST(SUBSTR(%2,12,2) AS INT)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"MINUTE(%2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"SECOND(%2)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"(1 + PMOD(DATEDIFF(TO_DATE(%2), '1995-01-01 00:00:00'), 7))"),
    DatepartFormula(DATENAME, DP_YEAR, u"CAST(YEAR(%2) AS STRING)"),
    DatepartFormula(DATENAME, DP_MONTH, u"CAST(MONTH(%2) AS STRING)"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + DATEDIFF(%2, CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00')) + "
        u"pmod(datediff(CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00'), '1995-01-01'), 7) )/7) AS STRING)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CAST(FLOOR((7 + DATEDIFF(%2, CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00')) + pmod(8 + "
        u"pmod(datediff(CONCAT(CAST(YEAR(%2) AS STRING), '-01-01 00:00:00'), '1995-01-01'), 7) - %3 , 7) ) / 7) AS "
        u"STRING)"),
    DatepartFormula(DATENAME, DP_DAY, u"CAST(DAY(%2) AS STRING)"),
    DatepartFormula(DATENAME, DP_HOUR, u"COALESCE(SUBSTR(%2,12,2), '')"),
    DatepartFormula(DATENAME, DP_MINUTE, u"COALESCE(CAST(MINUTE(%2) AS STRING), '')"),
    DatepartFormula(DATENAME, DP_SECOND, u"COALESCE(CAST(SECOND(%2) AS STRING), '')"),
    // After the addition rows: these are written with the (datetime, integer) one.
    DatepartFormula(DATEADD, DP_DAY, nullptr).FromHelper2(OPFN_PLUS, t, i, kAsTimestamp, u"%2"),
    DatepartFormula(DATEADD, DP_WEEKDAY, nullptr).FromHelper2(OPFN_PLUS, t, i, kAsTimestamp, u"%2"),
    DatepartFormula(DATEADD, DP_DAYOFYEAR, nullptr).FromHelper2(OPFN_PLUS, t, i, kAsTimestamp, u"%2"),
    DatepartFormula(DATEADD, DP_WEEK, nullptr).FromHelper2(OPFN_PLUS, t, i, kAsTimestamp, u"7 * %2"),
    DatepartFormula(DATEADD, DP_HOUR, u"CAST(FROM_UNIXTIME(UNIX_TIMESTAMP(%3) + %2*3600) AS TIMESTAMP)"),
    DatepartFormula(DATEADD, DP_MINUTE, u"CAST(FROM_UNIXTIME(UNIX_TIMESTAMP(%3) + %2*60) AS TIMESTAMP)"),
    DatepartFormula(DATEADD, DP_SECOND, u"CAST(FROM_UNIXTIME(UNIX_TIMESTAMP(%3) + %2) AS TIMESTAMP)"),
    DatepartFormula(DATEADD, DP_YEAR, u"CAST(CONCAT(YEAR(%3)+%2, SUBSTR(CAST(%3 AS TIMESTAMP), 5)) AS TIMESTAMP)"),
    DatepartFormula(DATEADD, DP_MONTH,
        u"CAST(CASE WHEN (%3 IS NOT NULL AND %2 IS NOT NULL) THEN "
        u"FROM_UNIXTIME(UNIX_TIMESTAMP(CONCAT((YEAR(%3)+FLOOR((MONTH(%3)+%2)/12)), CONCAT('-', "
        u"CONCAT(LPAD(CAST(PMOD(MONTH(%3)+%2, 12) AS STRING), 2, '0'), SUBSTR(%3, 8)))), SUBSTR('yyyy-MM-dd "
        u"HH:mm:ss',0,LENGTH(%3)))) END AS TIMESTAMP)"),
    DatepartFormula(DATEADD, DP_QUARTER,
        u"CAST(CASE WHEN (%3 IS NOT NULL AND %2 IS NOT NULL) THEN FROM_UNIXTIME(UNIX_TIMESTAMP(CONCAT((YEAR(%3)"
        u"+FLOOR((MONTH(%3)+(%2 * 3))/12)), CONCAT('-', CONCAT(LPAD(CAST(PMOD(MONTH(%3)+(%2 * 3), 12) AS STRING), 2, "
        u"'0'), SUBSTR(%3, 8)))), SUBSTR('yyyy-MM-dd HH:mm:ss',0,LENGTH(%3)))) END AS TIMESTAMP)"),
    DatepartFormula(DATEDIFF, DP_DAY, u"DATEDIFF(TO_DATE(%3), TO_DATE(%2))"),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, u"DATEDIFF(TO_DATE(%3), TO_DATE(%2))"),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, u"DATEDIFF(TO_DATE(%3), TO_DATE(%2))"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u"floor((datediff(%3,'1995-01-01') - ( pmod(datediff(%3, '1995-01-01'), 7) + 1) - "
        u"datediff(%2,'1995-01-01') + (pmod(datediff(%2, '1995-01-01'), 7) + 1))/7)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK,
        u"FLOOR((DATEDIFF(%3,'1995-01-01') -  pmod(8 + pmod(DATEDIFF(%3, '1995-01-01'), 7) - %4 , 7) - "
        u"DATEDIFF(%2,'1995-01-01') + pmod(8 + pmod(DATEDIFF(%2, '1995-01-01'), 7) - %4, 7))/7)"),
    DatepartFormula(DATETRUNC, DP_YEAR, u"CAST(CONCAT(YEAR(%2), '-01-01 00:00:00') AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"CAST(CONCAT(YEAR(%2), (CASE WHEN MONTH(%2)<4 THEN '-01'  WHEN MONTH(%2)<7 THEN '-04'  WHEN "
        u"MONTH(%2)<10 THEN '-07'  ELSE '-10' END), '-01 00:00:00') AS TIMESTAMP)"),
    DatepartFormula(
        DATETRUNC, DP_MONTH, u"CAST(FROM_UNIXTIME(UNIX_TIMESTAMP(%2), 'yyyy-MM-01 00:00:00') AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_WEEK,
        u"CAST(CONCAT(DATE_ADD(%2, CAST(-((1 + PMOD(DATEDIFF(TO_DATE(%2), '1995-01-01'), 7)) - 1) AS INT)),' "
        u"00:00:00') AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"CAST(CONCAT(TO_DATE(%2), ' 00:00:00') AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"CAST(FROM_UNIXTIME(UNIX_TIMESTAMP(%2), 'yyyy-MM-dd HH:00:00') AS TIMESTAMP)"),
    DatepartFormula(
        DATETRUNC, DP_MINUTE, u"CAST(FROM_UNIXTIME(UNIX_TIMESTAMP(%2), 'yyyy-MM-dd HH:mm:00') AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"%2"),
};

// Dates are timestamps before 0.12.
constexpr Row kHivePre0_12Rows[] = {
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, u"COALESCE(%1, %2)"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, u"CAST(CONCAT(DATE_ADD(%1, CAST(%2 AS INT)),' 00:00:00') AS TIMESTAMP)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, u"CAST(DATE_ADD(%1, CAST(-(%2) AS INT)) AS TIMESTAMP)"),
};

// IN and NOT IN have to be object rows: their text grows with the number of values, one equality
// for each, which a formula with fixed placeholders can't express. They stand apart from kHiveRows
// so that only a dialect that takes this table gets the OR chains.
constexpr Row kHivePre11Rows[] = {
    Object(&MakeInSet),
    Object(&MakeNotInSet),
};

// The start of week of the custom formulas is one of 'SU' to 'SA' here (FormatStartOfWeek).
constexpr Row kHive12Rows[] = {
    Function2(OPFN_MODULO, FC_OPERATOR, i, i, i, u"PMOD(%1, %2)"),
    Function2(OPFN_MODULO, FC_OPERATOR, r, r, r, u"PMOD(%1, %2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"HOUR(%2)"),
    DatepartFormula(DATENAME, DP_HOUR, u"CAST(HOUR(%2) AS STRING)"),
    DatepartFormula(DATEPART, DP_WEEK,
        u"FLOOR((14 + DATEDIFF(%2, TRUNC(%2,'YY')) + DATEDIFF(TRUNC(%2,'YY'),NEXT_DAY(TRUNC(%2,'YY'),'SU')))/7)"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK,
        u"FLOOR((14 + DATEDIFF(%2, TRUNC(%2,'YY')) + DATEDIFF(TRUNC(%2,'YY'),NEXT_DAY(TRUNC(%2,'YY'),%3)))/7)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"(8 + DATEDIFF(%2,NEXT_DAY(%2,'SU')))"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEKDAY, u"(8 + DATEDIFF(%2,NEXT_DAY(%2,%3)))"),
    DatepartFormula(DATENAME, DP_WEEK,
        u"FORMAT_NUMBER(FLOOR((14 + DATEDIFF(%2, TRUNC(%2,'YY')) + "
        u"DATEDIFF(TRUNC(%2,'YY'),NEXT_DAY(TRUNC(%2,'YY'),'SU')))/7),0)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"FORMAT_NUMBER(FLOOR((14 + DATEDIFF(%2, TRUNC(%2,'YY')) + "
        u"DATEDIFF(TRUNC(%2,'YY'),NEXT_DAY(TRUNC(%2,'YY'),%3)))/7),0)"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"CAST((8 + DATEDIFF(%2,NEXT_DAY(%2,'SU'))) AS STRING)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEKDAY, u"CAST((8 + DATEDIFF(%2,NEXT_DAY(%2,%3))) AS STRING)"),
    DatepartFormula(DATEADD, DP_MONTH, u"CAST(CONCAT(ADD_MONTHS(%3,%2),SUBSTR(%3,11)) AS TIMESTAMP)"),
    DatepartFormula(DATEADD, DP_QUARTER, u"CAST(CONCAT(ADD_MONTHS(%3,(%2 * 3)),SUBSTR(%3,11)) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_YEAR, u"CAST(TRUNC(%2,'YY') AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"CAST(TRUNC(%2,'MM') AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_WEEK, u"CAST(DATE_ADD(NEXT_DAY(%2,'SU'),-7) AS TIMESTAMP)"),
    DatepartFormulaForCustomSOW(DATETRUNC, DP_WEEK, u"CAST(DATE_ADD(NEXT_DAY(%2,%3),-7) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"CAST(TO_DATE(%2) AS TIMESTAMP)"),
    DatepartFormula(DATEDIFF, DP_WEEK, u"FLOOR(DATEDIFF(NEXT_DAY(%3,'SU'),NEXT_DAY(%2,'SU'))/7)"),
    DatepartFormulaForCustomSOW(DATEDIFF, DP_WEEK, u"FLOOR(DATEDIFF(NEXT_DAY(%3,%4),NEXT_DAY(%2,%4))/7)"),
};

// The week formulas count from an anchor date that is a Sunday, so pmod(datediff(...), 7) is 0 for
// Sunday up to 6 for Saturday. If January 1 is a Wednesday (3), January 4 gives (7 + 3 + 3) / 7,
// week 1, and January 5 gives 14 / 7, week 2. The custom form uses pmod(8 + 3 - %3, 7), where 1 is
// Sunday: with 2, Monday, the offset is 2 and week 2 starts on January 6. DATEDIFF by week counts
// boundaries crossed: Saturday to the next day is (1 - 1 + 7) / 7 = 1, Sunday to the following
// Saturday (6 - 7 + 1) / 7 = 0.
constexpr Table kHiveTable = MakeTable("Hive", kHiveRows);
// The addition and subtraction here take the place of the two formulas of kHiveRows that spell out
// CAST(... AS DATE), a type these servers lack. A new base formula that casts to DATE needs a
// counterpart in this table. The addition appends ' 00:00:00' because DATE_ADD returns the day
// alone and the result has to be a full timestamp.
constexpr Table kHivePre0_12Table = MakeTable("HivePre0_12", kHivePre0_12Rows);
// Holds nothing but the two set operators, so everything else such a dialect offers has to come
// from the other tables.
constexpr Table kHivePre11Table = MakeTable("HivePre11", kHivePre11Rows);
// These formulas rest on NEXT_DAY, which returns a day strictly later than its argument, 7 days on
// when the weekday already matches. DATETRUNC by week can thus subtract 7 and leave a Sunday where
// it is. The weekday is 8 minus the days to the next Sunday: 8 - 7 = 1 on Sunday, 8 - 4 = 4 on
// Wednesday, 8 - 1 = 7 on Saturday. With January 1 a Wednesday, January 4 is in week (14 + 3 - 4)
// / 7, rounded down to 1, and January 5 in 14 / 7 = 2, the same numbers as the base formulas give.
constexpr Table kHive12Table = MakeTable("Hive12", kHive12Rows);

} // namespace HiveRows

// The accessors return references to constants built at compile time, so the tables can be read at
// any point of the program's start-up and stay valid until it ends. Callers share one table and
// must not expect a copy.
const FunctionTable::Table &HiveFunctionTable()
{
    return HiveRows::kHiveTable;
}

const FunctionTable::Table &HivePre0_12FunctionTable()
{
    return HiveRows::kHivePre0_12Table;
}

const FunctionTable::Table &HivePre11FunctionTable()
{
    return HiveRows::kHivePre11Table;
}

// ADD_MONTHS replaces the base table's month arithmetic in this variant: it moves to the last day
// of a shorter month, and returns the day alone, which is why DATEADD appends the text of %3 from
// character 11, the time of day. Quarters go the same way as three months each.
const FunctionTable::Table &Hive12FunctionTable()
{
    return HiveRows::kHive12Table;
}
