#pragma once

#include "platform/corcore/DateTime.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class MetadataRecord;
class TupleSource;

// What a cache lookup tells the caller's external cache about the entry (its time, its size).
class ExternalCacheHint
{
public:
    DateTime cachedAt;
    std::uint64_t byteCount = 0;
};

// The in-memory cache of metadata and query results that the sessions of a process share, keyed
// by the full connection attributes (secrets included: a result read with one password is never
// handed to another) and a key text (the query). Entries are dropped least recently used first
// when the entry count or the byte budget would be passed; a result larger than the budget is
// not cached. The service is shared as a const object; its members are thread-safe.
class QueryCacheService
{
public:
    // maxMegabytes: the budget of cached rows; maxEntries: metadata and query entries together;
    // enabled false makes every lookup miss and every add store nothing.
    static std::shared_ptr<QueryCacheService> MakeNew(unsigned maxMegabytes, unsigned maxEntries, bool enabled);
    QueryCacheService(std::uint64_t maxBytes, unsigned maxEntries, bool enabled);

    // The calling thread's session's service; null when it has none.
    static std::shared_ptr<const QueryCacheService> Get();

    // The records cached for the attributes and key; null on a miss. An entry cached before
    // notBefore (when given) misses. The hint is filled on a hit.
    std::shared_ptr<const std::vector<MetadataRecord>> GetCachedMetadata(const AttributeMap &attributes,
        const TString &key, std::unique_ptr<ExternalCacheHint> &hint, const DateTime *notBefore = nullptr) const;
    // entryCount: the entries now cached.
    void AddCachedMetadata(const AttributeMap &attributes, const TString &key,
        const std::vector<MetadataRecord> &records, float elapsedSeconds, const DateTime &startTime,
        unsigned &entryCount, std::unique_ptr<ExternalCacheHint> &hint) const;

    // A fresh source over the cached rows of the query; null on a miss. cachingMode 0 is the
    // ordinary lookup; any other value misses (the caller wants live rows). rowCount is the
    // cached row count on a hit.
    RefCntPtr<TupleSource> GetCachedNativeQuery(const AttributeMap &attributes, const TString &query, int cachingMode,
        const std::vector<MetadataRecord> &columns, unsigned &rowCount, std::unique_ptr<ExternalCacheHint> &hint) const;
    RefCntPtr<TupleSource> GetCachedNativeQuery(
        const AttributeMap &attributes, const TString &query, int cachingMode) const;
    // Reads the source and caches its rows; returns a source that yields the same rows. A result
    // over the byte budget is returned whole (the rows read so far, then the rest of the source)
    // without being cached. rowCount: the rows cached.
    RefCntPtr<TupleSource> AddCachedNativeQuery(const AttributeMap &attributes, const TString &query,
        RefCntPtr<TupleSource> source, float elapsedSeconds, const DateTime &startTime, unsigned &rowCount,
        std::unique_ptr<ExternalCacheHint> &hint) const;
    RefCntPtr<TupleSource> AddCachedNativeQuery(const AttributeMap &attributes, const TString &query,
        RefCntPtr<TupleSource> source, float elapsedSeconds, const DateTime &startTime) const;

    // Forgets every entry of the attributes (all keys).
    void Purge(const AttributeMap &attributes) const;
    void Clear() const;
    std::size_t GetEntryCount() const;
    std::uint64_t GetByteCount() const;
    bool IsEnabled() const { return m_enabled; }

private:
    struct Entry;
    using Key = std::pair<std::vector<std::pair<TString, TString>>, TString>;
    using Lru = std::list<Key>;

    static Key MakeKey(const AttributeMap &attributes, const TString &key, bool isQuery);
    void InsertLocked(Key key, std::shared_ptr<Entry> entry) const;
    std::shared_ptr<Entry> FindLocked(const Key &key, const DateTime *notBefore) const;

    const std::uint64_t m_maxBytes;
    const unsigned m_maxEntries;
    const bool m_enabled;
    mutable std::mutex m_mutex;
    mutable Lru m_lru;
    mutable std::map<Key, std::pair<std::shared_ptr<Entry>, Lru::iterator>> m_entries;
    mutable std::uint64_t m_bytes = 0;
};
