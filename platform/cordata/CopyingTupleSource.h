#pragma once

#include "platform/cordata/MemoryTupleSource.h"

#include <cstdint>

// A complete in-memory copy of a source's rows: made by reading the source to its end, so that
// the link the rows came from is free again at once.
class CopyingTupleSource : public MemoryTupleSource
{
public:
    explicit CopyingTupleSource(const RefCntPtr<TupleSource> &source);

    std::uint64_t GetTupleCount() const { return m_tupleCount; }

private:
    CopyingTupleSource(const RefCntPtr<TupleSource> &source, std::shared_ptr<const Rows> rows);

    std::uint64_t m_tupleCount;
};
