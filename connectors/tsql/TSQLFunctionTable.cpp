// The T-SQL function table: one row per registration call, in the order the dialect registers
// them, the trailing flag true throughout. The SQL Server and Sybase ASE dialects register their
// own rows after these, in place of the rows of the same signature.
//
// The rows guard against the errors the servers raise where the query language answers NULL:
// division by zero, logarithms, roots and cotangents outside their domain, a negative base to a
// fractional power.
#include "connectors/tsql/TSQLDialect.h"

namespace TSQLRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATEDIFF;
using Expression::DATENAME;
using Expression::DATEPART;
using Expression::DATETRUNC;
using Expression::DP_SECOND;
using Expression::DP_WEEK;

// These tests need an object, not a text row, because their SQL depends on whether the text
// searched for is a literal. The kind is a template argument so that each instance is an ordinary
// function whose address can stand in the constexpr rows. The dialect parameter has no name, as
// the result does not depend on it.
template<int32_t kind>
Expression::FunctionRef MakeStringMatch(const BaseDialect &)
{
    return std::make_shared<TSQLStringMatchFunction>(kind);
}

// The NULL tests come first because a comparison with NULL is neither true nor false and would
// fall through to ELSE: 5 and NULL would give 5 instead of NULL. For 3 and 7 the third test holds
// and gives 7; equal values give %1. The row-wise MAX of numbers, texts and dates shares this
// text, while the aggregate MAX has its own rows. Each argument's SQL is pasted three times, so
// nested calls grow quickly.
constexpr const char16_t *kMax = u"(CASE\n\tWHEN %1 IS NULL THEN NULL\n\tWHEN %2 IS NULL THEN NULL"
                                 u"\n\tWHEN %1 < %2 THEN %2\n\tELSE %1 END)";
// The mirror of kMax with the comparison turned round: 3 and 7 fail %1 > %2 and give 3, while 7
// and 3 pass it and give %2, again 3.
constexpr const char16_t *kMin = u"(CASE\n\tWHEN %1 IS NULL THEN NULL\n\tWHEN %2 IS NULL THEN NULL"
                                 u"\n\tWHEN %1 > %2 THEN %2\n\tELSE %1 END)";
// ROUND with 1 as its third argument truncates, so the difference is zero just for whole
// exponents. A base of -8 with exponent 3 passes and gives -512; with 2.5 the difference is 0.5,
// and the CASE answers NULL where POWER would raise an error. A NULL base meets neither condition
// and also gives NULL. The cast matters because POWER answers in the type of its first argument:
// an integer 2 to the power 0.5 would be cut to 1.
constexpr const char16_t *kPowerReal =
    u"CASE WHEN %1>= 0 OR (%1 < 0 AND (%2 - ROUND(%2,0,1))=0)THEN POWER(CAST(%1 as float),%2) ELSE NULL END";
// An integer exponent has no fraction, so a negative base needs no guard. The cast keeps the
// result real: 2 to the power -1 is 0.5, where integer POWER would give 0, and 10 to the power 10
// does not overflow an int.
constexpr const char16_t *kPowerInt = u"POWER(CAST(%1 as float),%2)";
// ISDATE decides before the conversion runs, since casting a text that is no date raises an error:
// 'hello' gives 0 and so NULL, and a NULL text does the same. Test and conversion read the same
// VARCHAR, so they judge the same characters; without a stated length CAST keeps 30 of them. The
// DATE row from text repeats this guard, then drops the time by counting whole days from day 0.
constexpr const char16_t *kDatetimeOfText = u"(CASE\n\tWHEN 0 = ISDATE(CAST(%1 AS VARCHAR)) THEN NULL\n\tELSE "
                                            u"CAST(CAST(%1 AS VARCHAR) as datetime) END)";
