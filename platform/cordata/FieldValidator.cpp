/*
 * Reads calculation formulas as text to find the fields they name, the functions they call and
 * whether they work at another level of detail. One linear scanner feeds the static queries
 * through callbacks, and the member methods resolve the names it finds against a home data source
 * or another one known to m_names. The function checks build on both: they follow each referenced
 * calculation into its own formula until a wanted function turns up or nothing is left to read. A
 * formula is never parsed or checked for syntax here.
 */
#include "platform/cordata/FieldValidator.h"

#include "platform/cordata/DataSource.h"
#include "platform/cordata/NamespaceEditor.h"

namespace {

// Walks a formula once: bracketed names joined by '.', bare words followed by '(' and nothing
// inside quotes or comments. Formulas are short; the walk is linear in any case.
void Scan(const TString &formula, const std::function<void(const FieldName &)> &onField,
    const std::function<void(const TString &)> &onFunction,
    const std::function<void()> &onLevelOfDetail = std::function<void()>())
{
    const std::size_t length = formula.size();
    std::size_t at = 0;
    const auto isWordChar = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    while (at < length) {
        const char16_t c = formula[at];
        if (c == u'\'' || c == u'"') {
            // A quote doubled inside a literal stands for itself.
            ++at;
            while (at < length) {
                // A lone quote ends the literal and a doubled one is stepped over as a pair, so
                // 'it''s' is one literal. Without a closing quote the literal runs to the end of
                // the formula, and the outer loop then stops.
                if (formula[at] == c && !(at + 1 < length && formula[at + 1] == c))
                    break;
                at += formula[at] == c ? 2 : 1;
            }
            ++at;
            continue;
        }
        if (c == u'/' && at + 1 < length && formula[at + 1] == u'/') {
            while (at < length && formula[at] != u'\n')
                ++at;
            continue;
        }
        if (c == u'[') {
            std::vector<TString> components;
            while (at < length && formula[at] == u'[') {
                TString component;
                ++at;
                while (at < length) {
                    // A doubled bracket is kept as one: [a]]b].[c] gives the components "a]b" and
                    // "c".
                    if (formula[at] == u']' && !(at + 1 < length && formula[at + 1] == u']'))
                        break;
                    component.push_back(formula[at]);
                    at += formula[at] == u']' ? 2 : 1;
                }
                ++at;
                components.push_back(component);
                // The dot joins two names only when a bracket follows it directly; otherwise the
                // name ends here and the main loop goes on from the dot.
                if (at + 1 < length && formula[at] == u'.' && formula[at + 1] == u'[')
                    ++at;
                else
                    break;
            }
            onField(FieldName(QualifiedName(std::move(components))));
            continue;
        }
        // "{FIXED [a] : SUM([b])}", and INCLUDE and EXCLUDE alike: an expression at another level of
        // detail than the view's. Only its keyword after the brace makes one.
        if (c == u'{' && onLevelOfDetail) {
            std::size_t word = at + 1;
            while (word < length && (formula[word] == u' ' || formula[word] == u'\t' || formula[word] == u'\n'))
                ++word;
            std::size_t end = word;
            while (end < length && isWordChar(formula[end]))
                ++end;
            const TString keyword = TString(formula.substr(word, end - word)).toUpper();
            if (keyword == u"FIXED" || keyword == u"INCLUDE" || keyword == u"EXCLUDE")
                onLevelOfDetail();
            // Only the brace is passed, so the fields and functions inside the expression are
            // still reported by the later steps.
            ++at;
            continue;
        }
        if (isWordChar(c)) {
            const std::size_t start = at;
            while (at < length && isWordChar(formula[at]))
                ++at;
            std::size_t next = at;
            while (next < length && (formula[next] == u' ' || formula[next] == u'\t'))
                ++next;
            // The name is reported in upper case, so "sum ([x])" gives SUM. A keyword before a
            // parenthesis, as in "IF (", is reported in the same way.
            if (next < length && formula[next] == u'(')
                onFunction(TString(formula.substr(start, at - start)).toUpper());
            continue;
        }
        ++at;
    }
}

} // namespace

std::vector<FieldName> FieldValidator::ReferencedFields(const TString &formula)
{
    // Fields come in the order of the text, and one named twice is listed twice.
    std::vector<FieldName> fields;
    Scan(
        formula, [&fields](const FieldName &field) { fields.push_back(field); }, [](const TString &) {});
    return fields;
}

