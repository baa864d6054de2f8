#include "connectors/hive/HiveFunctions.h"

#include "connectors/hive/HiveDialect.h"

namespace HiveFunctionText {

// The text of a string literal argument; null for any other argument.
const TString *LiteralText(const Expression::FormatArgument &argument)
{
    return argument.literal ? argument.literal->GetStringIfText() : nullptr;
}

// A replacement that stands for itself: REGEXP_REPLACE reads "$" as a group reference and "\" as
// an escape there.
TString EscapeReplacement(const TString &replacement)
{
    TString escaped;
    escaped.reserve(replacement.size());
    for (const char16_t character : replacement) {
        if (character == u'$' || character == u'\\')
            escaped.push_back(u'\\');
        escaped.push_back(character);
    }
    return escaped;
}

} // namespace HiveFunctionText

HiveInSetOperator::HiveInSetOperator(TString name, bool isIn) : SQLInSetOperator(std::move(name), isIn)
{
    argumentTypes.push_back(Expression::Type::InSetOperand);
    argumentTypes.push_back(Expression::Type::InSetOperand);
}

TString HiveInSetOperator::Format(const Expression::FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    const TString &subject = arguments.front().text;
    TString tests;
    for (size_t index = 1; index < arguments.size(); ++index)
        tests += (index > 1 ? u" OR " : u"") + subject + u" = " + arguments[index].text;
    return IsIn() ? u"(" + tests + u")" : u"(NOT (" + tests + u"))";
}

HiveReplaceFunction::HiveReplaceFunction(const BaseDialect &dialect)
    : Function(TString(u"REPLACE"), Expression::FC_STRING, Expression::Type::Str, true,
          {Expression::Type::Str, Expression::Type::Str, Expression::Type::Str})
    , m_dialect(dialect)
{ }

TString HiveReplaceFunction::Format(const Expression::FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    std::vector<TString> texts = Expression::ArgumentTexts(arguments);
    if (const TString *search = HiveFunctionText::LiteralText(arguments[1]))
        texts[1] = HiveDialect::EscapeSplitDelimiter(*search, m_dialect);
    if (const TString *replacement = HiveFunctionText::LiteralText(arguments[2])) {
        texts[2] = m_dialect.FormatDataValue(
            DataValue(GetUnknownCollation(), HiveFunctionText::EscapeReplacement(*replacement)));
    }
    return Expression::TranslateFormula(TString(u"REGEXP_REPLACE(%1,%2,%3)"), texts);
}