// WHEN NOT %1 is spelled out because a condition over NULL is neither true nor false. With x > 5
// as the test, 9 gives %2 and 3 gives %3, but a NULL x meets neither branch and gives NULL; a bare
// ELSE %3 would treat it as false. The STR, INT and FLOAT rows turn conditions into values with
// the same pair of branches.
constexpr const char16_t *kIifOfTwo = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE NULL END)";
// As kIifOfTwo, but an undecided test has its own answer: x > 5 with a NULL x gives %4.
constexpr const char16_t *kIifOfThree = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)";
// The last text of an aggregate row holds what the aggregate gives over a single value, so for
// COUNT it is 1 or 0. T-SQL cannot put IS NULL after a condition; the CASE counts true and false
// as 1 and leaves the undecided case to ELSE 0. COUNTD shares it, as one value has at most one
// distinct value.
constexpr const char16_t *kCountOfBool = u"(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 1 ELSE 0 END)";
// The same single-value count for types that IS NULL can test directly. Other aggregates follow
// that rule too: SUM and MIN repeat %1, STDEV is NULL because a sample of one has no deviation,
// and STDEVP is 0.0 unless the value is NULL.
constexpr const char16_t *kCountOfValue = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";
// %2 is the date and %3 the first weekday, 1 to 7. DATEADD goes back to 1 January; its weekday
// less %3, modulo 7, is the number of days the first week lacks, and the 7 added there keeps the
// remainder from going negative. The outer 7 makes weeks start at 1. For 10 January in a year
// beginning on a Monday (weekday 2, Sunday being 1) with a Sunday start: (7 + 9 + 8 % 7) / 7 = 17
// / 7, cut to 2. The DATENAME row repeats this formula inside a cast, so change both.
constexpr const char16_t *kWeekOfYear = u"(7 + (DATEPART(dayofyear,%2) - 1) + ( (7 + DATEPART(weekday, "
                                        u"DATEADD(day,-DATEPART(dayofyear,%2)+1, %2)) - %3) % 7 )) / 7";

