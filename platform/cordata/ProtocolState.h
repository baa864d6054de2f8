#pragma once

#include "platform/cordata/SQLRelation.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/RefCntObject.h"

#include <vector>

// What the steps of a query run share: the columns of the connection's relation once read, so
// that the table space and the federation plan read them from the server once. A state kept
// across runs (a data server session's data source) serves them to every run while the
// connection reads the same relation; a relation set anew (a stored procedure's proxy) is read
// again.
class ProtocolState : public RefCntObject
{
public:
    // Null when the columns of that relation were not read into this state.
    const std::vector<MetadataRecord> *GetRelationColumns(const SQLRelation *relation) const
    {
        return m_relation && m_relation.get() == relation ? &m_relationColumns : nullptr;
    }
    void SetRelationColumns(RefCntPtr<SQLRelation> relation, std::vector<MetadataRecord> columns)
    {
        m_relation = std::move(relation);
        m_relationColumns = std::move(columns);
    }

private:
    // Held, so that no other relation can take its address while the columns are kept.
    RefCntPtr<SQLRelation> m_relation;
    std::vector<MetadataRecord> m_relationColumns;
};
