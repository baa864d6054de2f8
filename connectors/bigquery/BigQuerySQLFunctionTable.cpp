// BigQuery's standard-SQL function table: one row per registration call, in order, over the
// platform's rows. Every row's flag is true but those of ISDATE, of the week of a date, of the
// split and of COUNTD. Rows of the same name and argument types as an earlier one take its place.
#include "connectors/bigquery/BigQueryFunctionTables.h"

#include "connectors/bigquery/BigQueryFunctions.h"

// A namespace of its own: the table's letters stay out of the other files of a batch.
namespace BigQuerySQLRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using namespace BigQueryTableRows;
using namespace BigQueryTableTexts;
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
using Expression::OPFN_EQUALS;
using Expression::OPFN_GEQUAL;
using Expression::OPFN_GREATER;
using Expression::OPFN_LEQUAL;
using Expression::OPFN_LESS;
using Expression::OPFN_MINUS;
using Expression::OPFN_MODULO;
using Expression::OPFN_NEQUAL;
using Expression::OPFN_PLUS;
using Expression::OPFN_POWER;
using Expression::SYSFN_NUMBIN;

// A sample deviation or variance over one row is NULL: the dialect's real NULL.
constexpr const char16_t *kRealNull = u"CAST(NULL AS FLOAT64)";

