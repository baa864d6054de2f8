/*
 * Forwards each call unchanged to the wrapped source, which the constructor fixes for the
 * wrapper's lifetime. Column indexes pass through as given, so a wrapper that adds or reorders
 * columns has to override the per-column calls together with GetColumnCount. The inner source does
 * not know of the wrapper, so its own internal calls do not reach the overrides.
 */
#pragma once

#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

// A tuple source that hands every operation to an inner one; wrappers override only what they
// change (the column records of a layered result, for one).
class DelegatedTupleSource : public TupleSource
{
public:
    // The check reads the member because the parameter has been moved from by then.
    explicit DelegatedTupleSource(RefCntPtr<TupleSource> inner) : m_inner(std::move(inner)) { COR_CHECK(m_inner); }

    void Shutdown() override { m_inner->Shutdown(); }
    unsigned GetColumnCount() const override { return m_inner->GetColumnCount(); }
    FieldName GetColumnKey(unsigned column) const override { return m_inner->GetColumnKey(column); }
    Collation GetColumnCollation(unsigned column) const override { return m_inner->GetColumnCollation(column); }
    DataType GetColumnDataType(unsigned column) const override { return m_inner->GetColumnDataType(column); }
    int32_t GetColumnRemoteType(unsigned column) const override { return m_inner->GetColumnRemoteType(column); }
    bool HasColumnWidth(unsigned column) const override { return m_inner->HasColumnWidth(column); }
    uint64_t GetColumnWidth(unsigned column) const override { return m_inner->GetColumnWidth(column); }
    MetadataRecord GetColumnMetadata(unsigned column) const override { return m_inner->GetColumnMetadata(column); }
    bool HasMoreTuples() const override { return m_inner->HasMoreTuples(); }
    RefCntPtr<Tuple> NextTuple() override { return m_inner->NextTuple(); }

    // Shares the inner source itself: reading tuples through this pointer also advances the
    // wrapper.
    const RefCntPtr<TupleSource> &GetInner() const { return m_inner; }

private:
    RefCntPtr<TupleSource> m_inner;
};
