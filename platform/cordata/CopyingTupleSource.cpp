/*
 * Reads a tuple source to its end and keeps the rows in memory with their count.
 */
#include "platform/cordata/CopyingTupleSource.h"

namespace {

std::shared_ptr<const MemoryTupleSource::Rows> ReadAllRows(TupleSource &source)
{
    auto rows = std::make_shared<MemoryTupleSource::Rows>();
    while (source.HasMoreTuples())
        rows->push_back(source.NextTuple());
    return rows;
}

} // namespace

// Delegating lets one read supply both the base's rows and the count; the source must not be null.
CopyingTupleSource::CopyingTupleSource(const RefCntPtr<TupleSource> &source)
    : CopyingTupleSource(source, ReadAllRows(*source))
{ }

CopyingTupleSource::CopyingTupleSource(const RefCntPtr<TupleSource> &source, std::shared_ptr<const Rows> rows)
    : MemoryTupleSource(ColumnsOf(*source), rows), m_tupleCount(rows->size())
{ }
