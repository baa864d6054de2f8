#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/corquery/MetadataRecord.h"

#include <cstdint>
#include <vector>

class SQLConnection;
class TupleSource;

// Which target column each column of a row source fills, matched by name (the target's local
// name, else its remote name), for inserters that write rows in the target's order.
class SQLInsertBindings
{
public:
    SQLInsertBindings(const std::vector<MetadataRecord> &targetColumns, const TupleSource &rows);

    // Every source column fills the target column of the same position.
    bool IsIdentityMapping() const;
    // One line naming each source column and the target column it fills (or none).
    void LogBindings() const;
    // The remote type of each source column's target column as the server describes the table
    // (read through the connection's open protocol); a column the description lacks keeps the
    // target record's own type, and so does every column when the table cannot be described.
    std::vector<std::int32_t> RetrieveRemoteTypes(const SQLConnection &connection, const QualifiedName &table) const;

    // For each column of the table, by its name as the server describes it, the source column
    // that fills it, or GetNoValueIndex when none does. A name matches a target column's name
    // exactly, else without regard to case.
    std::vector<std::uint32_t> ComputeTupleIndices(const std::vector<TString> &tableColumns) const;
    static constexpr std::uint32_t GetNoValueIndex() { return kNoValue; }

private:
    static constexpr std::uint32_t kNoValue = 0xFFFFFFFFu;

    std::vector<MetadataRecord> m_targets;
    std::vector<TString> m_sourceNames;
    // By source column: the target column it fills, -1 for none.
    std::vector<int> m_targetOfSource;
};
