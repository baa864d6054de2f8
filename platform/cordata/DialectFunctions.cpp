/*
 * Writes the SQL text of SPLIT, REGEXP_EXTRACT_NTH and the IN tests from the arguments of a call.
 * Each Format checks the argument count first, then looks at literal arguments to pick a template
 * or refuse the call while the query is being written. NativeSplitFunction and
 * NativeRegexpExtractNthFunction fill in templates given by the dialect, whereas
 * RecursiveSplitFunction nests the dialect's own text functions, one level per token. The objects
 * hold only their settings, so the setters have to be called before the Format calls they are
 * meant to affect.
 */
#include "platform/cordata/DialectFunctions.h"

#include "platform/cordata/BaseDialect.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

namespace {

using DataSourceExceptionTypes::kQueryCompile;
using Expression::Type;

[[noreturn]] void RefuseCall(const TString &text)
{
    throw DataSourceException(text, kQueryCompile);
}

// The value of an integer literal argument; none for any other argument.
std::optional<int64_t> LiteralInteger(const Expression::FormatArgument &argument)
{
    if (!argument.literal || argument.literal->IsSpecial() || argument.literal->GetDataType() != DT_INTEGER)
        return std::nullopt;
    return argument.literal->GetInt();
}

// The text of a string literal argument; null for any other argument.
const TString *LiteralText(const Expression::FormatArgument &argument)
{
    return argument.literal ? argument.literal->GetStringIfText() : nullptr;
}

// A number as an operand: a negative one in parentheses, so that no template turns it into "--".
TString NumberOperand(int64_t value)
{
    const TString text = TString::number(static_cast<long long>(value));
    // For example, a template holding "x-%3" would become "x--2" for -2, and "--" starts a comment
    // in SQL; with the parentheses it becomes "x-(-2)".
    return value < 0 ? u"(" + text + u")" : text;
}

} // namespace

NativeSplitFunction::NativeSplitFunction(const BaseDialect &dialect, TString positiveFormula, TString negativeFormula)
    : Function(TString(u"SPLIT"), Expression::FC_STRING, Type::Str, false, {Type::Str, Type::Str, Type::Int})
    , m_dialect(dialect)
    , m_positive(std::move(positiveFormula))
    , m_negative(std::move(negativeFormula))
{
    COR_CHECK(!m_positive.empty());
    // Both templates are filled from exactly three texts, so a higher placeholder would have
    // nothing to stand for. An empty second template is allowed and means that negative tokens are
    // not supported.
    COR_CHECK(Expression::HighestPlaceholder(m_positive) <= 3 && Expression::HighestPlaceholder(m_negative) <= 3);
}

TString NativeSplitFunction::Positive(const std::vector<TString> &texts, const TString &token) const
{
    return Expression::TranslateFormula(m_positive, {texts[0], texts[1], token});
}

TString NativeSplitFunction::Negative(const std::vector<TString> &texts, const TString &token) const
{
    return Expression::TranslateFormula(m_negative, {texts[0], texts[1], token});
}

TString NativeSplitFunction::Format(const Expression::FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    std::vector<TString> texts = Expression::ArgumentTexts(arguments);
    if (m_escape) {
        const TString *delimiter = LiteralText(arguments[1]);
        if (!delimiter)
            RefuseCall(TString(u"SPLIT takes only a constant delimiter on this server."));
        if (delimiter->find(u'\0') != TString::npos)
            RefuseCall(TString(u"The delimiter of SPLIT holds a NUL character."));
        // The function gets the literal's value, not its SQL text, and its result replaces the
        // whole argument, so any quoting needed has to come from the function.
        texts[1] = m_escape(*delimiter, m_dialect);
    }

    TString result;
    if (const std::optional<int64_t> literal = LiteralInteger(arguments[2])) {
        const int64_t token = *literal;
        if (token == 0)
            RefuseCall(TString(u"SPLIT counts tokens from 1, or from -1 at the end: token 0 does not exist."));
        if (token < 0 && m_negative.empty())
            RefuseCall(TString(u"This server's SPLIT counts tokens from the start only: the token must be 1 or more."));
        // Only tokens counted from the start are shifted: with m_subtractOne set, 1 becomes 0 and
        // 3 becomes 2, while -2 is still passed as "(-2)".
        result = token > 0 ? Positive(texts, NumberOperand(m_subtractOne ? token - 1 : token))
                           : Negative(texts, NumberOperand(token));
    } else {
        // The parentheses keep an expression such as "a + b" whole in the comparisons and the
        // subtraction. The text is repeated in each branch, so the server may evaluate the
        // expression more than once.
        const TString token = u"(" + texts[2] + u")";
        result =
            u"(CASE WHEN " + token + u" >= 1 THEN " + Positive(texts, m_subtractOne ? u"(" + token + u" - 1)" : token);
        if (!m_negative.empty())
            result += u" WHEN " + token + u" <= -1 THEN " + Negative(texts, token);
        // A token of 0 or NULL meets neither test and ends here, as does a negative one when there
        // is no second template. A literal would have been refused for the same values, but here
        // the value is known only to the server.
        result += u" ELSE NULL END)";
    }
    // COALESCE stands around the whole CASE, so the NULL of its ELSE branch becomes the empty text
    // as well.
    return m_nullToEmpty ? u"COALESCE(" + result + u", " + m_dialect.QuoteStringLiteral(TString()) + u")" : result;
}

