#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/corquery/MetadataRecord.h"

#include <vector>

// The file channel's data inserter: collects the rows given to it and, at Finish, appends them to
// the session's temporary table in the state of the active mode (query functions or logical
// queries, by the temporary-tables-as-logical-queries feature).
class CommitTupleSink final : public TupleSink
{
public:
    CommitTupleSink(const QualifiedName &table, const std::vector<MetadataRecord> &columns);

    void AddTuple(RefCntPtr<Tuple> tuple) override;
    // A table the session no longer has is a type-4 failure that leaves the state unchanged. The
    // rows received stay, so a failed commit can be finished again.
    void Finish() override;

private:
    QualifiedName m_table;
    // Kept as given; the table's own columns go into the new definition.
    [[maybe_unused]] std::vector<MetadataRecord> m_columns;
    std::vector<RefCntPtr<Tuple>> m_tuples;
};
