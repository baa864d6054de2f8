/*
 * Builds the SQL that fixed formulas can't express for Hive and the servers speaking its SQL. The
 * two Format methods check the argument count, then assemble text from arguments already rendered
 * as SQL; REPLACE also looks behind the rendered text for literals, which it escapes anew before
 * filling its REGEXP_REPLACE template. The remaining functions give the function tables boolean
 * CASE templates, with %1 still open, and ready-made regular expression and split objects.
 */
#include "connectors/hive/HiveFunctions.h"

#include "connectors/hive/HiveDialect.h"

namespace HiveFunctionText {

// The text of a string literal argument; null for any other argument.
const TString *LiteralText(const Expression::FormatArgument &argument)
{
    return argument.literal ? argument.literal->GetStringIfText() : nullptr;
}

// A replacement that stands for itself: a backslash before each character the server's
// REGEXP_REPLACE reads as its own there.
TString EscapeReplacement(const TString &replacement, std::u16string_view specials)
{
    TString escaped;
    escaped.reserve(replacement.size());
    for (const char16_t character : replacement) {
        // With both specials "$5" becomes "\$5"; with the backslash alone it stays "$5".
        if (specials.find(character) != std::u16string_view::npos)
            escaped.push_back(u'\\');
        escaped.push_back(character);
    }
    return escaped;
}

// A boolean as a CASE of its two values, anything else (NULL) the null text of the result type.
TString BooleanCase(
    const BaseDialect &dialect, const char16_t *whenTrue, const char16_t *whenFalse, Expression::Type type)
{
    // FormatNullText is called through the ODBC class, so a dialect outside that family can't be
    // used here.
    const auto *odbc = dynamic_cast<const GenericODBCDetectedDialect *>(&dialect);
    COR_CHECK(odbc);
    return TString(u"(CASE\n\tWHEN %1 = TRUE THEN ") + whenTrue + u"\n\tWHEN NOT %1 = TRUE THEN " + whenFalse +
        u"\n\tELSE " + odbc->FormatNullText(type) + u" END)";
}

} // namespace HiveFunctionText

HiveInSetOperator::HiveInSetOperator(TString name, bool isIn) : SQLInSetOperator(std::move(name), isIn)
{
    argumentTypes.push_back(Expression::Type::InSetOperand);
    argumentTypes.push_back(Expression::Type::InSetOperand);
}

TString HiveInSetOperator::Format(const Expression::FormatArguments &arguments, bool) const
{
    // Has to come first: front() needs an argument, and a subject without values would leave an
    // empty "()".
    RequireArgs(arguments.size());
    const TString &subject = arguments.front().text;
    TString tests;
    // Starts at 1 because argument 0 is the subject, whose text is repeated in every test. A NULL
    // value makes its test NULL, so NOT IN then yields false or NULL but not true, as a native NOT
    // IN does.
    for (size_t index = 1; index < arguments.size(); ++index)
        tests += (index > 1 ? u" OR " : u"") + subject + u" = " + arguments[index].text;
    return IsIn() ? u"(" + tests + u")" : u"(NOT (" + tests + u"))";
}

// Only a reference to the dialect and a view of the special characters are kept, so both must
// outlive the function; the class's two constants do.
HiveReplaceFunction::HiveReplaceFunction(const BaseDialect &dialect, const char16_t *replacementSpecials)
    : Function(TString(u"REPLACE"), Expression::FC_STRING, Expression::Type::Str, true,
          {Expression::Type::Str, Expression::Type::Str, Expression::Type::Str})
    , m_dialect(dialect)
    , m_replacementSpecials(replacementSpecials)
{ }

TString HiveReplaceFunction::Format(const Expression::FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    std::vector<TString> texts = Expression::ArgumentTexts(arguments);
    if (const TString *search = HiveFunctionText::LiteralText(arguments[1]))
        texts[1] = HiveDialect::EscapeSplitDelimiter(*search, m_dialect);
    if (const TString *replacement = HiveFunctionText::LiteralText(arguments[2])) {
        // The pattern-level escape comes before the dialect's quoting, so that the added
        // backslashes are themselves written as part of the SQL literal.
        texts[2] = m_dialect.FormatDataValue(
            DataValue(GetUnknownCollation(), HiveFunctionText::EscapeReplacement(*replacement, m_replacementSpecials)));
    }
    return Expression::TranslateFormula(TString(u"REGEXP_REPLACE(%1,%2,%3)"), texts);
}

TString HiveFamilyRows::BooleanToText(const BaseDialect &dialect)
{
    return HiveFunctionText::BooleanCase(dialect, u"'1'", u"'0'", Expression::Type::Str);
}

TString HiveFamilyRows::BooleanToInteger(const BaseDialect &dialect)
{
    return HiveFunctionText::BooleanCase(dialect, u"1", u"0", Expression::Type::Int);
}

TString HiveFamilyRows::BooleanToReal(const BaseDialect &dialect)
{
    return HiveFunctionText::BooleanCase(dialect, u"1.0", u"0.0", Expression::Type::Real);
}

Expression::FunctionRef HiveFamilyRows::MakeRegexpExtractNth(const BaseDialect &dialect)
{
    // The second template adds the parentheses on the server: 'b+' becomes '(b+)', so that group 1
    // exists.
    return std::make_shared<NativeRegexpExtractNthFunction>(
        dialect, TString(u"REGEXP_EXTRACT(%1,%2,%3)"), TString(u"REGEXP_EXTRACT(%1,CONCAT('(',%2,')'),%3)"));
}

Expression::FunctionRef HiveFamilyRows::MakeSplitPart(const BaseDialect &dialect)
{
    return std::make_shared<NativeSplitFunction>(dialect, TString(u"SPLIT_PART(%1, %2, %3)"), TString());
}