NativeRegexpExtractNthFunction::NativeRegexpExtractNthFunction(
    const BaseDialect &dialect, TString formula, TString noGroupFormula)
    : Function(
          TString(u"REGEXP_EXTRACT_NTH"), Expression::FC_STRING, Type::Str, false, {Type::Str, Type::Str, Type::Int})
    , m_dialect(dialect)
    , m_formula(std::move(formula))
    , m_noGroupFormula(std::move(noGroupFormula))
{
    COR_CHECK(!m_formula.empty());
    COR_CHECK(Expression::HighestPlaceholder(m_formula) <= 3 && Expression::HighestPlaceholder(m_noGroupFormula) <= 3);
}

// Scans the pattern once, keeping track of whether it is inside a bracket expression, and stops at
// the first capturing group. In "(?:a)(b)" the first parenthesis is passed over because "?:"
// follows it, and the second gives true.
bool NativeRegexpExtractNthFunction::HasCapturingGroup(const TString &pattern)
{
    bool inClass = false;
    for (size_t index = 0; index < pattern.size(); ++index) {
        const char16_t character = pattern[index];
        // Tested ahead of the bracket state, so the character after a backslash neither closes a
        // bracket expression nor opens a group.
        if (character == u'\\') {
            ++index;
            continue;
        }
        if (inClass) {
            inClass = character != u']';
            continue;
        }
        if (character == u'[') {
            inClass = true;
            // A ']' first in the expression (after an optional '^') is one of its characters.
            if (index + 1 < pattern.size() && pattern[index + 1] == u'^')
                ++index;
            // In "[^](]" both the '^' and the first ']' are stepped over, so the '(' still counts
            // as inside the brackets and the result is false.
            if (index + 1 < pattern.size() && pattern[index + 1] == u']')
                ++index;
            continue;
        }
        if (character != u'(')
            continue;
        const std::u16string_view rest = std::u16string_view(pattern).substr(index + 1);
        if (rest.empty() || rest.front() != u'?')
            return true;
        // Named groups capture too: "(?<name>" and "(?P<name>", but not the look-behinds.
        if (rest.substr(0, 3) == u"?P<" ||
            (rest.substr(0, 2) == u"?<" && rest.substr(0, 3) != u"?<=" && rest.substr(0, 3) != u"?<!"))
            return true;
    }
    return false;
}

TString NativeRegexpExtractNthFunction::Format(const Expression::FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    const TString *pattern = LiteralText(arguments[1]);
    // The pattern can be examined only when it is a literal. A computed pattern takes the first
    // template, as does a literal without a group when no second template was given.
    const bool noGroup = pattern && !m_noGroupFormula.empty() && !HasCapturingGroup(*pattern);
    return Expression::TranslateFormula(noGroup ? m_noGroupFormula : m_formula, Expression::ArgumentTexts(arguments));
}

RecursiveSplitFunction::RecursiveSplitFunction(const BaseDialect &dialect, TString reverseFormula)
    : Function(TString(u"SPLIT"), Expression::FC_STRING, Type::Str, false, {Type::Str, Type::Str, Type::Int})
    , m_dialect(dialect)
    , m_reverse(std::move(reverseFormula))
{
    COR_CHECK(Expression::HighestPlaceholder(m_reverse) <= 1);
}

// Writes one call through the dialect's own row for the given name and argument types, so the
// pieces of SPLIT follow the server's spelling of these functions. A dialect without such a row
// cannot write SPLIT this way, and the call is refused.
TString RecursiveSplitFunction::Call(
    const char16_t *name, std::vector<Type> types, const std::vector<TString> &texts) const
{
    const Expression::FunctionRef row =
        m_dialect.ResolveDependentFunction(Expression::FunctionReference{TString(name), std::move(types)}, true);
    if (!row)
        RefuseCall(TFormatString(u"The server has no %1 function to write SPLIT with.").arg(name).str());
    Expression::FormatArguments arguments(texts.begin(), texts.end());
    return row->Format(arguments, false);
}

