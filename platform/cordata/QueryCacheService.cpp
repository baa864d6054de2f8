/*
 * Holds metadata and query rows in one map, with a list of the same keys ordered by last use, both
 * guarded by one mutex. Lookups and adds build their key through MakeKey, then call FindLocked or
 * InsertLocked with the mutex held. The map, the list and m_bytes must change together: a map
 * entry stores the iterator of its list node, and m_bytes is the sum of the sizes of the entries
 * held. A query add drains its source before it takes the mutex, so a slow read does not hold up
 * other threads.
 */
#include "platform/cordata/QueryCacheService.h"

#include "platform/corcore/SessionContext.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <algorithm>

namespace {

// A rough size of a row, so that the byte budget bounds the memory the cached rows take.
std::uint64_t EstimateBytes(const Tuple &tuple)
{
    // Strings add their text to the fixed size of a value; a NULL or other special value adds
    // none. A row of a number and a ten-character string counts sizeof(Tuple) + 2 *
    // sizeof(DataValue) + 20 bytes.
    std::uint64_t bytes = sizeof(Tuple);
    for (const DataValue &value : tuple.GetValues()) {
        bytes += sizeof(DataValue);
        if (value.GetDataType() == DT_STRING && !value.IsSpecial())
            bytes += value.GetString().size() * sizeof(char16_t);
    }
    return bytes;
}

// Metadata is charged a flat amount per record instead of being measured, so three records count
// as 1536 bytes.
constexpr std::uint64_t kMetadataRecordBytes = 512;

} // namespace

// A metadata entry sets metadata and leaves rows null; a query entry sets columns and rows and
// leaves metadata null. The lookups test the pointer they need before using it.
struct QueryCacheService::Entry
{
    DateTime cachedAt;
    std::uint64_t bytes = 0;
    std::shared_ptr<const std::vector<MetadataRecord>> metadata;
    std::vector<MetadataRecord> columns;
    std::shared_ptr<const MemoryTupleSource::Rows> rows;
};

std::shared_ptr<QueryCacheService> QueryCacheService::MakeNew(unsigned maxMegabytes, unsigned maxEntries, bool enabled)
{
    // The conversion comes before the multiplication because 4096 megabytes already overflow a
    // 32-bit product.
    return std::make_shared<QueryCacheService>(std::uint64_t(maxMegabytes) * 1024 * 1024, maxEntries, enabled);
}

QueryCacheService::QueryCacheService(std::uint64_t maxBytes, unsigned maxEntries, bool enabled)
    : m_maxBytes(maxBytes), m_maxEntries(maxEntries), m_enabled(enabled)
{ }

std::shared_ptr<const QueryCacheService> QueryCacheService::Get()
{
    if (!SessionContext::HasSessionContext())
        return nullptr;
    return SessionContext::Get().GetQueryCacheService();
}

QueryCacheService::Key QueryCacheService::MakeKey(const AttributeMap &attributes, const TString &key, bool isQuery)
{
    Key result;
    result.first.assign(attributes.begin(), attributes.end());
    // Sorting makes the key depend on the attribute pairs alone, not on the order in which the map
    // gives them.
    std::sort(result.first.begin(), result.first.end());
    // Metadata and query results of one text never share an entry.
    result.second = TString(isQuery ? u"Q:" : u"M:") + key;
    return result;
}

std::shared_ptr<QueryCacheService::Entry> QueryCacheService::FindLocked(const Key &key, const DateTime *notBefore) const
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    // An entry cached exactly at notBefore still hits. One that is too old stays in the map until
    // it is replaced, evicted or purged.
    if (notBefore && found->second.first->cachedAt < *notBefore)
        return nullptr;
    // splice relinks the node at the front without invalidating iterators, so the one stored in
    // the map entry stays valid.
    m_lru.splice(m_lru.begin(), m_lru, found->second.second);
    return found->second.first;
}

void QueryCacheService::InsertLocked(Key key, std::shared_ptr<Entry> entry) const
{
    // The entry being replaced is taken out first, so its bytes and its slot do not count against
    // the new one.
    const auto existing = m_entries.find(key);
    if (existing != m_entries.end()) {
        m_bytes -= existing->second.first->bytes;
        m_lru.erase(existing->second.second);
        m_entries.erase(existing);
    }
    // Drops entries from the least recently used end until both limits hold. With a budget of 100
    // and entries of 60 (oldest) and 30, adding 50 would make 140, so the 60 goes and the total
    // becomes 80.
    while (!m_lru.empty() && (m_entries.size() >= m_maxEntries || m_bytes + entry->bytes > m_maxBytes)) {
        const auto oldest = m_entries.find(m_lru.back());
        m_bytes -= oldest->second.first->bytes;
        m_entries.erase(oldest);
        m_lru.pop_back();
    }
    if (m_maxEntries == 0 || entry->bytes > m_maxBytes)
        return;
    // The key is copied into the list before it is moved into the map, and the entry's size is
    // read before the entry is moved.
    m_lru.push_front(key);
    m_bytes += entry->bytes;
    m_entries.emplace(std::move(key), std::make_pair(std::move(entry), m_lru.begin()));
}

std::shared_ptr<const std::vector<MetadataRecord>> QueryCacheService::GetCachedMetadata(const AttributeMap &attributes,
    const TString &key, std::unique_ptr<ExternalCacheHint> &hint, const DateTime *notBefore) const
{
    if (!m_enabled)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<Entry> entry = FindLocked(MakeKey(attributes, key, false), notBefore);
    if (!entry || !entry->metadata)
        return nullptr;
    hint = std::make_unique<ExternalCacheHint>(ExternalCacheHint{entry->cachedAt, entry->bytes});
    // The caller shares ownership of the records, so they outlive an eviction of the entry.
    return entry->metadata;
}

