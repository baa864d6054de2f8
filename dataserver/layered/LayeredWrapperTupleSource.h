#pragma once

#include "platform/cordata/DelegatedTupleSource.h"

#include <unordered_map>
#include <vector>

// Encloses the rows the federation engine returns for a file-channel query and gives back, column
// by column, the local type, the layered flag and the family name the caller asked for; the
// engine's own records lose them.
class LayeredWrapperTupleSource final : public DelegatedTupleSource
{
public:
    LayeredWrapperTupleSource(const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> inner);

    // Only the column record is corrected; the other column questions answer from the inner source.
    MetadataRecord GetColumnMetadata(unsigned column) const override;

private:
    struct ColumnOverride
    {
        DataType localType;
        bool layered;
        bool hasFamilyName;
        TString familyName;
    };

    std::unordered_map<QualifiedName, ColumnOverride> m_overrides;
};