// T-SQL cannot compare two conditions with =, so boolean equality is spelled with AND, OR and NOT.
// Real modulo takes off whole multiples: 7.5 and 2 give 3.75 - 0.5, rounded to 3, so 7.5 - 6 =
// 1.5. Integer SUM widens to BIGINT against overflow, and integer AVG casts to float, or 1 and 2
// would average 1. Truncating to seconds goes through minutes, since seconds counted from day 0
// overflow an int after about 68 years. The custom week DATEDIFF shifts both dates by 1 - %4 days
// because the server counts Sundays: a Monday start moves them back one.
constexpr Row kTSQLRows[] = {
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
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, t, t, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, t, t, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, t, t, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, t, t, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, t, t, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, t, t, b, u"(%1 <> %2)"),

    Function2(Expression::OPFN_PLUS, FC_OPERATOR, r, r, r, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, i, i, i, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, s, s, s, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, r, t, u"(cast(%1 as datetime) + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, d, i, d, u"(cast(%1 as datetime) + %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, r, r, r, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, i, i, i, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, r, t, u"(cast(%1 as datetime) - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, d, i, d, u"(cast(%1 as datetime) - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, t, t, r, u"cast((%1 - %2) as float)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, r, r, r, u"(%1 * %2)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, i, i, i, u"(%1 * %2)"),
    Function2(Expression::OPFN_DIVIDE, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL ELSE (CAST(%1 as float) / %2) END)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"(%1 % %2)"),
    Function2(Expression::OPFN_MODULO, FC_OPERATOR, r, r, r,
        u"(CASE WHEN %2 = 0 THEN NULL WHEN %1 = 0 THEN 0 ELSE %1 - ( ROUND ( SIGN ( %1 ) * ( %1/%2 ) - 0.5 , 0 ) * %2 "
        u"* SIGN ( %1 ) ) END)"),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, r, r, r, kPowerReal),
    Function2(Expression::OPFN_POWER, FC_OPERATOR, i, i, r, kPowerInt),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, r, r, u"(-%1)"),
    Function1(Expression::OPFN_MINUS, FC_OPERATOR, i, i, u"(-%1)"),

    Real1(u"ABS", FC_NUMBER),
    Int1(u"ABS", FC_NUMBER),
    Real1(u"ACOS", FC_NUMBER),
    Real1(u"ASIN", FC_NUMBER),
    Real1(u"ATAN", FC_NUMBER),
    Real2(u"ATAN2", FC_NUMBER, u"ATN2(%1,%2)"),
    Real1(u"CEILING", FC_NUMBER),
    Real1(u"COS", FC_NUMBER),
    Real1(u"COT", FC_NUMBER, u"CASE WHEN %1 != 0.0 THEN COT(%1) ELSE NULL END"),
    Real1(u"DEGREES", FC_NUMBER, u"(%1 * 180 / PI())"),
    Real1(u"EXP", FC_NUMBER),
    Real1(u"FLOOR", FC_NUMBER),
    Real1(u"LN", FC_NUMBER, u"CASE WHEN %1 > 0 THEN LOG(%1) ELSE NULL END"),
    Real1(u"LOG", FC_NUMBER, u"CASE WHEN %1 > 0 THEN LOG10(%1) ELSE NULL END"),
    Real2(u"LOG", FC_NUMBER, u"CASE WHEN %1 > 0 AND %2 > 0 AND %2 <> 1 THEN LOG(%1)/LOG(%2) ELSE NULL END"),
    Real2(u"MAX", FC_NUMBER, kMax),
    Int2(u"MAX", FC_NUMBER, kMax),
    Real2(u"MIN", FC_NUMBER, kMin),
    Int2(u"MIN", FC_NUMBER, kMin),
    Real0(u"PI", FC_NUMBER),
    Real2(u"POWER", FC_NUMBER, kPowerReal),
    Function2(u"POWER", FC_NUMBER, i, i, r, kPowerInt),
    Real1(u"RADIANS", FC_NUMBER, u"(%1 * PI() / 180)"),
    Real1(u"ROUND", FC_NUMBER, u"ROUND(%1,0,0)"),
    Real2(u"ROUND", FC_NUMBER, u"ROUND(%1,%2,0)"),
    Function1(u"SIGN", FC_NUMBER, r, i),
    Real1(u"SIN", FC_NUMBER),
    Real1(u"SQUARE", FC_NUMBER),
    Int1(u"SQUARE", FC_NUMBER),
    Real1(u"SQRT", FC_NUMBER, u"CASE WHEN %1 >= 0 THEN SQRT(%1) ELSE NULL END"),
    Real1(u"TAN", FC_NUMBER),

    Function1(u"STR", FC_TYPE_CONVERSION, b, s, u"(CASE\n\tWHEN %1 THEN '1'\n\tWHEN NOT %1 THEN '0'\n\tELSE NULL END)"),
    // A text is cut to its first 1024 characters.
    Function1(u"STR", FC_TYPE_CONVERSION, s, s, u"CAST(%1 as nvarchar(1024))"),
    Function1(u"STR", FC_TYPE_CONVERSION, t, s, u"CAST(%1 as nvarchar)"),
    Function1(u"STR", FC_TYPE_CONVERSION, r, s, u"CAST(%1 as nvarchar)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, s, t, kDatetimeOfText),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, r, t, u"CAST(%1 as datetime)"),
    Function1(u"DATETIME", FC_TYPE_CONVERSION, t, t, u"CAST(%1 as datetime)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, s, d,
        u"(CASE\n\tWHEN 0 = ISDATE(CAST(%1 AS VARCHAR)) THEN NULL\n\tELSE DATEADD(day, DATEDIFF(day, 0, "
        u"CAST(CAST(%1 AS VARCHAR) as datetime)), 0) END)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, r, d, u"CAST(FLOOR(%1) as datetime)"),
    Function1(u"DATE", FC_TYPE_CONVERSION, t, d, u"CAST(FLOOR(CAST(%1 as float)) as datetime)"),
    Function1(u"INT", FC_TYPE_CONVERSION, b, i, u"(CASE\n\tWHEN %1 THEN 1\n\tWHEN NOT %1 THEN 0\n\tELSE NULL END)"),
    Function1(u"INT", FC_TYPE_CONVERSION, s, i,
        u"(CASE\n\tWHEN 0 = ISNUMERIC(CAST(%1 AS VARCHAR)) THEN NULL\n\tELSE CAST(CAST(CAST(%1 AS VARCHAR) as float) "
        u"as bigint) END)"),
    Function1(u"INT", FC_TYPE_CONVERSION, t, i, u"CAST(FLOOR(CAST(%1 as float)) as bigint)"),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i, u"CAST(%1 as bigint)"),
    Function1(
        u"FLOAT", FC_TYPE_CONVERSION, b, r, u"(CASE\n\tWHEN %1 THEN 1.0\n\tWHEN NOT %1 THEN 0.0\n\tELSE NULL END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, s, r,
        u"(CASE\n\tWHEN 0 = ISNUMERIC(CAST(%1 AS VARCHAR)) THEN NULL\n\tELSE CAST(CAST(%1 AS VARCHAR) as float) END)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, t, r, u"CAST(%1 as float)"),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, r, r, u"CAST(%1 as float)"),

    Function1(u"ISNULL", FC_LOGICAL, b, b, u"((CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END) IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, r, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, s, b, u"(%1 IS NULL)"),
    Function1(u"ISNULL", FC_LOGICAL, t, b, u"(%1 IS NULL)"),
    Function1(u"ISDATE", FC_LOGICAL | FC_DATE, s, b, u"ISDATE(CAST(%1 AS VARCHAR))=1"),
    Function2(u"IFNULL", FC_LOGICAL, i, i, i, u"ISNULL(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, r, r, r, u"ISNULL(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, s, s, s, u"ISNULL(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, d, d, d, u"ISNULL(%1, %2)"),
    Function2(u"IFNULL", FC_LOGICAL, t, t, t, u"ISNULL(%1, %2)"),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, i, i, u"ISNULL(%1, 0)"),
    Function1(u"ZN", FC_LOGICAL | FC_NUMBER, r, r, u"ISNULL(%1, 0)"),

    Function2(u"MAX", FC_STRING, s, s, s, kMax),
    Function2(u"MIN", FC_STRING, s, s, s, kMin),
    Function1(u"CHAR", FC_STRING, r, s),
    Function1(u"ASCII", FC_STRING, s, i),
    Function2(u"LEFT", FC_STRING, s, r, s, u"LEFT(%1,(CASE WHEN %2 >= 0 THEN %2 ELSE NULL END))"),
    Function2(u"RIGHT", FC_STRING, s, r, s, u"RIGHT(%1,(CASE WHEN %2 >= 0 THEN %2 ELSE NULL END))"),
    Function3(u"MID", FC_STRING, s, r, r, s,
        u"SUBSTRING(%1,cast(%2 as int),(CASE WHEN cast(%3 as int) >= 0 THEN cast(%3 as int) ELSE NULL END))"),
    Function2(u"MID", FC_STRING, s, r, s, u"SUBSTRING(%1,cast(%2 as int),LEN(%1))"),
    Function1(u"SPACE", FC_STRING, r, s),
    Function2(u"FIND", FC_STRING, s, s, i, u"CHARINDEX(%2,%1)"),
    Function3(u"FIND", FC_STRING, s, s, r, i, u"CHARINDEX(%2,%1,cast(%3 as int))"),
    Function3(u"REPLACE", FC_STRING, s, s, s, s),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"LEN", FC_STRING, s, i),
    Function1(u"LTRIM", FC_STRING, s, s),
    Function1(u"RTRIM", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s, u"LTRIM(RTRIM(%1))"),
    Object(&MakeStringMatch<TSQLStringMatchFunction::Contains>),
    Object(&MakeStringMatch<TSQLStringMatchFunction::StartsWith>),
    Object(&MakeStringMatch<TSQLStringMatchFunction::EndsWith>),

    Function3(u"IIF", FC_LOGICAL, b, r, r, r, kIifOfTwo),
    Function3(u"IIF", FC_LOGICAL, b, i, i, i, kIifOfTwo),
    Function3(u"IIF", FC_LOGICAL, b, s, s, s, kIifOfTwo),
    Function3(u"IIF", FC_LOGICAL, b, t, t, t, kIifOfTwo),
    Function3(u"IIF", FC_LOGICAL, b, d, d, d, kIifOfTwo),
    Function3(u"IIF", FC_LOGICAL, b, b, b, b, u"((%1 AND %2) OR ((NOT %1) AND %3))"),
    Function4(u"IIF", FC_LOGICAL, b, r, r, r, r, kIifOfThree),
    Function4(u"IIF", FC_LOGICAL, b, i, i, i, i, kIifOfThree),
    Function4(u"IIF", FC_LOGICAL, b, s, s, s, s, kIifOfThree),
    Function4(u"IIF", FC_LOGICAL, b, t, t, t, t, kIifOfThree),
    Function4(u"IIF", FC_LOGICAL, b, d, d, d, d, kIifOfThree),

    DatepartFunction1(u"DATENAME", t, s, nullptr),
    DatepartFunction1(u"DATEPART", t, i, nullptr),
    DatepartFormulaForCustomSOW(DATEPART, DP_WEEK, kWeekOfYear),
    DatepartFormulaForCustomSOW(DATENAME, DP_WEEK,
        u"CAST(((7 + (DATEPART(dayofyear,%2) - 1) + ( (7 + DATEPART(weekday, DATEADD(day,-DATEPART(dayofyear,%2)+1, "
        u"%2)) - %3) % 7 )) / 7) as nvarchar)"),
    Function1(u"YEAR", FC_DATE, t, i, u"DATEPART(year,%1)"),
    Function1(u"MONTH", FC_DATE, t, i, u"DATEPART(month,%1)"),
    Function1(u"DAY", FC_DATE, t, i, u"DATEPART(day,%1)"),
    DatepartFunction2(u"DATEADD", r, t, t, nullptr),
    DatepartFunction2(u"DATEADD", i, t, t, nullptr),
    DatepartFunction2(u"DATEDIFF", t, t, i, nullptr),
    DatepartFormulaForCustomSOW(
        DATEDIFF, DP_WEEK, u"DATEDIFF(week, DATEADD(day, 1 - %4, %2), DATEADD(day, 1 - %4, %3))"),
    DatepartFunction1(u"DATETRUNC", t, t, u"DATEADD(%1, DATEDIFF(%1, 0, %2), 0)"),
    DatepartFormula(DATETRUNC, DP_WEEK, u"( DATEADD(day, DATEDIFF(day, 0, %2), 0) - (DATEPART(weekday, %2) - 1) )"),
    DatepartFormulaForCustomSOW(
        DATETRUNC, DP_WEEK, u"( DATEADD(day, DATEDIFF(day, 0, %2), 0) - ((7 + DATEPART(weekday, %2) - %3) % 7) )"),
    DatepartFormula(
        DATETRUNC, DP_SECOND, u"DATEADD(second, DATEPART(second, %2), DATEADD(minute, DATEDIFF(minute, 0, %2), 0))"),

    Function2(u"MAX", FC_DATE, t, t, t, kMax),
    Function2(u"MAX", FC_DATE, d, d, d, kMax),
    Function2(u"MIN", FC_DATE, t, t, t, kMin),
    Function2(u"MIN", FC_DATE, d, d, d, kMin),
    Function0(u"NOW", FC_DATE, t, u"GETDATE()"),
    Function0(u"TODAY", FC_DATE, d, u"DATEADD(DAY, DATEDIFF(DAY, 0, GETDATE()), 0)"),

    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"SUM", FC_AGGREGATE, i, i, u"SUM(CAST(%1 as BIGINT))", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, i, r, u"AVG(cast(%1 as float))", u"%1"),
    Agg(u"STDEV", FC_AGGREGATE, r, r, u"STDEV(%1)", u"NULL"),
    Agg(u"STDEVP", FC_AGGREGATE, r, r, u"STDEVP(%1)", u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg(u"VAR", FC_AGGREGATE, r, r, u"VAR(%1)", u"NULL"),
    Agg(u"VARP", FC_AGGREGATE, r, r, u"VARP(%1)", u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)"),
    Agg(u"COUNT", FC_AGGREGATE, b, i, u"COUNT_BIG(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)", kCountOfBool),
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT_BIG(%1)", kCountOfValue),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT_BIG(%1)", kCountOfValue),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT_BIG(%1)", kCountOfValue),
    Agg(u"COUNTD", FC_AGGREGATE, b, i, u"COUNT_BIG(DISTINCT (CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END))",
        kCountOfBool),
    Agg(u"COUNTD", FC_AGGREGATE, r, i, u"COUNT_BIG(DISTINCT %1)", kCountOfValue),
    Agg(u"COUNTD", FC_AGGREGATE, s, i, u"COUNT_BIG(DISTINCT %1)", kCountOfValue),
    Agg(u"COUNTD", FC_AGGREGATE, t, i, u"COUNT_BIG(DISTINCT %1)", kCountOfValue),
    Agg(u"MIN", FC_AGGREGATE, b, b, u"(MIN(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)=1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, r, r, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, i, i, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, s, s, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, t, t, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, d, d, u"MIN(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, b, b, u"(MAX(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)=1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, r, r, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, i, i, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, s, s, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, t, t, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, d, d, u"MAX(%1)", u"%1"),
    Agg(u"COLLECT", FC_AGGREGATE, g, g, u"(collect %1)", u"%1"),

    Function2(Expression::SYSFN_NUMBIN, FC_INTERNAL, r, r, i, u"FLOOR(%1 / %2)"),
};

} // namespace TSQLRows

// The table is made on the first call and shared from then on, so the reference stays valid while
// the program runs, and a dialect built during start-up cannot meet it unbuilt. TSQLDialect's
// constructor reaches it through DefineFunctions.
const FunctionTable::Table &TSQLFunctionTable()
{
    // C++ makes the initialisation of a local static thread-safe, so concurrent first calls still
    // build one table.
    static const FunctionTable::Table table = FunctionTable::MakeTable("T-SQL", TSQLRows::kTSQLRows);
    return table;
}
