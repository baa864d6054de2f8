// BigQuery's legacy-SQL function table: one row per registration call, in order, over the
// platform's rows. Every row's flag is true but those of ISDATE, of the week of a date and of the
// split. Rows of the same name and argument types as an earlier one take its place.
#include "connectors/bigquery/BigQueryFunctionTables.h"

#include "connectors/bigquery/BigQueryFunctions.h"

// A namespace of its own: the table's letters stay out of the other files of a batch.
namespace BigQueryBQLRows {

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

// The aggregates of spread over one row: a sample's is NULL (the dialect's real NULL), a
// population's 0 unless a value is NULL.
constexpr const char16_t *kRealNull = u"NULL";
// Fills the one-row slot of COVARP, where a single known pair deviates from its own mean by
// nothing: 3.0 with 5.0 gives 0.0. A pair with a NULL on either side does not count as a pair, so
// it has to give NULL, not 0.0. The ELSE value is written as a real because the row's result type
// is real. COVAR and CORR take kRealNull instead, since a sample of one pair defines neither.
constexpr const char16_t *kZeroUnlessBothKnown = u"(CASE WHEN %1 IS NULL OR %2 IS NULL THEN NULL ELSE 0.0 END)";

// In the datepart rows %1 is the part itself, so values start at %2: DATEADD's count is %2 and its
// date %3, DATEDIFF runs from %2 to %3. FIND with a start searches the tail and shifts back: 'a'
// in 'banana' from 3 is 2 in 'nana', and 2 + 3 - 1 = 4. Quarters are counted as 4 * year +
// quarter, so November 2020 to February 2021 is 8085 - 8084 = 1. Weeks subtract DAYOFWEEK from the
// day number, which is constant from Sunday to Saturday, so Saturday to the next day is 7 / 7 = 1.
constexpr Row kBigQueryBQLRows[] = {
    // Conversions.
    Int2(u"DIV", FC_NUMBER, u"CASE WHEN %2 = 0 THEN NULL ELSE INTEGER( %1 / %2 ) END"),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, u"INTEGER(%1)"),
    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"STRING(%1)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, b, r),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i, u"INTEGER(FLOAT(%1))"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d, kDateOfText),
    Function1(u"STR", FC_TYPE_CONVERSION, d, s, u"DATE(%1)"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"CASE WHEN TIME(%1)='00:00:00' THEN DATE(%1) ELSE STRING(%1) END"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"TIMESTAMP(DATE(%1))"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, d, t, u"%1"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"%1"),
    Function1(u"DATE", FC_TYPE_CONVERSION, i, d, u"DATE_ADD(TIMESTAMP('1900-01-01 00:00:00'), INTEGER(%1), 'DAY')"),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, u"DATE_ADD(TIMESTAMP('1900-01-01 00:00:00'), INTEGER(%1), 'DAY')"),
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
    Function3(u"IIF", FC_LOGICAL, b, d, d, d, u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE TIMESTAMP(NULL) END)"),
    Function4(u"IIF", FC_LOGICAL, b, d, d, d, d, kIif4),
    Function3(
        u"IIF", FC_LOGICAL, b, r, r, r, u"(CASE WHEN %1 THEN FLOAT(%2) WHEN NOT %1 THEN FLOAT(%3) ELSE NULL END)"),
    Function4(u"IIF", FC_LOGICAL, b, r, r, r, r,
        u"(CASE WHEN %1 THEN FLOAT(%2) WHEN NOT %1 THEN FLOAT(%3) ELSE FLOAT(%4) END)"),
    // Numbers.
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"DEGREES", FC_NUMBER),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"TAN", FC_NUMBER),
    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Real1(u"FLOOR_INTERNAL", FC_INTERNAL, u"FLOOR(%1)"),
    Function2(SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"INTEGER(FLOOR(%1 / %2))"),
    Real1(u"CEILING", FC_NUMBER, u"CEIL(%1)"),
    Function2(OPFN_MODULO, FC_OPERATOR, i, i, i, u"(%1 % %2)"),
    Real2(OPFN_MODULO, FC_OPERATOR,
        u"CASE WHEN (%2 != 0) AND (%1 != 0) THEN ( %1 - ( FLOOR( (%1/ABS(%1)) * (%1/%2) ) * %2 * (%1/ABS(%1)) )   )WHEN (%1 = 0) AND (%2 != 0) THEN FLOAT(0) ELSE NULL END"),
    Function2(u"POWER", FC_NUMBER, i, i, r, kPow),
    Function2(u"POWER", FC_NUMBER, r, i, r, kPow),
    Real2(OPFN_POWER, FC_OPERATOR, u" CASE WHEN %1 < 0 AND INTEGER(%2) != %2 THEN NULL ELSE POW(%1,%2) END "),
    Real2(u"POWER", FC_NUMBER, u" CASE WHEN %1 < 0 AND INTEGER(%2) != %2 THEN NULL ELSE POW(%1,%2) END "),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, i, i, r, kPow),
    Function2(u"POWER_INTERNAL", FC_INTERNAL, r, i, r, kPow),
    Real2(u"POWER_INTERNAL", FC_INTERNAL, u" CASE WHEN %1 < 0 AND INTEGER(%2) != %2 THEN NULL ELSE POW(%1,%2) END "),
    Real0(u"PI", FC_NUMBER),
    Real1(u"RADIANS", FC_NUMBER),
    Real1(u"ROUND", FC_NUMBER),
    Function2(u"ROUND", FC_NUMBER, r, i, r, kRound),
    Function1(
        u"SIGN", FC_NUMBER, r, i, u"CASE WHEN %1 IS NULL THEN NULL WHEN %1 = 0 THEN 0 ELSE INTEGER(%1/ABS(%1)) END "),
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
    Function2(u"FIND", FC_STRING, s, s, i, u"INSTR( %1, %2 )"),
    Function3(u"FIND", FC_STRING, s, s, i, i,
        u"CASE WHEN INSTR( %1, %2 ) IS NULL THEN NULL WHEN %3 < 1 THEN INSTR( %1, %2 ) WHEN INSTR( SUBSTR(%1, %3), %2 ) = 0 THEN INTEGER(0) ELSE INSTR( SUBSTR(%1, %3), %2 ) + %3 - 1 END "),
    Function3(u"FIND", FC_STRING, s, s, r, i,
        u"CASE WHEN INSTR( %1, %2 ) IS NULL THEN NULL WHEN %3 < 1 THEN INSTR( %1, %2 ) WHEN INSTR( SUBSTR(%1, INTEGER(%3)), %2 ) = 0 THEN INTEGER(0) ELSE INSTR( SUBSTR(%1, INTEGER(%3)), %2 ) + INTEGER(%3) - 1 END "),
    Function2(u"LEFT", FC_STRING, s, i, s),
    Function2(u"LEFT", FC_STRING, s, r, s, u"LEFT(%1,INTEGER(%2))"),
    Function2(u"RIGHT", FC_STRING, s, i, s),
    Function2(u"RIGHT", FC_STRING, s, r, s, u"RIGHT(%1,INTEGER(%2))"),
    Function2(u"MID", FC_STRING, s, i, s, kMidFrom),
    Function3(u"MID", FC_STRING, s, i, i, s, kMidFromFor),
    Function2(u"MID", FC_STRING, s, r, s,
        u"(CASE WHEN %2 >= 1 THEN SUBSTR(%1, INTEGER(%2)) WHEN %2 <  1 THEN SUBSTR(%1, 1) ELSE STRING(NULL) END)"),
    Function3(u"MID", FC_STRING, s, r, r, s,
        u"(CASE WHEN %2 >= 1 AND %3 >= 0 THEN SUBSTR(%1, INTEGER(%2), INTEGER(%3)) WHEN %2 >= 1 THEN SUBSTR(%1, INTEGER(%2), 0) WHEN %3 >= 0 THEN SUBSTR(%1, 1, INTEGER(%3)) ELSE STRING(NULL) END)"),
    Function3(u"MID_INTERNAL", FC_INTERNAL, s, i, i, s, u"SUBSTR(%1,%2,%3)"),
    Object(&MakeReplace),
    Function1(u"SPACE", FC_STRING, i, s, u"RPAD(' ',IFNULL(%1,INTEGER(NULL)),' ')"),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LEN", FC_STRING, s, i, u"LENGTH(%1)"),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s, kTrim),
    Object(&MakeSplit).WithFlag(false),
    // Date parts of dates and date-times.
    Function1(u"YEAR", FC_DATE, t, i),
    Function1(u"MONTH", FC_DATE, t, i),
    Function1(u"DAY", FC_DATE, t, i),
    Function1(u"DATEPART_DAYOFWEEK_INTERNAL", FC_INTERNAL, d, i, u"DAYOFWEEK(%1)"),
    Function1(u"DATEPART_QUARTER_INTERNAL", FC_INTERNAL, d, i, u"QUARTER(%1)"),
    Function1(u"DATEPART_WEEK_INTERNAL", FC_INTERNAL, d, i, u"WEEK(%1)").WithFlag(false),
    Function1(u"DATEPART_DAYOFYEAR_INTERNAL", FC_INTERNAL, d, i, u"DAYOFYEAR(%1)"),
    Function1(u"DATEPART_YEAR_INTERNAL", FC_INTERNAL, d, i, u"YEAR(%1)"),
    Function1(u"DATEPART_MONTH_INTERNAL", FC_INTERNAL, d, i, u"MONTH(%1)"),
    Function1(u"DATEPART_DAY_INTERNAL", FC_INTERNAL, d, i, u"DAY(%1)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"HOUR(%1)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"MINUTE(%1)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"SECOND(%1)"),
    // Today, now, and date-times compared with texts and moved by days.
    Function0(u"TODAY", FC_DATE, d, u"CURRENT_TIMESTAMP()"),
    Function0(u"NOW", FC_DATE, t, u"CURRENT_TIMESTAMP()"),
    Function2(OPFN_EQUALS, FC_OPERATOR, s, t, b, u"(TIMESTAMP(%1) = %2)"),
    Function2(OPFN_GREATER, FC_OPERATOR, s, t, b, u"(TIMESTAMP(%1) > %2)"),
    Function2(OPFN_LESS, FC_OPERATOR, s, t, b, u"(TIMESTAMP(%1) < %2)"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, s, t, b, u"(TIMESTAMP(%1) >= %2)"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, s, t, b, u"(TIMESTAMP(%1) <= %2)"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, s, t, b, u"(TIMESTAMP(%1) <> %2)"),
    Function2(OPFN_EQUALS, FC_OPERATOR, t, s, b, u"(%1 = TIMESTAMP(%2))"),
    Function2(OPFN_GREATER, FC_OPERATOR, t, s, b, u"(%1 > TIMESTAMP(%2))"),
    Function2(OPFN_LESS, FC_OPERATOR, t, s, b, u"(%1 < TIMESTAMP(%2))"),
    Function2(OPFN_GEQUAL, FC_OPERATOR, t, s, b, u"(%1 >= TIMESTAMP(%2))"),
    Function2(OPFN_LEQUAL, FC_OPERATOR, t, s, b, u"(%1 <= TIMESTAMP(%2))"),
    Function2(OPFN_NEQUAL, FC_OPERATOR, t, s, b, u"(%1 <> TIMESTAMP(%2))"),
    Function2(OPFN_PLUS, FC_OPERATOR, t, i, t, u"DATE_ADD(%1, INTEGER(%2),'DAY')"),
    Function2(OPFN_PLUS, FC_OPERATOR, t, r, t, u"DATE_ADD(%1, INTEGER(ROUND(%2 * 24 * 60 * 60)),'SECOND')"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, i, t, u"DATE_ADD(%1, INTEGER(-%2),'DAY')"),
    Function2(OPFN_MINUS, FC_OPERATOR, t, r, t, u"DATE_ADD(%1, INTEGER(ROUND(-%2 * 24 * 60 * 60)),'SECOND')"),
    // DATEPART, DATENAME, DATEADD, DATEDIFF and DATETRUNC.
    DatepartFormula(DATEPART, DP_WEEKDAY, u"DAYOFWEEK(%2)"),
    DatepartFormula(DATEPART, DP_QUARTER, u"QUARTER(%2)"),
    DatepartFormula(DATEPART, DP_WEEK, u"WEEK(%2)"),
    DatepartFormula(DATEPART, DP_DAYOFYEAR, u"DAYOFYEAR(%2)"),
    DatepartFormula(DATEPART, DP_YEAR, u"YEAR(%2)"),
    DatepartFormula(DATEPART, DP_MONTH, u"MONTH(%2)"),
    DatepartFormula(DATEPART, DP_DAY, u"DAY(%2)"),
    DatepartFormula(DATEPART, DP_HOUR, u"HOUR(%2)"),
    DatepartFormula(DATEPART, DP_MINUTE, u"MINUTE(%2)"),
    DatepartFormula(DATEPART, DP_SECOND, u"SECOND(%2)"),
    Function1(u"DATEPART_YEAR_INTERNAL", FC_INTERNAL, t, i, u"YEAR(%1)"),
    Function1(u"DATEPART_QUARTER_INTERNAL", FC_INTERNAL, t, i, u"QUARTER(%1)"),
    Function1(u"DATEPART_MONTH_INTERNAL", FC_INTERNAL, t, i, u"MONTH(%1)"),
    Function1(u"DATEPART_WEEK_INTERNAL", FC_INTERNAL, t, i, u"WEEK(%1)"),
    Function1(u"DATEPART_DAY_INTERNAL", FC_INTERNAL, t, i, u"DAY(%1)"),
    Function1(u"DATEPART_DAYOFWEEK_INTERNAL", FC_INTERNAL, t, i, u"DAYOFWEEK(%1)"),
    Function1(u"DATEPART_DAYOFMONTH_INTERNAL", FC_INTERNAL, t, i, u"DAYOFMONTH(%1)"),
    Function1(u"DATEPART_DAYOFYEAR_INTERNAL", FC_INTERNAL, t, i, u"DAYOFYEAR(%1)"),
    Function1(u"DATEPART_HOUR_INTERNAL", FC_INTERNAL, t, i, u"HOUR(%1)"),
    Function1(u"DATEPART_MINUTE_INTERNAL", FC_INTERNAL, t, i, u"MINUTE(%1)"),
    Function1(u"DATEPART_SECOND_INTERNAL", FC_INTERNAL, t, i, u"SECOND(%1)"),
    DatepartFormula(DATENAME, DP_YEAR, u"STRING(YEAR(%2))"),
    DatepartFormula(DATENAME, DP_MONTH, u"STRING(MONTH(%2))"),
    DatepartFormula(DATENAME, DP_QUARTER, u"STRING(QUARTER(%2))"),
    DatepartFormula(DATENAME, DP_WEEK, u"STRING(WEEK(%2))"),
    DatepartFormula(DATENAME, DP_DAY, u"STRING(DAY(%2))"),
    DatepartFormula(DATENAME, DP_WEEKDAY, u"STRING(DAYOFWEEK(%2))"),
    DatepartFormula(DATENAME, DP_DAYOFYEAR, u"STRING(DAYOFYEAR(%2))"),
    DatepartFormula(DATENAME, DP_HOUR, u"STRING(HOUR(%2))"),
    DatepartFormula(DATENAME, DP_MINUTE, u"STRING(MINUTE(%2))"),
    DatepartFormula(DATENAME, DP_SECOND, u"STRING(SECOND(%2))"),
    DatepartFormula(DATEADD, DP_YEAR, u"DATE_ADD(%3, %2, 'YEAR')"),
    DatepartFormula(DATEADD, DP_QUARTER, u"DATE_ADD(%3, %2, 'QUARTER')"),
    DatepartFormula(DATEADD, DP_MONTH, u"DATE_ADD(%3, %2, 'MONTH')"),
    DatepartFormula(DATEADD, DP_DAY, u"DATE_ADD(%3, %2, 'DAY')"),
    DatepartFormula(DATEADD, DP_WEEKDAY, u"DATE_ADD(%3, %2, 'DAY')"),
    DatepartFormula(DATEADD, DP_DAYOFYEAR, u"DATE_ADD(%3, %2, 'DAY')"),
    DatepartFormula(DATEADD, DP_WEEK, u"DATE_ADD(%3, %2, 'WEEK')"),
    DatepartFormula(DATEADD, DP_HOUR, u"DATE_ADD(%3, %2, 'HOUR')"),
    DatepartFormula(DATEADD, DP_MINUTE, u"DATE_ADD(%3, %2, 'MINUTE')"),
    DatepartFormula(DATEADD, DP_SECOND, u"DATE_ADD(%3, %2, 'SECOND')"),
    DatepartFunction2(u"DATEDIFF", d, d, i, u"DATEDIFF(TIMESTAMP(%3),TIMESTAMP(%2))"),
    DatepartFunction2(u"DATEDIFF", t, d, i, u"DATEDIFF(%3,TIMESTAMP(%2))"),
    DatepartFunction2(u"DATEDIFF", d, t, i, u"DATEDIFF(TIMESTAMP(%3),%2)"),
    DatepartFunction2(u"DATEDIFF", t, t, i, u"DATEDIFF(%3,%2)"),
    DatepartFormula(DATEDIFF, DP_DAY, u"DATEDIFF(%3,%2)"),
    DatepartFormula(DATEDIFF, DP_WEEKDAY, u"DATEDIFF(%3,%2)"),
    DatepartFormula(DATEDIFF, DP_DAYOFYEAR, u"DATEDIFF(%3, %2)"),
    DatepartFormula(
        DATEDIFF, DP_YEAR, u"CASE WHEN %2 IS NULL OR %3 IS NULL THEN INTEGER(NULL) ELSE (YEAR(%3) - YEAR(%2)) END"),
    DatepartFormula(DATEDIFF, DP_QUARTER,
        u"CASE WHEN %2 IS NULL OR %3 IS NULL THEN INTEGER(NULL) ELSE INTEGER((  (4 * YEAR(%3)) + INTEGER( (MONTH(%3) - 1) / 3 ) + 1  ) - (  (4 * YEAR(%2)) + INTEGER( (MONTH(%2) - 1) / 3 ) + 1  )) END"),
    DatepartFormula(DATEDIFF, DP_MONTH,
        u"CASE WHEN %2 IS NULL OR %3 IS NULL THEN INTEGER(NULL) ELSE INTEGER(( (12 * YEAR(%3)) + MONTH(%3) ) -( (12 * YEAR(%2)) + MONTH(%2) )) END"),
    DatepartFormula(DATEDIFF, DP_WEEK,
        u" INTEGER(( (FLOOR(TIMESTAMP_TO_SEC(%3) / 86400) - DAYOFWEEK(%3) ) - (FLOOR(TIMESTAMP_TO_SEC(%2) / 86400) - DAYOFWEEK(%2) ) ) / 7)"),
    DatepartFormula(DATEDIFF, DP_HOUR,
        u"CASE WHEN %2 IS NULL OR %3 IS NULL THEN INTEGER(NULL) ELSE DATEDIFF(%3, %2)*24 + (HOUR(%3) - HOUR(%2)) END"),
    DatepartFormula(DATEDIFF, DP_MINUTE,
        u"CASE WHEN %2 IS NULL OR %3 IS NULL THEN INTEGER(NULL) ELSE DATEDIFF(%3, %2)*24*60 + (HOUR(%3) - HOUR(%2))*60 + (MINUTE(%3) - MINUTE(%2)) END"),
    DatepartFormula(DATEDIFF, DP_SECOND,
        u"CASE WHEN %2 IS NULL OR %3 IS NULL THEN INTEGER(NULL) ELSE DATEDIFF(%3, %2)*24*60*60 + (HOUR(%3) - HOUR(%2))*60*60 + (MINUTE(%3) - MINUTE(%2))*60 + (SECOND(%3) - SECOND(%2)) END"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, d, d, i, u"DATEDIFF(%2,%1)"),
    Function2(u"DATEDIFF_DAYOFMONTH_INTERNAL", FC_INTERNAL, t, t, i, u"DATEDIFF(%2,%1)"),
    DatepartFunction1(u"DATETRUNC", t, t, u"TIMESTAMP(DATE(%2))"),
    DatepartFormula(DATETRUNC, DP_YEAR, u"TIMESTAMP(CONCAT(STRING(YEAR(%2)), '-01-01 00:00:00'))"),
    DatepartFormula(DATETRUNC, DP_QUARTER,
        u"TIMESTAMP(CONCAT(STRING(YEAR(%2)), (CASE WHEN MONTH(%2)<4 THEN '-01' WHEN MONTH(%2)<7 THEN '-04' WHEN MONTH(%2)<10 THEN '-07' ELSE '-10' END), '-01 00:00:00'))"),
    DatepartFormula(
        DATETRUNC, DP_MONTH, u"TIMESTAMP(CONCAT(STRING(YEAR(%2)), '-', STRING(MONTH(%2)), '-01 00:00:00'))"),
    DatepartFormula(DATETRUNC, DP_DAY, u"TIMESTAMP(CONCAT(STRING(DATE(%2)), ' 00:00:00'))"),
    DatepartFormula(DATETRUNC, DP_DAYOFYEAR, u"TIMESTAMP(CONCAT(STRING(DATE(%2)), ' 00:00:00'))"),
    DatepartFormula(DATETRUNC, DP_WEEKDAY, u"TIMESTAMP(CONCAT(STRING(DATE(%2)), ' 00:00:00'))"),
    DatepartFormula(DATETRUNC, DP_HOUR, u"TIMESTAMP(CONCAT(STRING(DATE(%2)), ' ', STRING(HOUR(%2)), ':00:00'))"),
    DatepartFormula(DATETRUNC, DP_MINUTE,
        u"TIMESTAMP(CONCAT(STRING(DATE(%2)), ' ', STRING(HOUR(%2)), ':', STRING(MINUTE(%2)), ':00'))"),
    DatepartFormula(DATETRUNC, DP_SECOND, u"%2"),
    // Aggregates.
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(INTEGER(%1))", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, i, r, u"AVG(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, b, i,
        u"CAST(COUNT(DISTINCT (CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)) AS INTEGER)", kCountOneOfBool),
    Agg(u"COUNTD", FC_AGGREGATE, i, i, u"CAST(COUNT(DISTINCT %1) AS INTEGER)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"CAST(COUNT(DISTINCT %1) AS INTEGER)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"CAST(COUNT(DISTINCT %1) AS INTEGER)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, d, i, u"CAST(COUNT(DISTINCT %1) AS INTEGER)", kCountOne),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"CAST(COUNT(DISTINCT %1) AS INTEGER)", kCountOne),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDDEV(%1)", kRealNull),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, nullptr, kZeroUnlessNull).FromOperation(&PopulationDeviation),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VARIANCE(%1)", kRealNull),
    Agg(u"VARP", FC_AGGREGATE, r, r, nullptr, kZeroUnlessNull).FromOperation(&PopulationVariance),
    Agg2(u"COVAR", FC_AGGREGATE, r, r, r, u"COVAR_SAMP(%1, %2)", kRealNull),
    Agg2(u"COVARP", FC_AGGREGATE, r, r, r, u"COVAR_POP(%1, %2)", kZeroUnlessBothKnown),
    Agg2(u"CORR", FC_AGGREGATE, r, r, r, u"CORR(%1, %2)", kRealNull),
    // BigQuery's own.
    Function3(u"REGEXP_REPLACE", FC_STRING, s, s, s, s),
    Function2(u"REGEXP_EXTRACT", FC_STRING, s, s, s),
    Function2(u"REGEXP_MATCH", FC_STRING, s, s, b),
    Function1(u"HOST", FC_STRING, s, s),
    Function1(u"DOMAIN", FC_STRING, s, s),
    Function1(u"TLD", FC_STRING, s, s),
    Agg(u"GROUP_CONCAT", FC_AGGREGATE, s, s, u"GROUP_CONCAT(%1)", u"%1"),
    Function1(u"TIMESTAMP_TO_USEC", FC_DATE, t, i),
    Function1(u"USEC_TO_TIMESTAMP", FC_DATE, i, t),
    Function2(u"RTRIM_THIS", FC_STRING, s, s, s, u"RTRIM(%1,%2)"),
    Function2(u"LTRIM_THIS", FC_STRING, s, s, s, u"LTRIM(%1,%2)"),
    Real1(u"LOG2", FC_NUMBER).FromOperation(&Logarithm2),
    Real2(u"HEXBINX", FC_NUMBER, kHexbinX),
    Real2(u"HEXBINY", FC_NUMBER, kHexbinY),
};

// Being constexpr, the table is evaluated while compiling: a row whose builder cannot run at that
// point breaks the build instead of the program's start, and there is no initialisation order to
// respect between files. The row array must stay at namespace scope for the same reason, as it
// then has static storage and outlives whatever is made from it.
constexpr Table kBigQueryBQLTable = MakeTable("BigQueryBQL", kBigQueryBQLRows);

} // namespace BigQueryBQLRows

// The way in for the dialects: a constexpr object at namespace scope has internal linkage, so
// other files can reach the table only through this function.
// BigQueryBQLDialect::DefineIndependentFunctions hands the result to AddFunctionTable after the
// generic functions have been defined, which lets these rows take the place of generic ones with
// the same name and argument types.
const FunctionTable::Table &BigQueryBQLFunctionTable()
{
    // The reference is to an object with static storage, so it stays valid for the whole run and
    // repeated calls give the same table. Nothing is built here, so the call may come as early as
    // the construction of a static dialect instance.
    return BigQueryBQLRows::kBigQueryBQLTable;
}
