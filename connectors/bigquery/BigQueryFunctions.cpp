/*
 * Writes the SQL of functions that BigQuery needs spelled out in its own way. Replace and split
 * are function objects that rewrite their constant arguments before filling a template. The other
 * builders return templates in which %1, %2 and %3 stand for the arguments, or a function made
 * from such a template. Where a template needs a NULL of a given type it asks the dialect, since
 * the legacy and the standard dialect write it differently.
 */
#include "connectors/bigquery/BigQueryFunctions.h"

#include "connectors/bigquery/BigQueryDialect.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace BigQueryFunctionText {

using Expression::Type;

// %3 counts pieces from 0. For a-b-c split at "-", %3 = 2 skips "a-" and "b-" and captures "c",
// the $ standing in for the delimiter missing after the last piece. With %3 = 3 there are too few
// delimiters, nothing matches and the result is NULL.
constexpr const char16_t *kSplit = u"IF(%3 = 0, REGEXP_EXTRACT(%1,'(.*?)(?:%2|$)'), "
                                   u"REGEXP_EXTRACT(%1,'(?:.*?%2){%3}(.*?)(?:%2|$)'))";
// SAFE_OFFSET counts from 0 and gives NULL past the last match, where a plain OFFSET would fail
// the query.
constexpr const char16_t *kRegexpExtractNth = u"REGEXP_EXTRACT_ALL(%1,%2)[SAFE_OFFSET(%3)]";

// Null unless the argument is a constant text; Format then leaves that argument's SQL as it
// stands.
const TString *LiteralText(const Expression::FormatArgument &argument)
{
    return argument.literal ? argument.literal->GetStringIfText() : nullptr;
}

const BigQueryDialect &BigQueryOf(const BaseDialect &dialect)
{
    const auto *bigQuery = dynamic_cast<const BigQueryDialect *>(&dialect);
    COR_CHECK(bigQuery);
    return *bigQuery;
}

TString RealNull(const BaseDialect &dialect)
{
    return BigQueryOf(dialect).FormatNULLExpression(Type::Real);
}

// The population deviation's or variance's sum of squares, by COUNT, SUM and POW.
TString PopulationSpread(const BaseDialect &dialect, const char16_t *open, const char16_t *close)
{
    // Computes (n * sum of squares - square of the sum) / n^2. For 1 and 3 that is (2 * 10 - 16) /
    // 4 = 1. COUNT skips NULLs, so a group without values takes the ELSE and never divides by
    // zero; a single value gives 0.0 directly.
    return TString(u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN ") + open +
        u"(COUNT(%1) * SUM(POW(%1,2)) - POW(SUM(%1), 2) ) / POW(COUNT(%1),2)" + close + u" ELSE " + RealNull(dialect) +
        u" END)";
}

} // namespace BigQueryFunctionText

BigQueryReplaceFunction::BigQueryReplaceFunction(const BaseDialect &dialect)
    : Function(TString(u"REPLACE"), Expression::FC_STRING, Expression::Type::Str, true,
          {Expression::Type::Str, Expression::Type::Str, Expression::Type::Str})
    , m_dialect(dialect)
{ }

TString BigQueryReplaceFunction::Format(const Expression::FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    std::vector<TString> texts = Expression::ArgumentTexts(arguments);
    // The search text becomes a pattern, so its special characters must lose their meaning: a.b is
    // written 'a\\.b', which the pattern reads as a\.b. The escaping adds no quotes, hence the
    // ones here.
    if (const TString *search = BigQueryFunctionText::LiteralText(arguments[1]))
        texts[1] = u"'" + BigQueryDialect::EscapeRegexDelimiter(*search) + u"'";
    // REGEXP_REPLACE reads a backslash in the replacement as the start of a group reference, so it
    // is doubled for that and again by the quoting: a\b ends up as 'a\\\\b'.
    if (const TString *replacement = BigQueryFunctionText::LiteralText(arguments[2]))
        texts[2] = m_dialect.QuoteStringLiteral(TString(*replacement).replace(u"\\", u"\\\\"));
    return Expression::TranslateFormula(TString(u"REGEXP_REPLACE(%1,%2,%3)"), texts);
}

