#pragma once

#include "platform/cordata/DialectFunctions.h"

class BaseDialect;

// REPLACE(text, search, replacement) through REGEXP_REPLACE, which reads the search text as a
// pattern and a backslash in the replacement as a group reference: a literal search text is
// escaped to match only itself, a backslash in a literal replacement to stand for itself. A search
// text from a column stays a pattern.
class BigQueryReplaceFunction : public Expression::Function
{
public:
    explicit BigQueryReplaceFunction(const BaseDialect &dialect);

    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;

private:
    const BaseDialect &m_dialect;
};

// SPLIT through REGEXP_EXTRACT: the token is the repeat count inside the pattern, a string literal,
// so like the delimiter it must be a constant (DataSourceException, type 14).
class BigQuerySplitFunction : public NativeSplitFunction
{
public:
    explicit BigQuerySplitFunction(const BaseDialect &dialect);

    TString Format(const Expression::FormatArguments &arguments, bool flag) const override;
};

// What the two BigQuery tables share: their function objects, and the templates composed on the
// dialect being built from its FormatIsNull and its NULL expressions.
namespace BigQueryTableRows {

Expression::FunctionRef MakeReplace(const BaseDialect &dialect);
Expression::FunctionRef MakeSplit(const BaseDialect &dialect);
Expression::FunctionRef MakeRegexpExtractNth(const BaseDialect &dialect);

// MAX or MIN of two values: NULL when either is NULL (the NULL of the type, a plain one for dates,
// which compare as timestamps).
TString Extreme(const BaseDialect &dialect, Expression::Type type, bool greatest);
template<Expression::Type type, bool greatest>
TString ExtremeOf(const BaseDialect &dialect)
{
    return Extreme(dialect, type, greatest);
}

// The rows closed by the real NULL expression.
TString SquareRoot(const BaseDialect &dialect);
TString NaturalLogarithm(const BaseDialect &dialect);
TString Logarithm10(const BaseDialect &dialect);
TString Logarithm2(const BaseDialect &dialect);
TString PopulationDeviation(const BaseDialect &dialect);
TString PopulationVariance(const BaseDialect &dialect);

} // namespace BigQueryTableRows

// The templates the two tables have word for word.
namespace BigQueryTableTexts {

constexpr const char16_t *kTrim = u"REGEXP_REPLACE( IFNULL(%1,STRING(NULL)), '(^\\\\s+)|(\\\\s+$)', '' )";
constexpr const char16_t *kMidFrom =
    u"(CASE WHEN %2 >= 1 THEN SUBSTR(%1, %2) WHEN %2 <  1 THEN SUBSTR(%1, 1) ELSE STRING(NULL) END)";
constexpr const char16_t *kMidFromFor =
    u"(CASE WHEN %2 >= 1 AND %3 >= 0 THEN SUBSTR(%1, %2, %3) WHEN %2 >= 1 THEN SUBSTR(%1, %2, 0) WHEN %3 >= 0 THEN "
    u"SUBSTR(%1, 1, %3) ELSE STRING(NULL) END)";
constexpr const char16_t *kRound = u"CASE WHEN %2 = 0 THEN ROUND(%1) ELSE ROUND(%1*POW(10,%2))/POW(10,%2) END ";
constexpr const char16_t *kIfNull = u"IFNULL(%1, %2)";
constexpr const char16_t *kZeroIfNull = u"IFNULL(%1, 0)";
constexpr const char16_t *kBoolIsNull = u"(CASE WHEN %1 THEN 0 WHEN NOT %1 THEN 0 ELSE 1 END)=1";
constexpr const char16_t *kIsDate = u"(TIMESTAMP(%1) IS NOT NULL)";
constexpr const char16_t *kDateOfText = u"TIMESTAMP(DATE(TIMESTAMP(%1)))";
constexpr const char16_t *kIif4 = u"(CASE WHEN %1 THEN %2 WHEN NOT %1 THEN %3 ELSE %4 END)";
constexpr const char16_t *kPow = u"POW(%1,%2)";
constexpr const char16_t *kCountOne = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";
constexpr const char16_t *kCountOneOfBool = u"(CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 1 ELSE 0 END)";
// The value of a population deviation or variance over one row: 0, or NULL for a NULL value.
constexpr const char16_t *kZeroUnlessNull = u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)";
constexpr const char16_t *kHexbinX =
    u"(((CASE WHEN (ABS((%2) - (ROUND( ( (%2) / SQRT(3.0) ), 0 ) * SQRT(3.0)))) + SQRT(3.0) * ((ABS((%1) - (ROUND( "
    u"( (%1) / 3.0 ), 0 ) * 3.0))) - 1.0) > 0.0 THEN 1.5 ELSE 0.0 END) - (CASE WHEN ((%1) - (ROUND( ( (%1) / 3.0 ), "
    u"0 ) * 3.0) < 0.0) AND ((CASE WHEN (ABS((%2) - (ROUND( ( (%2) / SQRT(3.0) ), 0 ) * SQRT(3.0)))) + SQRT(3.0) * "
    u"((ABS((%1) - (ROUND( ( (%1) / 3.0 ), 0 ) * 3.0))) - 1.0) > 0.0 THEN SQRT(3.0) / 2.0 ELSE 0.0 END) > 0.0) THEN "
    u"3.0 ELSE 0.0 END)) + (ROUND( ( (%1) / 3.0 ), 0 ) * 3.0))";
constexpr const char16_t *kHexbinY =
    u"ROUND( (((CASE WHEN (ABS((%2) - (ROUND( ( (%2) / SQRT(3.0) ), 0 ) * SQRT(3.0)))) + SQRT(3.0) * ((ABS((%1) - "
    u"(ROUND( ( (%1) / 3.0 ), 0 ) * 3.0))) - 1.0) > 0.0 THEN SQRT(3.0) / 2.0 ELSE 0.0 END) - (CASE WHEN ((%2) - "
    u"(ROUND( ( (%2) / SQRT(3.0) ), 0 ) * SQRT(3.0)) < 0.0) AND ((CASE WHEN (ABS((%2) - (ROUND( ( (%2) / SQRT(3.0) "
    u"), 0 ) * SQRT(3.0)))) + SQRT(3.0) * ((ABS((%1) - (ROUND( ( (%1) / 3.0 ), 0 ) * 3.0))) - 1.0) > 0.0 THEN "
    u"SQRT(3.0) / 2.0 ELSE 0.0 END) > 0.0) THEN SQRT(3.0) ELSE 0.0 END)) + (ROUND( ( (%2) / SQRT(3.0) ), 0 ) * "
    u"SQRT(3.0))), 3)";

} // namespace BigQueryTableTexts
