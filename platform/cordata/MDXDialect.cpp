/*
 * Writes pieces of MDX text: set functions, member and set definitions, search predicates and
 * literals. Names, members and expressions are mostly inserted as given, so callers must pass
 * finished MDX; search texts, quoted expressions and solve orders are escaped or checked first.
 * Literal values go through a formatter object that quotes dates by way of the dialect. Unknown
 * enumeration values end in an exception, not in incomplete MDX.
 */
#include "platform/cordata/BaseDialect.h"

#include "platform/corcore/DateTime.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

namespace MDXBaseText {

const char16_t *DescendantsKeyword(DescendantsEnum flag)
{
    switch (flag) {
    case DESCENDANTS_SELF:
        return u"SELF";
    case DESCENDANTS_AFTER:
        return u"AFTER";
    case DESCENDANTS_BEFORE:
        return u"BEFORE";
    case DESCENDANTS_BEFORE_AND_AFTER:
        return u"BEFORE_AND_AFTER";
    case DESCENDANTS_SELF_AND_AFTER:
        return u"SELF_AND_AFTER";
    case DESCENDANTS_SELF_AND_BEFORE:
        return u"SELF_AND_BEFORE";
    case DESCENDANTS_SELF_BEFORE_AFTER:
        return u"SELF_BEFORE_AFTER";
    case DESCENDANTS_LEAVES:
        return u"LEAVES";
    }
    // Reached only by a number cast to the enumeration that matches none of its cases, since each
    // case above returns.
    ThrowLogicException(
        TString(__FILE__), __LINE__, TString(u"flag >= DESCENDANTS_SELF && flag <= DESCENDANTS_LEAVES"));
}

bool IsDecimalInteger(const TString &text)
{
    // The start index skips one leading minus. An empty text and a lone "-" both have a size equal
    // to it and are refused; "-5" passes, "+5" and "5.0" do not. The number of digits is not
    // limited.
    const size_t start = !text.empty() && text.front() == u'-' ? 1 : 0;
    if (text.size() == start)
        return false;
    for (size_t index = start; index < text.size(); ++index) {
        if (text[index] < u'0' || text[index] > u'9')
            return false;
    }
    return true;
}

} // namespace MDXBaseText

TString MDXDialect::EscapeDoubleQuotes(const TString &text)
{
    RefuseNul(text, u"text");
    // Inside a double-quoted MDX string a quote is written twice, so a"b becomes a""b. The
    // surrounding quotes are left to the caller.
    return TString(text).replace(u"\"", u"\"\"");
}

TString MDXDialect::GetIfThenElseFormula(Expression::Type) const
{
    // The same formula serves every expression type; its placeholders are the condition, the value
    // when true and the value when false.
    return TString(u"IIF(%1, %2, %3)");
}

BaseDialect::DataValueFormatter *MDXDialect::MakeDataValueFormatter() const
{
    // The formatter is allocated with new and returned as a plain pointer, so whoever receives it
    // has to take ownership.
    return new MDXDataValueFormatter(*this);
}

TString MDXDialect::FormatDescendants(const TString &member, const Level &level, DescendantsEnum flag) const
{
    // The level's unique name is already in the server's own notation, so it goes into the text
    // without further quoting.
    return FormatDescendants(member, level.GetServerUniqueName(), flag);
}

TString MDXDialect::FormatDescendants(const TString &member, const TString &level, DescendantsEnum flag) const
{
    return u"Descendants(" + member + u", " + level + u", " + MDXBaseText::DescendantsKeyword(flag) + u")";
}

TString MDXDialect::FormatExcept(const TString &first, const TString &second) const
{
    return u"Except(" + first + u", " + second + u")";
}

TString MDXDialect::FormatHierarchyReference(const Hierarchy &hierarchy, bool uniqueName) const
{
    return hierarchy.GetServerUniqueName() + (uniqueName ? u".CurrentMember.UniqueName" : u".CurrentMember.Name");
}

