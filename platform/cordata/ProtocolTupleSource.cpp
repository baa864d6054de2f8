/*
 * Answers questions about a column from the stored record at that index; the getters go through
 * Column, which does the range check for them.
 */
#include "platform/cordata/ProtocolTupleSource.h"

const MetadataRecord &ProtocolTupleSource::Column(unsigned column) const
{
    // Indexes start at 0, so with three columns 2 is the last valid one; without the check, 3
    // would read past the vector.
    COR_CHECK(column < m_columns.size());
    return m_columns[column];
}

FieldName ProtocolTupleSource::GetColumnKey(unsigned column) const
{
    return FieldName(Column(column).GetLocalName());
}

Collation ProtocolTupleSource::GetColumnCollation(unsigned column) const
{
    return Column(column).GetCollation();
}

DataType ProtocolTupleSource::GetColumnDataType(unsigned column) const
{
    return Column(column).GetLocalType();
}

int32_t ProtocolTupleSource::GetColumnRemoteType(unsigned column) const
{
    return Column(column).GetRemoteType();
}

bool ProtocolTupleSource::HasColumnWidth(unsigned column) const
{
    return Column(column).HasWidth();
}

uint64_t ProtocolTupleSource::GetColumnWidth(unsigned column) const
{
    return Column(column).GetWidth();
}

MetadataRecord ProtocolTupleSource::GetColumnMetadata(unsigned column) const
{
    // Returns a copy, so the caller's changes do not reach the stored record.
    return Column(column);
}
