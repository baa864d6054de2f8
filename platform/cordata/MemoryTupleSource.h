#pragma once

#include "platform/cordata/ProtocolTupleSource.h"

#include <memory>

// A tuple source over rows held in memory, optionally followed by the rest of another source
// (a result that was read in part and then handed on). The rows may be shared by several sources.
class MemoryTupleSource : public ProtocolTupleSource
{
public:
    using Rows = std::vector<RefCntPtr<Tuple>>;

    MemoryTupleSource(std::vector<MetadataRecord> columns, std::shared_ptr<const Rows> rows,
        RefCntPtr<TupleSource> continuation = nullptr);
    MemoryTupleSource(std::vector<MetadataRecord> columns, Rows rows);

    void Shutdown() override;
    bool HasMoreTuples() const override;
    RefCntPtr<Tuple> NextTuple() override;

    // Column records of every column of a source, in order.
    static std::vector<MetadataRecord> ColumnsOf(const TupleSource &source);

private:
    std::shared_ptr<const Rows> m_rows;
    std::size_t m_next = 0;
    RefCntPtr<TupleSource> m_continuation;
};
