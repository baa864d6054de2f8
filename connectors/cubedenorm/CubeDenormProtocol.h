#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/cormixins/CopyingProtocol.h"
#include "platform/corquery/MetadataRecord.h"

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

// The protocol of the cube denormaliser: it fills one flat cache table from sub-cube MDX queries over
// a cube connector's protocols. The connection writes the denormalisation settings into the
// members below and then calls ResetDenormSpec; a materialisation only reads them, except
// m_partitionLevels, which its cardinality phase fills.
class TupleSource;

class CubeDenormProtocol : public CopyingProtocol
{
public:
    // Fails when the attributes name no cube connector class or that connector cannot make its
    // protocol for them.
    explicit CubeDenormProtocol(const AttributeMap &attributes);
    ~CubeDenormProtocol() override;

    static bool MatchesConnectionAttr(const AttributeMap &a, const AttributeMap &b);
    // Normalises the attributes as the cube connector normalises its own, keeping the cube
    // denormaliser's class, filters and table name.
    static void NormalizeConnectionInfo(AttributeMap &attributes);

    void ResetDenormSpec();

    // The member count a COUNT query answered in its first row's first value: an integer, a real
    // truncated, 0 for NULL; Field::UNKNOWN_COUNT without a row, for any other value, and for a
    // number that is no count (negative, NaN, infinite, 2^64 or more).
    static std::uint64_t DecodeMemberCount(TupleSource &rows);
    // Adds a partition level in partition order: by the distance of its cardinality from 100,
    // after the levels already at the same distance.
    void InsertPartitionLevel(const TString &remoteName, std::uint64_t cardinality);
    // The cache key of a table is its last name component.
    TString CompileCacheKey(const QualifiedName &name) const override;

    QualifiedName m_tableName;
    std::vector<MetadataRecord> m_metadata;
    AttributeMap m_cubeConnectionAttrs;
    std::vector<FieldName> m_levelNames;
    TString m_columnsAxis;
    TString m_rowsSet;
    TString m_dimensionProperties;
    TString m_slicer;
    // (level remote name, cardinality), in partition order.
    std::vector<std::pair<TString, std::uint64_t>> m_partitionLevels;

protected:
    void ReadCacheMetadataImpl(const RefCntPtr<IProtocol> &delegatee, const QualifiedName &cacheName,
        std::list<MetadataRecord> &records) override;
};
