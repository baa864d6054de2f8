/*
 * Supplies the MDX text for SAP BW where it departs from the Analysis Services dialect it builds
 * on. The constructor adds the table of string tests to the inherited functions and takes out the
 * date functions, and the Format methods then override single pieces of query text. Both dialect
 * classes are reached through their Singleton methods and hold no data of their own. The patch
 * dialect at the end derives from the main one and changes just how EXCEPT and solve orders are
 * written.
 */
#include "connectors/sapbw/SapBWDialect.h"

#include "connectors/dialects/CubeDialectInstance.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace SapBWRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;

// In each formula %1 is the text searched and %2 the text sought. ENDSWITH answers TRUE for an
// empty %2 before the comparison counts. FILTER_CONTAINS of "Abcd" and "CD" gives 3, where
// CONTAINS gives true.
constexpr Row kSapBWRows[] = {
    Function2(u"STARTSWITH", FC_STRING, s, s, b, u"(INSTR(UCASE(%1), UCASE(%2)) = 1)"),
    Function2(u"ENDSWITH", FC_STRING, s, s, b,
        u"IIF((LEN(%2) = 0),TRUE,(INSTR(UCASE(RIGHT(RTRIM(%1), LEN(%2))), UCASE(%2)) = 1))"),
    Function2(u"CONTAINS", FC_STRING, s, s, b, u"(INSTR(UCASE(%1), UCASE(%2)) > 0)"),
    Function2(u"FILTER_STARTSWITH", FC_STRING, s, s, b, u"INSTR(UCASE(%1), UCASE(%2))"),
    Function2(u"FILTER_ENDSWITH", FC_STRING, s, s, b, u"INSTR(UCASE(RIGHT(RTRIM(%1), LEN(%2))), UCASE(%2))"),
    Function2(u"FILTER_CONTAINS", FC_STRING, s, s, b, u"INSTR(UCASE(%1), UCASE(%2))"),
};

constexpr Table kSapBWTable = MakeTable("SapBW", kSapBWRows);

// The server evaluates none of these.
constexpr const char16_t *kRemovedFunctions[] = {u"NOW", u"TODAY", u"YEAR", u"MONTH", u"DAY"};

} // namespace SapBWRows

const FunctionTable::Table &SapBWFunctionTable()
{
    return SapBWRows::kSapBWTable;
}

// The table goes in on top of what the base constructors registered, and the removals come last.
// No removed name is in the table, so they touch inherited functions only.
SapBWDialect::SapBWDialect()
{
    SetDbClass(TString(SapBWConstants::valueClassAttr));
    AddFunctionTable(SapBWFunctionTable(), true);
    for (const char16_t *name : SapBWRows::kRemovedFunctions)
        RemoveFunctions(TString(name), true, {});
}

const SapBWDialect *SapBWDialect::Singleton()
{
    static std::atomic<const SapBWDialect *> instance{nullptr};
    // Allocated once and not deleted, so the mutex outlives the other statics and a late call
    // during shutdown still finds it.
    static TRecursiveMutex *const mutex = new TRecursiveMutex();
    return CubeDialectInstance::Get(instance, *mutex, [] { return new SapBWDialect(); });
}

TString SapBWDialect::GetIfThenElseFormula(Expression::Type type) const
{
    if (type == Expression::Type::Real || type == Expression::Type::Int)
        return TString(u"IIF(%1,%2,%3)");
    return TString();
}

BaseDialect::DataValueFormatter *SapBWDialect::MakeDataValueFormatter() const
{
    return new SapBWDataValueFormatter(*this);
}

TString SapBWDialect::FormatDescendants(const TString &member, const Level &level, DescendantsEnum flag) const
{
    // FormatLevelName turns the level into text first, which is what selects the base overload for
    // two texts. The qualified name keeps the call from being dispatched back to a derived class.
    return MDXDialect::FormatDescendants(member, FormatLevelName(level), flag);
}