// Every level before the last cuts off the text up to and including the first delimiter; the last
// keeps what stands before the next one. For token 2 of "a-b-c", level 1 finds the delimiter at 2
// and takes the text from 3, "b-c"; level 2 again finds it at 2 and keeps one character, "b". If
// the delimiters run out early, the rest becomes empty and stays so; on the last level, text
// without a delimiter is the piece itself.
TString RecursiveSplitFunction::Piece(const TString &text, const TString &delimiter, int64_t token) const
{
    const TString empty = m_dialect.QuoteStringLiteral(TString());
    const TString delimiterLength = Call(u"LEN", {Type::Str}, {delimiter});
    TString rest = text;
    for (int64_t level = 1; level <= token; ++level) {
        const TString position = Call(u"FIND", {Type::Str, Type::Str}, {rest, delimiter});
        if (level == token) {
            rest = u"(CASE WHEN " + position + u" > 0 THEN " +
                Call(u"LEFT", {Type::Str, Type::Int}, {rest, u"(" + position + u" - 1)"}) + u" ELSE " + rest + u" END)";
        } else {
            rest = u"(CASE WHEN " + position + u" > 0 THEN " +
                Call(u"MID", {Type::Str, Type::Int}, {rest, u"(" + position + u" + " + delimiterLength + u")"}) +
                u" ELSE " + empty + u" END)";
        }
        // The position holds the rest too, so a level that is not the last writes the rest three
        // times. With rows that write each argument once, even a one-character text passes the
        // limit by level 13, since 3 to the 13th is 1594323. Testing inside the loop stops the
        // growth early.
        if (rest.size() > kMaxLength)
            RefuseCall(TFormatString(u"SPLIT of token %1 is too long to write for this server.")
                           .arg(static_cast<long long>(token))
                           .str());
    }
    return rest;
}

TString RecursiveSplitFunction::Format(const Expression::FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    const std::optional<int64_t> token = LiteralInteger(arguments[2]);
    if (!token)
        RefuseCall(TString(u"This server's SPLIT takes only a constant token number."));
    // The bounds also make the negation of the token below harmless, since it is at least -32
    // there.
    if (*token == 0 || *token > kMaxToken || *token < -kMaxToken)
        RefuseCall(TFormatString(u"This server's SPLIT takes a token from 1 to %1 or from -1 to -%1.")
                       .arg(static_cast<long long>(kMaxToken))
                       .str());
    TString result;
    if (*token > 0) {
        result = Piece(arguments[0].text, arguments[1].text, *token);
    } else {
        if (m_reverse.empty())
            RefuseCall(TString(u"This server's SPLIT counts tokens from the start only: the token must be 1 or more."));
        auto reverse = [this](const TString &text) { return Expression::TranslateFormula(m_reverse, {text}); };
        // For token -1 of "ab=>cd", the reversed text "dc>=ba" is split at the reversed delimiter
        // ">=", giving "dc", which is reversed back to "cd". The delimiter must be turned round
        // too, or one of several characters would not be found.
        result = reverse(Piece(reverse(arguments[0].text), reverse(arguments[1].text), -*token));
    }
    // Piece gives the empty text both for an empty piece and for a missing one, so NULLIF turns
    // both into NULL.
    return m_nullForEmpty ? u"NULLIF(" + result + u", " + m_dialect.QuoteStringLiteral(TString()) + u")" : result;
}

SQLInSetOperator::SQLInSetOperator(TString name, bool isIn)
    : Function(std::move(name), Expression::FC_INTERNAL, Type::Bool, false), m_isIn(isIn)
{ }

TString SQLInSetOperator::Format(const Expression::FormatArguments &arguments, bool) const
{
    RequireArgs(arguments.size());
    std::vector<TString> texts = Expression::ArgumentTexts(arguments);
    const TString subject = texts.front();
    // With the subject removed, the remaining texts are the values: "x", "1" and "2" give "(x IN
    // (1, 2))". The outer parentheses keep the test whole inside a larger expression.
    texts.erase(texts.begin());
    return u"(" + subject + (m_isIn ? u" IN (" : u" NOT IN (") + JoinString(texts, TString(u", ")) + u"))";
}