std::vector<TString> FieldValidator::CalledFunctions(const TString &formula)
{
    std::vector<TString> functions;
    Scan(
        formula, [](const FieldName &) {}, [&functions](const TString &name) { functions.push_back(name); });
    return functions;
}

bool FieldValidator::HasLevelOfDetail(const TString &formula)
{
    bool found = false;
    Scan(
        formula, [](const FieldName &) {}, [](const TString &) {}, [&found] { found = true; });
    return found;
}

bool FieldValidator::IsValidUniqueName(const FieldName &uniqueName) const
{
    // A unique name has exactly two parts, the data source and the field.
    if (uniqueName.GetCount() != 2)
        return false;
    const RefCntPtr<DataSource> dataSource = m_names.FindDataSource(uniqueName.GetRootValue());
    return dataSource && dataSource->HasField(FieldName::ParseUnquoted(uniqueName.GetLeafValue()));
}

RefCntPtr<Column> FieldValidator::Resolve(const DataSource &home, const FieldName &reference) const
{
    if (reference.GetCount() == 1)
        return home.GetColumn(reference);
    if (reference.GetCount() != 2)
        return nullptr;
    const FieldName leaf = FieldName::ParseUnquoted(reference.GetLeafValue());
    // Home is compared by name before m_names is asked, so a reference qualified with home's own
    // name stays in the data source passed in.
    if (reference.GetRootValue() == home.GetName())
        return home.GetColumn(leaf);
    const RefCntPtr<DataSource> other = m_names.FindDataSource(reference.GetRootValue());
    return other ? other->GetColumn(leaf) : nullptr;
}

bool FieldValidator::IsValidFormula(const DataSource &home, const TString &formula, FieldName *unknown) const
{
    // Stops at the first reference that does not resolve. The caller's unknown is written only
    // then, and a formula without references is valid.
    for (const FieldName &reference : ReferencedFields(formula)) {
        if (Resolve(home, reference))
            continue;
        if (unknown)
            *unknown = reference;
        return false;
    }
    return true;
}

RefCntPtr<DataSource> FieldValidator::FindHome(const Column &column) const
{
    for (const RefCntPtr<DataSource> &dataSource : m_names.GetDataSources()) {
        // Compares the address and not just the name, because two data sources may each have a
        // column of the same name.
        if (dataSource->GetColumn(column.GetName()).get() == &column)
            return dataSource;
    }
    return nullptr;
}

bool FieldValidator::CallsAnyFunction(
    const DataSource &home, const Column &column, const std::set<TString> &functions) const
{
    // The column itself counts as visited, so a chain of references leading back to it does not
    // read its formula again. The names in functions must be in upper case to match what the scan
    // reports.
    std::set<const Column *> visited{&column};
    return Reaches(home, column.GetFormula(), functions, visited);
}

bool FieldValidator::FormulaCallsAnyFunction(
    const DataSource &home, const TString &formula, const std::set<TString> &functions) const
{
    std::set<const Column *> visited;
    return Reaches(home, formula, functions, visited);
}

bool FieldValidator::Reaches(const DataSource &home, const TString &formula, const std::set<TString> &functions,
    std::set<const Column *> &visited) const
{
    // A worklist, not recursion: a definition may chain thousands of calculations.
    std::vector<std::pair<const DataSource *, TString>> pending{{&home, formula}};
    // Keeps the other data sources referenced while pending holds plain pointers to them. Growing
    // the vector moves the references, not the data sources.
    std::vector<RefCntPtr<DataSource>> homes;
    while (!pending.empty()) {
        // Copied, since pop_back destroys the entry while its text is still to be read.
        const auto [current, text] = pending.back();
        pending.pop_back();
        for (const TString &called : CalledFunctions(text)) {
            if (functions.count(called))
                return true;
        }
        for (const FieldName &reference : ReferencedFields(text)) {
            const RefCntPtr<Column> field = Resolve(*current, reference);
            // Unresolved names and fields without an expression lead no further. The insert lets
            // each column in once, which ends the loop when calculations refer to each other: with
            // A reading B and B reading A, the second sight of A is skipped.
            if (!field || !field->HasExprInfo() || !visited.insert(field.get()).second)
                continue;
            // A field of another data source reads its names there.
            const DataSource *fieldHome = current;
            if (reference.GetCount() == 2 && reference.GetRootValue() != current->GetName()) {
                homes.push_back(m_names.FindDataSource(reference.GetRootValue()));
                fieldHome = homes.back().get();
            }
            pending.emplace_back(fieldHome, field->GetFormula());
        }
    }
    return false;
}
