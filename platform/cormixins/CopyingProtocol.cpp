/*
 * Remembers which cache tables of the delegatee have been filled, as a set of keys guarded by
 * m_cacheMutex. MaterialiseCacheTable consults the set, leaves the filling to a virtual hook and
 * then records the key; InvalidateCache drops the key but does not touch the table. A subclass has
 * to override the two Impl hooks to fill tables and read their columns.
 */
#include "platform/cormixins/CopyingProtocol.h"

#include "platform/corquery/MetadataRecord.h"

QualifiedName CopyingProtocol::GetQualifiedName(const TString &leaf) const
{
    return QualifiedName(std::vector<TString>{leaf});
}

void CopyingProtocol::CreateCacheTable(const QualifiedName &cacheName, const std::vector<MetadataRecord> &columns)
{
    GetDelegatee()->CreateTable(cacheName, columns, TString());
}

void CopyingProtocol::InvalidateCache(const QualifiedName &cacheName)
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_materialised.erase(CompileCacheKey(cacheName));
}

bool CopyingProtocol::IsCacheTableMaterialised(const QualifiedName &cacheName) const
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_materialised.count(CompileCacheKey(cacheName)) != 0;
}

// The mutex is not recursive, so the check takes and releases it before the fill, which runs
// unlocked. The key goes in last: an exception from the fill skips the insert.
void CopyingProtocol::MaterialiseCacheTable(const QualifiedName &cacheName)
{
    if (IsCacheTableMaterialised(cacheName))
        return;
    MaterialiseCacheTableImpl(GetDelegatee(), cacheName);
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_materialised.insert(CompileCacheKey(cacheName));
}

void CopyingProtocol::ReadCacheMetadata(const QualifiedName &cacheName, std::list<MetadataRecord> &records)
{
    ReadCacheMetadataImpl(GetDelegatee(), cacheName, records);
}

// Called with m_cacheMutex held, so an override must not call the methods here that lock it.
TString CopyingProtocol::CompileCacheKey(const QualifiedName &name) const
{
    return name.GetFullValue();
}

void CopyingProtocol::MaterialiseCacheTableImpl(const RefCntPtr<IProtocol> &, const QualifiedName &)
{
    ThrowNotSupported(u"MaterialiseCacheTable");
}

void CopyingProtocol::ReadCacheMetadataImpl(
    const RefCntPtr<IProtocol> &, const QualifiedName &, std::list<MetadataRecord> &)
{
    ThrowNotSupported(u"ReadCacheMetadata");
}