TString MDXDialect::FormatMemberDefinition(const TString &name, const TString &expression, const TString &solveOrder,
    bool quoteExpression, bool asSet, bool withKeyword) const
{
    // A solve order belongs to a calculated member; a named set must come with an empty one.
    COR_CHECK(!asSet || solveOrder.empty());
    TString definition = withKeyword ? TString(u"WITH ") : TString();
    definition += (asSet ? u"SET " : u"MEMBER ") + name + u" AS ";
    if (quoteExpression) {
        RefuseNul(expression, u"text");
        // Single quotes inside the expression are doubled so that they do not end the quoted text
        // early: x = 'a' becomes 'x = ''a'''.
        definition += u"'" + TString(expression).replace(u"'", u"''") + u"'";
    } else {
        definition += expression;
    }
    // The solve order is attached with nothing in between, so it must bring its own comma, as
    // FormatSolveOrder gives with leadingComma set: ", SOLVE_ORDER = 65535".
    return definition + solveOrder + u"\n";
}

TString MDXDialect::FormatSolveOrder() const
{
    return FormatSolveOrder(TString(u"65535"), true);
}

TString MDXDialect::FormatSolveOrder(const TString &order, bool leadingComma) const
{
    // The order goes into the MDX unquoted, so anything but digits with an optional minus is
    // refused before it can become part of the statement.
    if (!MDXBaseText::IsDecimalInteger(order))
        throw DataSourceException(
            TString(u"A solve order must be a whole number."), DataSourceExceptionTypes::kQueryCompile);
    return (leadingComma ? u", SOLVE_ORDER = " : u"SOLVE_ORDER = ") + order;
}

TString MDXDialect::FormatNullExpr(const TString &expression) const
{
    return u"IsEmpty(" + expression + u")";
}

TString MDXDialect::FormatMemberSearchPredicate(
    const TString &member, const TString &search, MDXMemberSearchType type, bool caption) const
{
    // The formulas put this text between double quotes, so it has to be escaped before it is
    // filled in.
    const TString text = EscapeDoubleQuotes(search);
    const TString property = caption ? TString(u"Caption") : TString(u"Name");
    const char16_t *formula = nullptr;
    switch (type) {
    case MDX_SEARCH_EQUALS:
        formula = u"(%1.%2 = \"%3\")";
        break;
    case MDX_SEARCH_STARTS_WITH:
        // InStr counts from 1 and gives 0 when nothing is found, so 1 means the text stands at the
        // start and any value above 0 that it occurs somewhere.
        formula = u"(InStr(1, %1.%2, \"%3\") = 1)";
        break;
    case MDX_SEARCH_CONTAINS:
        formula = u"(InStr(1, %1.%2, \"%3\") > 0)";
        break;
    case MDX_SEARCH_ENDS_WITH:
        // Compares as many trailing characters as the search text has: for "ing", the last 3. The
        // server measures the literal itself, so a doubled quote counts as one character.
        formula = u"(Right(%1.%2, Len(\"%3\")) = \"%3\")";
        break;
    }
    // The pointer is still null when the type matched no case, such as a number cast to the
    // enumeration.
    if (!formula)
        throw DataSourceException(
            TFormatString(u"The member search type %1 is unknown.").arg(static_cast<int>(type)).str(),
            DataSourceExceptionTypes::kQueryCompile);
    return Expression::TranslateFormula(TString(formula), {member, property, text});
}

void MDXDialect::MDXDataValueFormatter::InspectBool(bool value)
{
    SetResult(TString(value ? u"TRUE" : u"FALSE"));
}

void MDXDialect::MDXDataValueFormatter::InspectDate(const DateTime &value)
{
    // Dates are written as quoted string literals, unlike booleans, which are bare keywords.
    SetResult(GetDialect().QuoteStringLiteral(value.Format(TString(u"%Y-%m-%d"))));
}

void MDXDialect::MDXDataValueFormatter::InspectDatetime(const DateTime &value)
{
    // The fraction is written only when GetMicroseconds is not zero; otherwise the text ends at
    // the seconds.
    const TString pattern(value.GetMicroseconds() != 0 ? u"%Y-%m-%d %H:%M:%S.%f" : u"%Y-%m-%d %H:%M:%S");
    SetResult(GetDialect().QuoteStringLiteral(value.Format(pattern)));
}