TString SapBWDialect::FormatExcept(const TString &first, const TString &second) const
{
    const TString firstSet = IndentLines(first);
    const TString secondSet = IndentLines(second);
    // CROSSJOIN yields tuples, while Descendants works on members, so the wrapper is used only
    // when neither text holds the word. The original texts are tested, not the indented ones.
    if (!first.contains(u"CROSSJOIN") && !second.contains(u"CROSSJOIN"))
        return u"Descendants(Except(\n" + firstSet + u",\n" + secondSet + u"), 0, SELF)";
    return u"Except(\n" + firstSet + u",\n" + secondSet + u")";
}

TString SapBWDialect::FormatHierarchyReference(const Hierarchy &hierarchy, bool) const
{
    return hierarchy.GetServerUniqueName() + u".CurrentMember.[" + FormatProperty(MDX_PROPERTY_CAPTION) + u"]";
}

TString SapBWDialect::FormatMemberDefinition(const TString &name, const TString &expression, const TString &solveOrder,
    bool quoteExpression, bool asSet, bool withKeyword) const
{
    // "[]" is an identifier without a name. The check comes before the base call, so the caller
    // gets an exception instead of a definition the server would have to reject.
    if (expression.contains(u"[]")) {
        DataSourceException error(LookupTStr(215378078), DataSourceExceptionTypes::kGeneral);
        error.SetType(DataSourceExceptionTypes::kQueryCompile);
        error.Throw();
    }
    return MDXDialect::FormatMemberDefinition(name, expression, solveOrder, quoteExpression, asSet, withKeyword);
}

TString SapBWDialect::FormatNullExpr(const TString &expression) const
{
    return u"(IsEmpty(" + expression + u") OR (" + expression + u" IS NULL))";
}

TString SapBWDialect::FormatMemberSearchPredicate(
    const TString &member, const TString &search, MDXMemberSearchType type, bool caption) const
{
    // Quotes are doubled here because every formula below puts the text between double quotes. A
    // search for a"b with MDX_SEARCH_CONTAINS ends as INSTR(1, UCASE(member.property),
    // UCASE("a""b")) > 0.
    const TString text = EscapeDoubleQuotes(search);
    const TString property = QuoteIdentifier(FormatProperty(caption ? MDX_PROPERTY_CAPTION : MDX_PROPERTY_NAME));
    const char16_t *formula = nullptr;
    switch (type) {
    case MDX_SEARCH_EQUALS:
        formula = u"(UCASE(%1.%2) = UCASE(\"%3\"))";
        break;
    case MDX_SEARCH_STARTS_WITH:
        formula = u"(INSTR(1, UCASE(%1.%2), UCASE(\"%3\")) = 1)";
        break;
    case MDX_SEARCH_CONTAINS:
        formula = u"(INSTR(1, UCASE(%1.%2), UCASE(\"%3\")) > 0)";
        break;
    case MDX_SEARCH_ENDS_WITH:
        // RIGHT cuts the value to the length of the search text, so a match can only start at 1.
        // "Total Cost " searched for "cost" is trimmed, cut to "Cost" and matches at 1.
        formula = u"(INSTR(1, UCASE(RIGHT(RTRIM(%1.%2), LEN(\"%3\"))), UCASE(\"%3\")) = 1)";
        break;
    }
    // The switch has no default, so a value outside the four cases arrives here with a null
    // formula.
    if (!formula)
        return u"Unknown search type: " + TString::number(static_cast<int>(type));
    return Expression::TranslateFormula(TString(formula), {member, property, text});
}

const SapBWDialectPatch_700_0026 *SapBWDialectPatch_700_0026::Singleton()
{
    // This instance is separate from the one in SapBWDialect, so connections to older and newer
    // servers can use both dialects in one process.
    static std::atomic<const SapBWDialectPatch_700_0026 *> instance{nullptr};
    static TRecursiveMutex *const mutex = new TRecursiveMutex();
    return CubeDialectInstance::Get(instance, *mutex, [] { return new SapBWDialectPatch_700_0026(); });
}

TString SapBWDialectPatch_700_0026::FormatExcept(const TString &first, const TString &second) const
{
    // Calls MDXDialect directly, past SapBWDialect, so the Descendants wrapper is left out.
    return MDXDialect::FormatExcept(first, second);
}

TString SapBWDialectPatch_700_0026::FormatSolveOrder(const TString &, bool) const
{
    return TString();
}