BigQuerySplitFunction::BigQuerySplitFunction(const BaseDialect &dialect)
    : NativeSplitFunction(dialect, TString(BigQueryFunctionText::kSplit), TString())
{
    // Turns a token number counted from 1 into the template's count from 0, so token 1 takes the
    // %3 = 0 branch.
    SetSubtractOneFromTokenNum(true);
    SetConvertNullToEmptyString(true);
    // The delimiter lands inside the template's quoted pattern, so it is escaped without quotes of
    // its own. An unescaped "|" would be read as an alternation.
    SetEscapeDelimiterFn(
        [](const TString &delimiter, const BaseDialect &) { return BigQueryDialect::EscapeRegexDelimiter(delimiter); });
}

TString BigQuerySplitFunction::Format(const Expression::FormatArguments &arguments, bool flag) const
{
    RequireArgs(arguments.size());
    // The number becomes a repeat count inside the pattern literal, where a column or expression
    // cannot stand. A constant of another type, such as a real, is refused as well.
    const std::optional<DataValue> &token = arguments[2].literal;
    if (!token || token->IsSpecial() || token->GetDataType() != DT_INTEGER)
        throw DataSourceException(TString(u"SPLIT takes only a constant token number on this server."),
            DataSourceExceptionTypes::kQueryCompile);
    return NativeSplitFunction::Format(arguments, flag);
}

namespace BigQueryTableRows {

Expression::FunctionRef MakeReplace(const BaseDialect &dialect)
{
    return std::make_shared<BigQueryReplaceFunction>(dialect);
}

Expression::FunctionRef MakeSplit(const BaseDialect &dialect)
{
    return std::make_shared<BigQuerySplitFunction>(dialect);
}

Expression::FunctionRef MakeRegexpExtractNth(const BaseDialect &dialect)
{
    const TString formula(BigQueryFunctionText::kRegexpExtractNth);
    return std::make_shared<NativeRegexpExtractNthFunction>(dialect, formula, formula);
}

TString Extreme(const BaseDialect &dialect, Expression::Type type, bool greatest)
{
    const BigQueryDialect &bigQuery = BigQueryFunctionText::BigQueryOf(dialect);
    // This is the branch for a NULL on either side. Without it the comparison would not be true
    // and the CASE would return %2, even when %2 is the known value.
    const TString bothKnown = u"(CASE WHEN " + bigQuery.FormatIsNull(TString(u"%1")) + u" OR " +
        bigQuery.FormatIsNull(TString(u"%2")) + u" THEN ";
    const TString comparison(greatest ? u" > " : u" < ");
    // Dates are compared as timestamps, but the chosen argument is returned unconverted.
    if (type == Expression::Type::Date)
        return bothKnown + u"NULL WHEN TIMESTAMP(%1)" + comparison + u"TIMESTAMP(%2) THEN %1 ELSE %2 END)";
    return bothKnown + bigQuery.FormatNULLExpression(type) + u" WHEN %1" + comparison + u"%2 THEN %1 ELSE %2 END)";
}

TString SquareRoot(const BaseDialect &dialect)
{
    // A NULL argument fails the test and passes through SQRT, which gives NULL again.
    return u"(CASE WHEN %1 < 0 THEN " + BigQueryFunctionText::RealNull(dialect) + u" ELSE SQRT(%1) END)";
}

TString NaturalLogarithm(const BaseDialect &dialect)
{
    // Zero, negative and NULL arguments all miss the condition and give NULL, so LN is not asked
    // for a value it would reject.
    return u"(CASE WHEN %1 > 0 THEN LN(%1) ELSE " + BigQueryFunctionText::RealNull(dialect) + u" END)";
}

TString Logarithm10(const BaseDialect &dialect)
{
    return u"(CASE WHEN %1 > 0 THEN LOG10(%1) ELSE " + BigQueryFunctionText::RealNull(dialect) + u" END)";
}

TString Logarithm2(const BaseDialect &dialect)
{
    return u"(CASE WHEN %1 > 0 THEN LOG2(%1) ELSE " + BigQueryFunctionText::RealNull(dialect) + u" END)";
}

TString PopulationDeviation(const BaseDialect &dialect)
{
    return BigQueryFunctionText::PopulationSpread(dialect, u"SQRT(", u")");
}

TString PopulationVariance(const BaseDialect &dialect)
{
    return BigQueryFunctionText::PopulationSpread(dialect, u"(", u")");
}

} // namespace BigQueryTableRows
