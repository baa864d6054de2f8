/*
 * Matches the columns of a row source to target columns by name, once, in the constructor, and
 * keeps one target index per source column. The other methods only read that table.
 * RetrieveRemoteTypes follows it in source order to give a type per source column, while
 * ComputeTupleIndices searches it backwards, from a table's column to the source that fills it.
 */
#include "platform/cordata/SQLInsertBindings.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corsys/CorvaneException.h"

namespace {

// An empty remote name is skipped, so a source column with an empty name cannot match a target
// merely because that target has no remote name.
bool NamesTarget(const TString &source, const MetadataRecord &target)
{
    return source == target.GetLocalName().GetFullValue() || source == target.GetLocalName().GetLeafValue() ||
        (!target.GetRemoteName().empty() && source == target.GetRemoteName());
}

// Matching accepts several names, but this picks one, so logging, type lookup and index lookup
// agree on what a target is called.
TString TargetColumnName(const MetadataRecord &target)
{
    return target.GetRemoteName().empty() ? target.GetLocalName().GetLeafValue() : target.GetRemoteName();
}

} // namespace

SQLInsertBindings::SQLInsertBindings(const std::vector<MetadataRecord> &targetColumns, const TupleSource &rows)
    : m_targets(targetColumns)
{
    for (unsigned column = 0; column < rows.GetColumnCount(); ++column) {
        const FieldName key = rows.GetColumnKey(column);
        const TString full = key.GetFullValue();
        const TString leaf = key.GetLeafValue();
        int found = -1;
        // The first matching target wins. Nothing marks a target as taken, so two source columns
        // may point at the same one.
        for (std::size_t target = 0; target < m_targets.size() && found < 0; ++target) {
            if (NamesTarget(full, m_targets[target]) || NamesTarget(leaf, m_targets[target]))
                found = static_cast<int>(target);
        }
        m_sourceNames.push_back(full);
        // Pushed together with the name, so both vectors share the source column's index, which
        // LogBindings relies on.
        m_targetOfSource.push_back(found);
    }
}

bool SQLInsertBindings::IsIdentityMapping() const
{
    // An unmatched column holds -1 and so fails the test. Targets left over at the end do not:
    // sources mapped to 0 and 1 out of three targets still count as identity, as does a source
    // without columns.
    for (std::size_t source = 0; source < m_targetOfSource.size(); ++source) {
        if (m_targetOfSource[source] != static_cast<int>(source))
            return false;
    }
    return true;
}

void SQLInsertBindings::LogBindings() const
{
    TString line(u"SQLInsertBindings:");
    for (std::size_t source = 0; source < m_targetOfSource.size(); ++source) {
        const int target = m_targetOfSource[source];
        line += TString(u" [") + m_sourceNames[source] + u"] -> " +
            (target < 0 ? TString(u"(none)")
                        : TString(u"[") + TargetColumnName(m_targets[static_cast<std::size_t>(target)]) + u"]");
    }
    LogMessage(TLog::Information, line);
}

std::vector<std::int32_t> SQLInsertBindings::RetrieveRemoteTypes(
    const SQLConnection &connection, const QualifiedName &table) const
{
    std::vector<MetadataRecord> described;
    try {
        AttributeMap attributes = connection.GetConnectionInfo();
        const std::vector<TString> &components = table.GetComponents();
        attributes[DataConnectionAttrs::attrTablename] = table.GetLeafValue();
        // The schema is the component before the table name: dbo in sales.dbo.Orders. For a bare
        // table name the attribute is erased, so a schema from the connection's own attributes
        // does not narrow the lookup.
        if (components.size() >= 2)
            attributes[DataConnectionAttrs::attrSchema] = components[components.size() - 2];
        else
            attributes.erase(DataConnectionAttrs::attrSchema);
        connection.GetOpenProtocol().ReadMetadataImpl(attributes, described);
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning,
            TString(u"SQLInsertBindings: the table could not be described: ") + failure.GetConcatenatedMessages());
        // Drops records added before the failure, so that every matched column falls back on its
        // record's own type rather than a mixture.
        described.clear();
    }
    std::vector<std::int32_t> types;
    for (const int target : m_targetOfSource) {
        if (target < 0) {
            // The placeholder keeps the result aligned with the source columns, one entry each.
            types.push_back(0);
            continue;
        }
        const MetadataRecord &record = m_targets[static_cast<std::size_t>(target)];
        std::int32_t type = record.GetRemoteType();
        const TString name = TargetColumnName(record);
        for (const MetadataRecord &column : described) {
            if (column.GetRemoteName() == name || column.GetLocalName().GetLeafValue() == name) {
                type = column.GetRemoteType();
                break;
            }
        }
        types.push_back(type);
    }
    return types;
}

std::vector<std::uint32_t> SQLInsertBindings::ComputeTupleIndices(const std::vector<TString> &tableColumns) const
{
    const auto sourceOf = [this](const TString &name, bool ignoreCase) {
        for (std::size_t source = 0; source < m_targetOfSource.size(); ++source) {
            const int target = m_targetOfSource[source];
            if (target < 0)
                continue;
            const TString targetName = TargetColumnName(m_targets[static_cast<std::size_t>(target)]);
            if (ignoreCase ? targetName.EqualsNoCase(name) : targetName == name)
                return static_cast<std::uint32_t>(source);
        }
        return kNoValue;
    };
    std::vector<std::uint32_t> indices;
    indices.reserve(tableColumns.size());
    for (const TString &name : tableColumns) {
        const std::uint32_t exact = sourceOf(name, false);
        // The exact pass covers all sources before case is ignored. With sources filling "id" and
        // "ID", in that order, a table column "ID" gets index 1, where a single caseless pass
        // would give 0.
        indices.push_back(exact != kNoValue ? exact : sourceOf(name, true));
    }
    return indices;
}