// The place of a row matters when name and argument types repeat. DATE of a string is listed
// twice, first with kDateOfText and later with CAST(%1 AS DATE), so the later text is the one in
// force. Moving either row would change the SQL. The array is constexpr, so whatever builds a row
// must be usable at compile time; rows whose SQL cannot be a fixed text carry a function's address
// instead, through FromOperation or Object. For MAX and MIN the letter given to ExtremeOf matches
// the row's argument type, and its bool is true for MAX, false for MIN.
constexpr Row kBigQuerySQLRows[] = {
    // Conversions.
    Int2(u"DIV", FC_NUMBER, u"CASE WHEN %2 = 0 THEN NULL ELSE CAST( TRUNC(( %1 / %2 )) AS INT64) END"),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, u"CAST(%1 AS INT64)"),
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"CAST(%1 AS STRING)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, b, r, u"CAST(CAST(%1 AS INT64) AS FLOAT64)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, kDateOfText),
    Function1(u"STR", FC_TYPE_CONVERSION, d, s, u"FORMAT_DATE('%F',%1)"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"FORMAT_TIMESTAMP('%F %T',%1)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"CAST(%1 AS DATE)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, d, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"%1"),
    Function1(u"DATE", FC_TYPE_CONVERSION, i, d,
        u"CAST(DATE_ADD(DATE('1900-01-01'), INTERVAL CAST(%1 AS INT64) DAY) AS TIMESTAMP)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d,
        u"CAST(DATE_ADD(DATE('1900-01-01'), INTERVAL CAST(%1 AS INT64) DAY) AS TIMESTAMP)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, u"CAST(%1 AS DATE)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, u"CAST(%1 AS TIMESTAMP)"),
    Function1(u"STR", FC_TYPE_CONVERSION, i, s, u"CAST(%1 AS STRING)"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"CAST(%1 AS STRING)"),
    Function1(
        u"FLOAT", FC_TYPE_CONVERSION, t, r, u"((-1 * UNIX_SECONDS('1900-01-01 00:00:00')) + UNIX_SECONDS(%1)) / 86400"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i,
        u"CAST(((-1 * UNIX_SECONDS('1900-01-01 00:00:00')) + UNIX_SECONDS(%1)) / 86400 AS INT64)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, d, r,
        u"((-1 * UNIX_SECONDS('1900-01-01 00:00:00')) + UNIX_SECONDS(CAST(%1 AS TIMESTAMP))) / 86400"),
    Function1(u"INT", FC_TYPE_CONVERSION, d, i,
        u"CAST(((-1 * UNIX_SECONDS('1900-01-01 00:00:00')) + UNIX_SECONDS(CAST(%1 AS TIMESTAMP))) / 86400 AS INT64)"),
    // Two-value MAX and MIN, IIF.
    Real2(u"MAX", FC_NUMBER).FromOperation(&ExtremeOf<r, true>),
    Int2(u"MAX", FC_NUMBER).FromOperation(&ExtremeOf<i, true>),
    Function2(u"MAX", FC_NUMBER, s, s, s).FromOperation(&ExtremeOf<s, true>),
    Function2(u"MAX", FC_NUMBER, t, t, t).FromOperation(&ExtremeOf<t, true>),
    Function2(u"MAX", FC_NUMBER, d, d, d).FromOperation(&ExtremeOf<d, true>),
    Real2(u"MIN", FC_NUMBER).FromOperation(&ExtremeOf<r, false>),
    Int2(u"MIN", FC_NUMBER).FromOperation(&ExtremeOf<i, false>),
    Function2(u"MIN", FC_NUMBER, s, s, s).FromOperation(&ExtremeOf<s, false>),
    Function2(u"MIN", FC_NUMBER, t, t, t).FromOperation(&ExtremeOf<t, false>),
    Function2(u"MIN", FC_NUMBER, d, d, d).FromOperation(&ExtremeOf<d, false>),
    Function3(
        u"IIF", FC_LOGICAL, b, d, d, d, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE CAST(NULL AS DATE) END)"),
    Function3(
        u"IIF", FC_LOGICAL, b, t, t, t, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE CAST(NULL AS TIMESTAMP) END)"),
    Function4(u"IIF", FC_LOGICAL, b, d, d, d, d, kIif4),
    Function3(u"IIF", FC_LOGICAL, b, r, r, r,
        u"(CASE WHEN %1 THEN CAST(%2 AS FLOAT64) WHEN NOT %1 THEN CAST(%3 AS FLOAT64) ELSE NULL END)"),
    Function4(u"IIF", FC_LOGICAL, b, r, r, r, r,
        u"(CASE WHEN %1 THEN CAST(%2 AS FLOAT64) WHEN NOT %1 THEN CAST(%3 AS FLOAT64) ELSE CAST(%4 AS FLOAT64) END)"),
    // Numbers.
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Real1(u"FLOOR_INTERNAL", FC_INTERNAL, u"FLOOR(%1)"),
    Function2(SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"CAST(FLOOR(%1 / %2) AS INT64)"),
    Real1(u"CEILING", FC_NUMBER, u"CEIL(%1)"),
    Function2(OPFN_MODULO, FC_OPERATOR, i, i, i, u"MOD(%1,%2)"),
    Real2(OPFN_MODULO, FC_OPERATOR,
        u"CASE WHEN (%2 != 0) AND (%1 != 0) THEN ( %1 - ( FLOOR( (%1/ABS(%1)) * (%1/%2) ) * %2 * (%1/ABS(%1)) )   )WHEN (%1 = 0) AND (%2 != 0) THEN CAST(0 AS FLOAT64) ELSE NULL END"),
    Function2(u"POWER", FC_NUMBER, i, i, r, kPow),
    Function2(u"POWER", FC_NUMBER, r, i, r, kPow),
    Real2(OPFN_POWER, FC_OPERATOR, u" CASE WHEN %1 < 0 AND CAST(%2 AS INT64) != %2 THEN NULL ELSE POW(%1,%2) END "),
    Real2(u"POWER", FC_NUMBER, u" CASE WHEN %1 < 0 AND CAST(%2 AS INT64) != %2 THEN NULL ELSE POW(%1,%2) END "),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, i, i, r, kPow),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, kPow),
    Real2(u"POWER_INTERNAL", FC_INTERNAL,
        u" CASE WHEN %1 < 0 AND CAST(%2 AS INT64) != %2 THEN NULL ELSE POW(%1,%2) END "),
    Real0(u"PI", FC_NUMBER),
    Real1(u"RADIANS", FC_NUMBER),
    Real1(u"ROUND", FC_NUMBER),
    Function2(u"ROUND", FC_NUMBER, r, i, r, kRound),
    Function1(u"SIGN", FC_NUMBER, r, i,
        u"CASE WHEN %1 IS NULL THEN NULL WHEN %1 = 0 THEN 0 ELSE CAST(%1/ABS(%1) AS INT64) END "),
    Real1(u"SQRT", FC_NUMBER).FromOperation(&SquareRoot),
    Real1(u"LN", FC_NUMBER).FromOperation(&NaturalLogarithm),
    Real1(u"LN_INTERNAL", FC_INTERNAL, u"LN(%1)"),
    Real1(u"LOG", FC_NUMBER).FromOperation(&Logarithm10),
    Real1(u"LOG_INTERNAL", FC_INTERNAL, u"LOG10(%1)"),
    // NULL tests.
    Function1(u"ISNULL", FC_LOGICAL, r, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, s, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, t, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, b, b, kBoolIsNull),
    Function1(u"ISDATE", FC_DATE | FC_LOGICAL, s, b, kIsDate).WithFlag(false),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, kIfNull),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, kIfNull),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, i, i, kZeroIfNull),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, kZeroIfNull),
    // Strings.
    Function2(OPFN_PLUS, FC_OPERATOR, s, s, s, u"CONCAT(%1, %2)"),
    Function2(u"FIND", FC_STRING, s, s, i, u"STRPOS( %1, %2 )"),
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"CASE WHEN STRPOS( %1, %2 ) IS NULL THEN NULL WHEN %3 < 1 THEN STRPOS( %1, %2 ) WHEN STRPOS( SUBSTR(%1, %3), %2 ) = 0 THEN CAST(0 AS INT64) ELSE STRPOS( SUBSTR(%1, %3), %2 ) + %3 - 1 END "),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"CASE WHEN STRPOS( %1, %2 ) IS NULL THEN NULL WHEN %3 < 1 THEN STRPOS( %1, %2 ) WHEN STRPOS( SUBSTR(%1, CAST(TRUNC(%3) AS INT64)), %2 ) = 0 THEN CAST(0 AS INT64) ELSE STRPOS( SUBSTR(%1, CAST(TRUNC(%3) AS INT64)), %2 ) + CAST(TRUNC(%3) AS INT64) - 1 END "),
    Function2(u"RIGHT", FC_STRING, s, i, s, u"SUBSTR(%1, -%2)"),
    Function2(u"RIGHT", FC_STRING, s, r, s, u"SUBSTR(%1, -CAST(TRUNC(%2) AS INT64))"),
    Function2(u"LEFT", FC_STRING, s, i, s, u"SUBSTR(%1, 0, %2)"),
    Function2(u"LEFT", FC_STRING, s, r, s, u"SUBSTR(%1, 0, CAST(TRUNC(%2) AS INT64))"),
    Function2(u"MID", FC_STRING, s, i, s, kMidFrom),
    Function3(u"MID", FC_STRING, s, i, i, s, kMidFromFor),
    Function2(u"MID", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 1 THEN SUBSTR(%1, CAST(TRUNC(%2) AS INT64)) WHEN %2 <  1 THEN SUBSTR(%1, 1) ELSE STRING(NULL) END)"),
    Function3(u"MID", FC_STRING, s, r, r, s,
        u"(CASE WHEN %2 >= 1 AND %3 >= 0 THEN SUBSTR(%1, CAST(TRUNC(%2) AS INT64), CAST(TRUNC(%3) AS INT64)) WHEN %2 >= 1 THEN SUBSTR(%1, CAST(TRUNC(%2) AS INT64), 0) WHEN %3 >= 0 THEN SUBSTR(%1, 1, CAST(TRUNC(%3) AS INT64)) ELSE STRING(NULL) END)"),
    Function3(u"MID_INTERNAL", FC_INTERNAL, s, i, i, s, u"SUBSTR(%1,%2,%3)"),
    Object(&MakeReplace),
    Function1(u"SPACE", FC_STRING, i, s, u"RPAD(' ',IFNULL(%1,CAST(NULL AS INT64)),' ')"),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s, kTrim),
    Object(&MakeSplit).WithFlag(false),
    // Date parts of dates and date-times.
    Function1(u"YEAR", FC_DATE, t, i, u"EXTRACT(YEAR FROM %1)"),
    Function1(u"MONTH", FC_DATE, t, i, u"EXTRACT(MONTH FROM %1)"),
    Function1(u"DAY", FC_DATE, t, i, u"EXTRACT(DAY FROM %1)"),
    Function1(u"DATEPART_DAYOFWEEK_INTERNAL", FC_INTERNAL, d, i, u"EXTRACT(DAYOFWEEK FROM %1)"),
    Function1(u"DATEPART_QUARTER_INTERNAL", FC_INTERNAL, d, i, u"EXTRACT(QUARTER FROM %1)"),
    Function1(u"DATEPART_WEEK_INTERNAL", FC_INTERNAL, d, i,
        u"CAST(FORMAT_TIMESTAMP('%U', CAST(%1 AS TIMESTAMP)) AS INT64) + 1")
        .WithFlag(false),
    Function1(u"DATEPART_DAYOFYEAR_INTERNAL", FC_INTERNAL, d, i, u"EXTRACT(DAYOFYEAR FROM %1)"),
    Function1(u"DATEPART_YEAR_INTERNAL", FC_INTERNAL, d, i, u"EXTRACT(YEAR FROM %1)"),
    Function1(u"DATEPART_MONTH_INTERNAL", FC_INTERNAL, d, i, u"EXTRACT(MONTH FROM %1)"),
    Function1(u"DATEPART_DAY_INTERNAL", FC_INTERNAL, d, i, u"EXTRACT(DAY FROM %1)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"EXTRACT(HOUR FROM %1)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"EXTRACT(MINUTE FROM %1)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"EXTRACT(SECOND FROM %1)"),
    // Today, now, date-times and dates compared and moved.
    Function0(u"TODAY", FC_DATE, d, u"CURRENT_DATE()"),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP()"),
    Function2(OPFN_EQUALS, FC_OPERATOR, t, t, b, u"(CAST(%1 AS TIMESTAMP) = CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_GREATER, FC_OPERATOR, t, t, b, u"(CAST(%1 AS TIMESTAMP) > CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_LESS, FC_OPERATOR, t, t, b, u"(CAST(%1 AS TIMESTAMP) < CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, t, t, b, u"(CAST(%1 AS TIMESTAMP) >= CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, t, t, b, u"(CAST(%1 AS TIMESTAMP) <= CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, t, t, b, u"(CAST(%1 AS TIMESTAMP) <> CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_EQUALS, FC_OPERATOR, d, d, b, u"(CAST(%1 AS TIMESTAMP) = CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_GREATER, FC_OPERATOR, d, d, b, u"(CAST(%1 AS TIMESTAMP) > CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_LESS, FC_OPERATOR, d, d, b, u"(CAST(%1 AS TIMESTAMP) < CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, d, d, b, u"(CAST(%1 AS TIMESTAMP) >= CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, d, d, b, u"(CAST(%1 AS TIMESTAMP) <= CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, d, d, b, u"(CAST(%1 AS TIMESTAMP) <> CAST(%2 AS TIMESTAMP))"),
    Function2(OPFN_PLUS, FC_OPERATOR, t, i, t,
        u"TIMESTAMP_ADD(CAST(%1 AS TIMESTAMP), INTERVAL CAST(%2 AS INT64) * 86400 SECOND)"),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, u"TIMESTAMP_ADD(%1, INTERVAL CAST(ROUND(%2 * 86400) AS INT64) SECOND)"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, i, t,
        u"TIMESTAMP_ADD(CAST(%1 AS TIMESTAMP), INTERVAL CAST(-%2 AS INT64) * 86400 SECOND)"),
    Function2(
        OPFN_MINUS, FC_OPERATOR, t, r, t, u"TIMESTAMP_ADD(%1, INTERVAL CAST(ROUND(-%2 * 86400) AS INT64) SECOND)"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, i, d, u"DATE_ADD(%1, INTERVAL CAST(%2 AS INT64) DAY)"),
    Function2(OPFN_PLUS, FC_OPERATOR, d, r, t,
        u"TIMESTAMP_ADD(CAST(%1 AS TIMESTAMP), INTERVAL CAST(ROUND(%2 * 86400) AS INT64) SECOND)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, i, d, u"DATE_ADD(%1, INTERVAL CAST(-%2 AS INT64) DAY)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, r, t,
        u"TIMESTAMP_ADD(CAST(%1 AS TIMESTAMP), INTERVAL CAST(ROUND(-%2 * 86400) AS INT64) SECOND)"),
    Function2(OPFN_MINUS, FC_OPERATOR, d, t, r,
        u"TIMESTAMP_DIFF(CAST(%1 AS TIMESTAMP),CAST(%2 AS TIMESTAMP), SECOND) / 86400"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, d, r,
        u"TIMESTAMP_DIFF(CAST(%1 AS TIMESTAMP),CAST(%2 AS TIMESTAMP), SECOND) / 86400"),
    // DATEPART, DATENAME, DATEADD, DATEDIFF and DATETRUNC.
    DatepartFormula(DATEPART, DP_YEAR, u"EXTRACT(YEAR FROM %2)"),
    DatepartFormula(DATEPART, DP_MONTH, u"EXTRACT(MONTH FROM %2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"EXTRACT(QUARTER FROM %2)"),
    DatepartFormula(DATEPART, DP_WEEK, u"CAST(FORMAT_TIMESTAMP('%U', CAST(%2 AS TIMESTAMP)) AS INT64) + 1"),
    DatepartFormula(DATEPART, DP_DAY, u"EXTRACT(DAY FROM %2)"),
    DatepartFormula(DATEPART, DP_WEEKDAY, u"EXTRACT(DAYOFWEEK FROM %2)"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"EXTRACT(DAYOFYEAR FROM %2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"EXTRACT(HOUR FROM CAST(%2 AS TIMESTAMP))"),
    DatepartFormula(DATEPART, DP_MINUTE, u"EXTRACT(MINUTE FROM CAST(%2 AS TIMESTAMP))"),
    DatepartFormula(DATEPART, DP_SECOND, u"EXTRACT(SECOND FROM CAST(%2 AS TIMESTAMP))"),
    DatepartFormula(DATENAME, DP_YEAR, u"CAST(EXTRACT(YEAR FROM %2) AS STRING)"),
    DatepartFormula(DATENAME, DP_MONTH, u"FORMAT_TIMESTAMP('%B', CAST(%2 AS TIMESTAMP))"),
    DatepartFormula(DATENAME, DP_QUARTER, u"CAST(EXTRACT(QUARTER FROM %2) AS STRING)"),
    DatepartFormula(
        DATENAME, DP_WEEK, u"CAST(CAST(FORMAT_TIMESTAMP('%U', CAST(%2 AS TIMESTAMP)) AS INT64) + 1 AS STRING)"),
    DatepartFormula(DATENAME, DP_DAY, u"CAST(EXTRACT(DAY FROM %2) AS STRING)"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"FORMAT_TIMESTAMP('%A', CAST(%2 AS TIMESTAMP))"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"CAST(EXTRACT(DAYOFYEAR FROM %2) AS STRING)"),
    DatepartFormula(DATENAME, DP_HOUR, u"CAST(EXTRACT(HOUR FROM CAST(%2 AS TIMESTAMP)) AS STRING)"),
    DatepartFormula(DATENAME, DP_MINUTE, u"CAST(EXTRACT(MINUTE FROM CAST(%2 AS TIMESTAMP)) AS STRING)"),
    DatepartFormula(DATENAME, DP_SECOND, u"CAST(EXTRACT(SECOND FROM CAST(%2 AS TIMESTAMP)) AS STRING)"),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CAST(CAST(FLOOR((6 + EXTRACT(DAYOFYEAR FROM %2) + MOD(7 + EXTRACT(DAYOFWEEK FROM DATE_ADD(CAST(%2 AS DATE), INTERVAL (1 - EXTRACT(DAYOFYEAR FROM %2)) DAY)) - %3, 7))/7) AS INT64) AS STRING)"),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK,
        u"CAST(FLOOR((6 + EXTRACT(DAYOFYEAR FROM %2) + MOD(7 + EXTRACT(DAYOFWEEK FROM DATE_ADD(CAST(%2 AS DATE), INTERVAL (1 - EXTRACT(DAYOFYEAR FROM %2)) DAY)) - %3, 7))/7) AS INT64)"),
    DatepartFormula(DATEADD, DP_YEAR,
        u"TIMESTAMP_ADD(CAST(DATE_ADD(CAST(%3 AS DATE), INTERVAL %2 YEAR) AS TIMESTAMP), INTERVAL TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP),CAST(CAST(%3 AS DATE) AS TIMESTAMP), SECOND) SECOND)"),
    DatepartFormula(DATEADD, DP_QUARTER,
        u"TIMESTAMP_ADD(CAST(DATE_ADD(CAST(%3 AS DATE), INTERVAL %2 QUARTER) AS TIMESTAMP), INTERVAL TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP),CAST(CAST(%3 AS DATE) AS TIMESTAMP), SECOND) SECOND)"),
    DatepartFormula(DATEADD, DP_MONTH,
        u"TIMESTAMP_ADD(CAST(DATE_ADD(CAST(%3 AS DATE), INTERVAL %2 MONTH) AS TIMESTAMP), INTERVAL TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP),CAST(CAST(%3 AS DATE) AS TIMESTAMP), SECOND) SECOND)"),
    DatepartFormula(DATEADD, DP_DAY,
        u"TIMESTAMP_ADD(CAST(DATE_ADD(CAST(%3 AS DATE), INTERVAL %2 DAY) AS TIMESTAMP), INTERVAL TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP),CAST(CAST(%3 AS DATE) AS TIMESTAMP), SECOND) SECOND)"),
    DatepartFormula(DATEADD, DP_WEEKDAY,
        u"TIMESTAMP_ADD(CAST(DATE_ADD(CAST(%3 AS DATE), INTERVAL %2 DAY) AS TIMESTAMP), INTERVAL TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP),CAST(CAST(%3 AS DATE) AS TIMESTAMP), SECOND) SECOND)"),
    DatepartFormula(DATEADD, DP_DAYOFYEAR,
        u"TIMESTAMP_ADD(CAST(DATE_ADD(CAST(%3 AS DATE), INTERVAL %2 DAY) AS TIMESTAMP), INTERVAL TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP),CAST(CAST(%3 AS DATE) AS TIMESTAMP), SECOND) SECOND)"),
    DatepartFormula(DATEADD, DP_WEEK,
        u"TIMESTAMP_ADD(CAST(DATE_ADD(CAST(%3 AS DATE), INTERVAL %2 WEEK) AS TIMESTAMP), INTERVAL TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP),CAST(CAST(%3 AS DATE) AS TIMESTAMP), SECOND) SECOND)"),
    DatepartFormula(DATEADD, DP_HOUR, u"TIMESTAMP_ADD(CAST(%3 AS TIMESTAMP), INTERVAL %2 HOUR)"),
    DatepartFormula(DATEADD, DP_MINUTE, u"TIMESTAMP_ADD(CAST(%3 AS TIMESTAMP), INTERVAL %2 MINUTE)"),
    DatepartFormula(DATEADD, DP_SECOND, u"TIMESTAMP_ADD(CAST(%3 AS TIMESTAMP), INTERVAL %2 SECOND)"),
    DatepartFunction2(u"DATEDIFF", d, d, i, u"TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP),CAST(%2 AS TIMESTAMP), SECOND)"),
    DatepartFunction2(u"DATEDIFF", t, d, i, u"TIMESTAMP_DIFF(%3,CAST(%2 AS TIMESTAMP), SECOND)"),
    DatepartFunction2(u"DATEDIFF", d, t, i, u"TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP),%2, SECOND)"),
    DatepartFunction2(u"DATEDIFF", t, t, i, u"TIMESTAMP_DIFF(%3,%2, SECOND)"),
    DatepartFormula(DATEDIFF, DP_DAY, u"DATE_DIFF(CAST(%3 AS DATE), CAST(%2 AS DATE), DAY)"),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, u"DATE_DIFF(CAST(%3 AS DATE), CAST(%2 AS DATE), DAY)"),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, u"DATE_DIFF(CAST(%3 AS DATE), CAST(%2 AS DATE), DAY)"),
    DatepartFormula(DATEDIFF, DP_YEAR, u"DATE_DIFF(CAST(%3 AS DATE), CAST(%2 AS DATE), YEAR)"),
    DatepartFormula(DATEDIFF, DP_QUARTER, u"DATE_DIFF(CAST(%3 AS DATE), CAST(%2 AS DATE), QUARTER)"),
    DatepartFormula(DATEDIFF, DP_MONTH, u"DATE_DIFF(CAST(%3 AS DATE), CAST(%2 AS DATE), MONTH)"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u" CAST(( (FLOOR(UNIX_SECONDS(CAST(%3 AS TIMESTAMP)) / 86400) - EXTRACT(DAYOFWEEK FROM %3) ) - (FLOOR(UNIX_SECONDS(CAST(%2 AS TIMESTAMP)) / 86400) - EXTRACT(DAYOFWEEK FROM %2) ) ) / 7 AS INT64)"),
    DatepartFormula(DATEDIFF, DP_HOUR, u"TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP), CAST(%2 AS TIMESTAMP), HOUR)"),
    DatepartFormula(DATEDIFF, DP_MINUTE, u"TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP), CAST(%2 AS TIMESTAMP), MINUTE)"),
    DatepartFormula(DATEDIFF, DP_SECOND, u"TIMESTAMP_DIFF(CAST(%3 AS TIMESTAMP), CAST(%2 AS TIMESTAMP), SECOND)"),
    DatepartFunction1(u"DATETRUNC", t, t, u"CAST(DATE_TRUNC(%2, %1) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_YEAR, u"CAST(DATE_TRUNC(CAST(%2 AS DATE), YEAR) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_QUARTER, u"CAST(DATE_TRUNC(CAST(%2 AS DATE), QUARTER) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_MONTH, u"CAST(DATE_TRUNC(CAST(%2 AS DATE), MONTH) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_DAY, u"CAST(DATE_TRUNC(CAST(%2 AS DATE), DAY) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_DAYOFYEAR, u"CAST(DATE_TRUNC(CAST(%2 AS DATE), DAY) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_WEEKDAY, u"CAST(DATE_TRUNC(CAST(%2 AS DATE), DAY) AS TIMESTAMP)"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"TIMESTAMP_TRUNC(CAST(%2 AS TIMESTAMP), HOUR)"),
    DatepartFormula(DATETRUNC, DP_MINUTE, u"TIMESTAMP_TRUNC(CAST(%2 AS TIMESTAMP), MINUTE)"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"TIMESTAMP_TRUNC(CAST(%2 AS TIMESTAMP), SECOND)"),
    // Aggregates.
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(CAST(%1 AS INT64))", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, i, r, u"AVG(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, u"COUNT(DISTINCT (CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END))",
        kCountOneOfBool)
        .WithFlag(false),
    Agg(u"COUNTD", FC_AGGREGATE, i, i, u"COUNT(DISTINCT %1)", kCountOne).WithFlag(false),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"COUNT(DISTINCT %1)", kCountOne).WithFlag(false),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"COUNT(DISTINCT %1)", kCountOne).WithFlag(false),
    Agg(u"COUNTD", FC_AGGREGATE, d, i, u"COUNT(DISTINCT %1)", kCountOne).WithFlag(false),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"COUNT(DISTINCT %1)", kCountOne).WithFlag(false),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", kRealNull),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, nullptr, kZeroUnlessNull).FromOperation(&PopulationDeviation),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VARIANCE(%1)", kRealNull),
    Agg(u"VARP", FC_AGGREGATE, r, r, nullptr, kZeroUnlessNull).FromOperation(&PopulationVariance),
    // BigQuery's own.
    Function3(u"REGEXP_REPLACE", FC_STRING, s, s, s, s),
    Function2(u"REGEXP_EXTRACT", FC_STRING, s, s, s),
    Function2(u"REGEXP_MATCH", FC_STRING, s, s, b, u"REGEXP_CONTAINS(%1,%2)"),
    Object(&MakeRegexpExtractNth),
    Function1(u"HOST", FC_STRING, s, s, u"NET.HOST(%1)"),
    Function1(u"DOMAIN", FC_STRING, s, s, u"NET.REG_DOMAIN(%1)"),
    Function1(u"TLD", FC_STRING, s, s, u"NET.PUBLIC_SUFFIX(%1)"),
    Agg(u"GROUP_CONCAT", FC_AGGREGATE, s, s, u"STRING_AGG(%1)", u"%1"),
    Function1(u"TIMESTAMP_TO_USEC", FC_DATE, t, i, u"UNIX_SECONDS(%1)"),
    Function1(u"USEC_TO_TIMESTAMP", FC_DATE, i, t, u"TIMESTAMP_SECONDS(%1)"),
    Function2(u"RTRIM_THIS", FC_STRING, s, s, s, u"RTRIM(%1,%2)"),
    Function2(u"LTRIM_THIS", FC_STRING, s, s, s, u"LTRIM(%1,%2)"),
    Real1(u"LOG2", FC_NUMBER).FromOperation(&Logarithm2),
    Real2(u"HEXBINX", FC_NUMBER, kHexbinX),
    Real2(u"HEXBINY", FC_NUMBER, kHexbinY),
};

// Has to stand below the rows, since it is computed from the finished array at compile time. The
// array takes its length from its initialiser and no count is passed here, so adding or removing a
// row needs no change on this line.
constexpr Table kBigQuerySQLTable = MakeTable("BigQuerySQL", kBigQuerySQLRows);

} // namespace BigQuerySQLRows

// The way to the table from other source files: a constexpr variable at namespace scope has
// internal linkage, so its name cannot be used elsewhere. The reference is to an object of static
// storage built at compile time, so it stays valid for the whole run, needs no freeing and does
// not depend on the order in which other globals are initialised.
const FunctionTable::Table &BigQuerySQLFunctionTable()
{
    return BigQuerySQLRows::kBigQuerySQLTable;
}
