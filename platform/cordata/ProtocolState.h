#pragma once

#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/RefCntObject.h"

#include <optional>
#include <vector>

// What the steps of one query run share: the columns of the connection's relation once read, so
// that the table space and the federation plan read them from the server once per query.
class ProtocolState : public RefCntObject
{
public:
    const std::optional<std::vector<MetadataRecord>> &GetRelationColumns() const { return m_relationColumns; }
    void SetRelationColumns(std::vector<MetadataRecord> columns) { m_relationColumns = std::move(columns); }

private:
    std::optional<std::vector<MetadataRecord>> m_relationColumns;
};
