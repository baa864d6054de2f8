/*
 * Serves rows from a shared vector by index and, once those run out, passes calls on to the
 * optional continuation, so a reader sees one unbroken sequence. The vector itself is not altered;
 * only the position m_next advances.
 */
#include "platform/cordata/MemoryTupleSource.h"

MemoryTupleSource::MemoryTupleSource(
    std::vector<MetadataRecord> columns, std::shared_ptr<const Rows> rows, RefCntPtr<TupleSource> continuation)
    : ProtocolTupleSource(std::move(columns)), m_rows(std::move(rows)), m_continuation(std::move(continuation))
{
    COR_CHECK(m_rows);
}

MemoryTupleSource::MemoryTupleSource(std::vector<MetadataRecord> columns, Rows rows)
    : MemoryTupleSource(std::move(columns), std::make_shared<const Rows>(std::move(rows)))
{ }

void MemoryTupleSource::Shutdown()
{
    if (m_continuation)
        m_continuation->Shutdown();
}

bool MemoryTupleSource::HasMoreTuples() const
{
    if (m_next < m_rows->size())
        return true;
    return m_continuation && m_continuation->HasMoreTuples();
}

RefCntPtr<Tuple> MemoryTupleSource::NextTuple()
{
    if (m_next < m_rows->size())
        return (*m_rows)[m_next++];
    // Asking for a row when both parts are used up is the caller's error, so HasMoreTuples has to
    // be asked first.
    COR_CHECK(m_continuation);
    return m_continuation->NextTuple();
}

std::vector<MetadataRecord> MemoryTupleSource::ColumnsOf(const TupleSource &source)
{
    std::vector<MetadataRecord> columns;
    for (unsigned column = 0; column < source.GetColumnCount(); ++column)
        columns.push_back(source.GetColumnMetadata(column));
    return columns;
}
