#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/cormixins/DelegatedProtocol.h"

#include <list>
#include <mutex>
#include <set>
#include <vector>

class MetadataRecord;

// A protocol that copies its data into cache tables of its delegatee and serves them from there.
// A cache table is filled once, on first use, and counts as materialised only when the filling
// returned normally: a failed or cancelled fill is tried again on the next use.
class CopyingProtocol : public PoolBasedDelegatedProtocol
{
public:
    explicit CopyingProtocol(const AttributeMap &attributes) : PoolBasedDelegatedProtocol(attributes) { }

    // The name a cache table has in the delegatee: the one component leaf.
    QualifiedName GetQualifiedName(const TString &leaf) const;
    // An empty table of the columns in the delegatee.
    void CreateCacheTable(const QualifiedName &cacheName, const std::vector<MetadataRecord> &columns);
    // The table is to be filled again on its next use.
    void InvalidateCache(const QualifiedName &cacheName);
    bool IsCacheTableMaterialised(const QualifiedName &cacheName) const;
    // Fills the table unless it is materialised already.
    void MaterialiseCacheTable(const QualifiedName &cacheName);
    // Appends the columns of the cache table.
    void ReadCacheMetadata(const QualifiedName &cacheName, std::list<MetadataRecord> &records);

    // The key under which the cache knows a table; by default its full name.
    virtual TString CompileCacheKey(const QualifiedName &name) const;

protected:
    // Creates and fills the table in the delegatee (given first). By default refused.
    virtual void MaterialiseCacheTableImpl(const RefCntPtr<IProtocol> &delegatee, const QualifiedName &cacheName);
    // Appends the columns of the table. By default refused.
    virtual void ReadCacheMetadataImpl(
        const RefCntPtr<IProtocol> &delegatee, const QualifiedName &cacheName, std::list<MetadataRecord> &records);

private:
    mutable std::mutex m_cacheMutex;
    std::set<TString> m_materialised;
};
