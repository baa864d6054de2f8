#pragma once

#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <vector>

// A tuple source that answers the column questions from a list of column records. Subclasses give
// the rows (HasMoreTuples, NextTuple) and may edit the records while they are constructed.
class ProtocolTupleSource : public TupleSource
{
public:
    explicit ProtocolTupleSource(std::vector<MetadataRecord> columns) : m_columns(std::move(columns)) { }

    unsigned GetColumnCount() const override { return static_cast<unsigned>(m_columns.size()); }
    // Each of these raises the logic exception for a column past the end.
    FieldName GetColumnKey(unsigned column) const override;
    Collation GetColumnCollation(unsigned column) const override;
    DataType GetColumnDataType(unsigned column) const override;
    int32_t GetColumnRemoteType(unsigned column) const override;
    bool HasColumnWidth(unsigned column) const override;
    uint64_t GetColumnWidth(unsigned column) const override;
    MetadataRecord GetColumnMetadata(unsigned column) const override;

    virtual const std::vector<MetadataRecord> &GetColumns() const { return m_columns; }

protected:
    const MetadataRecord &Column(unsigned column) const;

    std::vector<MetadataRecord> m_columns;
};
