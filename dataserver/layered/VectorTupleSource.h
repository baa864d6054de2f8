#pragma once

#include "platform/cordata/ProtocolTupleSource.h"

#include <vector>

// Rows held in memory, handed out once in order (it is not rewound).
class VectorTupleSource : public ProtocolTupleSource
{
public:
    VectorTupleSource(const std::vector<MetadataRecord> &columns, const std::vector<RefCntPtr<Tuple>> &tuples);

    bool HasMoreTuples() const override;
    // Past the last row: the logic exception (callers ask HasMoreTuples first).
    RefCntPtr<Tuple> NextTuple() override;

private:
    std::vector<RefCntPtr<Tuple>> m_tuples;
    std::size_t m_next = 0;
};
