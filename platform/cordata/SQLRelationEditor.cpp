/*
 * Passes relation reads and writes through to the connection, keeping no copy of its own, and
 * finds free alias names.
 */
#include "platform/cordata/SQLRelationEditor.h"

#include "platform/cordata/SQLConnection.h"

#include <algorithm>

SQLRelationEditor::SQLRelationEditor(RefCntPtr<SQLConnection> connection) : m_connection(std::move(connection))
{ }

SQLRelationEditor::~SQLRelationEditor() = default;

RefCntPtr<SQLRelation> SQLRelationEditor::GetRelation() const
{
    return m_connection->GetRelation();
}

void SQLRelationEditor::SetRelation(RefCntPtr<SQLRelation> relation)
{
    m_connection->SetRelation(std::move(relation));
}

TString SQLRelationEditor::GenerateAlias(
    const TString &base, const TString &suffix, const std::set<TString> &taken) const
{
    // Scans every name because the set's own lookup would not ignore case.
    auto isTaken = [&taken](const TString &candidate) {
        return std::any_of(
            taken.begin(), taken.end(), [&candidate](const TString &name) { return name.EqualsNoCase(candidate); });
    };
    TString candidate = base + suffix;
    // With "Orders", no suffix and "orders" and "Orders 2" taken, the result is "Orders 3". The
    // count goes before the suffix.
    for (unsigned long long count = 2; isTaken(candidate); ++count)
        candidate = base + u" " + TString::number(count) + suffix;
    return candidate;
}