void QueryCacheService::AddCachedMetadata(const AttributeMap &attributes, const TString &key,
    const std::vector<MetadataRecord> &records, float, const DateTime &startTime, unsigned &entryCount,
    std::unique_ptr<ExternalCacheHint> &hint) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set before the enabled test, so a disabled cache reports a count too; the hint is then left
    // as it was.
    entryCount = static_cast<unsigned>(m_entries.size());
    if (!m_enabled)
        return;
    auto entry = std::make_shared<Entry>();
    // The entry is dated by the start of the read, so a notBefore that falls during the read makes
    // it miss.
    entry->cachedAt = startTime;
    // An empty list is cached as well and charged as one record.
    entry->bytes = kMetadataRecordBytes * std::max<std::size_t>(records.size(), 1);
    entry->metadata = std::make_shared<const std::vector<MetadataRecord>>(records);
    hint = std::make_unique<ExternalCacheHint>(ExternalCacheHint{entry->cachedAt, entry->bytes});
    InsertLocked(MakeKey(attributes, key, false), std::move(entry));
    entryCount = static_cast<unsigned>(m_entries.size());
}

RefCntPtr<TupleSource> QueryCacheService::GetCachedNativeQuery(const AttributeMap &attributes, const TString &query,
    int cachingMode, const std::vector<MetadataRecord> &, unsigned &rowCount,
    std::unique_ptr<ExternalCacheHint> &hint) const
{
    if (!m_enabled || cachingMode != 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Query entries are looked up without an age limit, unlike metadata.
    const std::shared_ptr<Entry> entry = FindLocked(MakeKey(attributes, query, true), nullptr);
    if (!entry || !entry->rows)
        return nullptr;
    rowCount = static_cast<unsigned>(entry->rows->size());
    hint = std::make_unique<ExternalCacheHint>(ExternalCacheHint{entry->cachedAt, entry->bytes});
    return new MemoryTupleSource(entry->columns, entry->rows);
}

RefCntPtr<TupleSource> QueryCacheService::GetCachedNativeQuery(
    const AttributeMap &attributes, const TString &query, int cachingMode) const
{
    unsigned rowCount = 0;
    std::unique_ptr<ExternalCacheHint> hint;
    return GetCachedNativeQuery(attributes, query, cachingMode, {}, rowCount, hint);
}

RefCntPtr<TupleSource> QueryCacheService::AddCachedNativeQuery(const AttributeMap &attributes, const TString &query,
    RefCntPtr<TupleSource> source, float, const DateTime &startTime, unsigned &rowCount,
    std::unique_ptr<ExternalCacheHint> &hint) const
{
    rowCount = 0;
    // The source goes back unread, with rowCount 0 and the hint untouched.
    if (!m_enabled || !source)
        return source;
    std::vector<MetadataRecord> columns = MemoryTupleSource::ColumnsOf(*source);
    MemoryTupleSource::Rows rows;
    std::uint64_t bytes = 0;
    // Rows are read only while they fit the budget, so a huge result never sits in memory whole.
    while (source->HasMoreTuples()) {
        RefCntPtr<Tuple> tuple = source->NextTuple();
        bytes += EstimateBytes(*tuple);
        rows.push_back(std::move(tuple));
        // The row that passes the budget is already in rows, so the returned source gets it from
        // there and continues with the unread rest. A result of exactly the budget is still
        // cached.
        if (bytes > m_maxBytes)
            return new MemoryTupleSource(
                std::move(columns), std::make_shared<const MemoryTupleSource::Rows>(std::move(rows)), source);
    }
    auto shared = std::make_shared<const MemoryTupleSource::Rows>(std::move(rows));
    auto entry = std::make_shared<Entry>();
    entry->cachedAt = startTime;
    entry->bytes = bytes;
    entry->columns = columns;
    entry->rows = shared;
    rowCount = static_cast<unsigned>(shared->size());
    hint = std::make_unique<ExternalCacheHint>(ExternalCacheHint{entry->cachedAt, entry->bytes});
    {
        // Two threads may read the same query at once; the later insert replaces the earlier
        // entry.
        std::lock_guard<std::mutex> lock(m_mutex);
        InsertLocked(MakeKey(attributes, query, true), std::move(entry));
    }
    return new MemoryTupleSource(std::move(columns), std::move(shared));
}

RefCntPtr<TupleSource> QueryCacheService::AddCachedNativeQuery(const AttributeMap &attributes, const TString &query,
    RefCntPtr<TupleSource> source, float elapsedSeconds, const DateTime &startTime) const
{
    unsigned rowCount = 0;
    std::unique_ptr<ExternalCacheHint> hint;
    return AddCachedNativeQuery(attributes, query, std::move(source), elapsedSeconds, startTime, rowCount, hint);
}

void QueryCacheService::Purge(const AttributeMap &attributes) const
{
    // Just the attribute half of this key is compared, so metadata and query entries both go.
    const Key prefix = MakeKey(attributes, TString(), false);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->first.first != prefix.first) {
            ++entry;
            continue;
        }
        // The size and the list iterator are read from the entry, so both steps must precede its
        // erasure.
        m_bytes -= entry->second.first->bytes;
        m_lru.erase(entry->second.second);
        entry = m_entries.erase(entry);
    }
}

void QueryCacheService::Clear() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_lru.clear();
    m_bytes = 0;
}

std::size_t QueryCacheService::GetEntryCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

std::uint64_t QueryCacheService::GetByteCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}
