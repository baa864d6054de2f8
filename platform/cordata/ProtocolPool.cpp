/*
 * Lends open protocols to borrowers and keeps them for reuse. GetProtocol picks an idle entry
 * whose attributes match or connects a new protocol, and the ProtocolRef it returns hands the
 * protocol back through Return when it is reset or destroyed. The entry list and the id counter
 * are shared between threads under m_mutex; the methods ending in Locked expect the caller to hold
 * it. Protocols taken off the list go into a vector that outlives the lock, so links close after
 * the mutex is free. Expiry has no timer: it runs inside GetProtocol and Return.
 */
#include "platform/cordata/ProtocolPool.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Protocol.h"

ProtocolRef::ProtocolRef(ProtocolRef &&other) noexcept
    : m_protocol(std::move(other.m_protocol)), m_pool(std::move(other.m_pool))
{ }

ProtocolRef &ProtocolRef::operator=(ProtocolRef &&other) noexcept
{
    if (this != &other) {
        // Hands back the protocol held so far before taking over the other's. Without the self
        // test, assigning a reference to itself would give away its own loan.
        reset();
        m_protocol = std::move(other.m_protocol);
        m_pool = std::move(other.m_pool);
    }
    return *this;
}

void ProtocolRef::reset() noexcept
{
    // Both members are moved out before Return is called, so the reset in the destructor does not
    // hand the same loan back twice. A reference without a pool just drops its protocol here.
    RefCntPtr<ProtocolPool> pool = std::move(m_pool);
    RefCntPtr<IProtocol> protocol = std::move(m_protocol);
    if (pool && protocol)
        pool->Return(protocol);
}

RefCntPtr<ProtocolPool> ProtocolPool::MakeNew(std::unique_ptr<NamespaceEditor> editor, unsigned size, unsigned ttl)
{
    // The steady clock does not jump when the system time is set, so idle times stay true. The
    // other overload lets the caller supply the time.
    return MakeNew(std::move(editor), size, ttl, [] { return std::chrono::steady_clock::now(); });
}

RefCntPtr<ProtocolPool> ProtocolPool::MakeNew(
    std::unique_ptr<NamespaceEditor> editor, unsigned size, unsigned ttl, Clock clock)
{
    return new ProtocolPool(std::move(editor), size, ttl, std::move(clock));
}

ProtocolPool::ProtocolPool(std::unique_ptr<NamespaceEditor> editor, unsigned size, unsigned ttl, Clock clock)
    : m_editor(std::move(editor)), m_sizeLimit(size), m_ttlSeconds(ttl), m_clock(std::move(clock))
{
    COR_CHECK(m_editor);
    // An empty clock would otherwise fail later, at the first expiry pass.
    COR_CHECK(m_clock);
}

// Defined here because the header only forward-declares NamespaceEditor, and destroying the
// unique_ptr needs the complete type.
ProtocolPool::~ProtocolPool() = default;

RefCntPtr<ProtocolPool> ProtocolPool::Get()
{
    RefCntPtr<ProtocolPool> pool = SessionContext::Get().GetProtocolPool();
    COR_CHECK(pool);
    return pool;
}

RefCntPtr<ProtocolPool> ProtocolPool::GetIfAny()
{
    return SessionContext::HasSessionContext() ? SessionContext::Get().GetProtocolPool() : RefCntPtr<ProtocolPool>();
}

ProtocolRef ProtocolPool::GetProtocol(const AttributeMap &attributes)
{
    // Id 0 means no preferred protocol; the id handed out is dropped.
    std::uint32_t protocolId = 0;
    return GetProtocol(attributes, protocolId);
}

ProtocolRef ProtocolPool::GetProtocol(const AttributeMap &attributes, std::uint32_t &protocolId)
{
    // Normalised once, before the lock; the same copy serves the search and is later stored in the
    // entry for future searches.
    const AttributeMap requested = Protocol::NormalizedCopy(attributes);
    std::vector<RefCntPtr<IProtocol>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ExpireLocked(released);
        const auto idle = FindIdleLocked(requested, protocolId);
        if (idle != m_entries.end()) {
            // Marked in use under the same lock as the search, so two threads cannot get the same
            // protocol.
            idle->inUse = true;
            idle->lastUsed = m_clock();
            protocolId = idle->id;
            return ProtocolRef(idle->protocol, RefCntPtr<ProtocolPool>(this));
        }
    }
    // Closes expired protocols before the new connection is opened, with the lock already
    // released.
    released.clear();

    // Connecting can take long: no lock is held while the protocol is made.
    RefCntPtr<IProtocol> protocol = Protocol::NewProtocol(attributes);

    // Other threads may have changed the list during the connect, so expiry and the size test run
    // on its present state. Two callers with equal attributes can both miss above and each
    // connect.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ids start at 1, which leaves 0 free to mean no preference. A protocol that is not kept gets
    // an id too.
    const std::uint32_t id = m_nextId++;
    protocol->SetProtocolId(id);
    protocolId = id;
    ExpireLocked(released);
    // With a limit of 3 and three entries, one of them idle, that one is dropped and the new
    // protocol takes its place. With a limit of 0 there is neither room nor an idle entry, so
    // nothing is kept.
    if (m_entries.size() < m_sizeLimit || MakeRoomLocked(released)) {
        Entry entry;
        entry.id = id;
        entry.protocol = protocol;
        entry.requested = requested;
        entry.connectionInfo = protocol->GetConnectionInfo();
        entry.inUse = true;
        entry.lastUsed = m_clock();
        m_entries.push_back(std::move(entry));
    } else {
        LogMessage(TLog::Information,
            TString(u"ProtocolPool: every pooled protocol is in use; protocol ") + TString::number(id) +
                u" closes when it is handed back.");
    }
    return ProtocolRef(protocol, RefCntPtr<ProtocolPool>(this));
}

void ProtocolPool::Return(const RefCntPtr<IProtocol> &protocol) noexcept
{
    // Released after the lock: a protocol's destructor closes its link, which can take long.
    std::vector<RefCntPtr<IProtocol>> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A protocol made beyond the limit has no entry: the loop finds nothing, and its link closes
    // once the last reference is dropped.
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (entry->protocol != protocol)
            continue;
        entry->inUse = false;
        entry->lastUsed = m_clock();
        // An entry flagged while it was lent out, or whose link broke, leaves the list now instead
        // of becoming idle.
        if (entry->closeOnReturn || !protocol->IsConnected()) {
            released.push_back(entry->protocol);
            m_entries.erase(entry);
        } else {
            // The attributes may have changed during the loan; the refreshed copy is what
            // CloseProtocol compares.
            entry->connectionInfo = protocol->GetConnectionInfo();
        }
        break;
    }
    ExpireLocked(released);
}

ProtocolPool::Entries::iterator ProtocolPool::FindIdleLocked(const AttributeMap &attributes, std::uint32_t preferredId)
{
    auto usable = [&](const Entry &entry) {
        return !entry.inUse && !entry.closeOnReturn && entry.protocol->IsConnected() &&
            Protocol::MatchesNormalizedConnection(attributes, entry.requested);
    };
    // The caller's earlier protocol comes first. If it is gone, busy or no longer matches, the
    // search falls through to the first usable entry.
    if (preferredId != 0) {
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            if (entry->id == preferredId && usable(*entry))
                return entry;
        }
    }
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (usable(*entry))
            return entry;
    }
    return m_entries.end();
}

void ProtocolPool::ExpireLocked(std::vector<RefCntPtr<IProtocol>> &released)
{
    const auto now = m_clock();
    const auto ttl = std::chrono::seconds(m_ttlSeconds);
    CloseWhereLocked(
        [&](const Entry &entry) {
            // Must be tested first: CloseWhereLocked would flag a matching entry that is in use,
            // and expiry is not meant to end loans.
            if (entry.inUse)
                return false;
            // Broken links go even when the time to live is 0. With a time to live of 60, an entry
            // idle for exactly 60 seconds stays and goes once that is exceeded.
            return !entry.protocol->IsConnected() || (m_ttlSeconds != 0 && now - entry.lastUsed > ttl);
        },
        released);
}

bool ProtocolPool::MakeRoomLocked(std::vector<RefCntPtr<IProtocol>> &released)
{
    // Finds the idle entry with the earliest lastUsed: of idle entries last used at 10, 5 and 8
    // seconds, the one at 5 goes. On a tie the earlier one in the list goes.
    auto oldest = m_entries.end();
    for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
        if (!entry->inUse && (oldest == m_entries.end() || entry->lastUsed < oldest->lastUsed))
            oldest = entry;
    }
    if (oldest == m_entries.end())
        return false;
    released.push_back(oldest->protocol);
    m_entries.erase(oldest);
    return m_entries.size() < m_sizeLimit;
}

void ProtocolPool::CloseWhereLocked(
    const std::function<bool(const Entry &)> &predicate, std::vector<RefCntPtr<IProtocol>> &released)
{
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (!predicate(*entry)) {
            ++entry;
            continue;
        }
        // A borrower still works with this protocol, so it is just flagged. FindIdleLocked passes
        // it over and Return removes it; until then it counts towards the size limit.
        if (entry->inUse) {
            entry->closeOnReturn = true;
            ++entry;
            continue;
        }
        released.push_back(entry->protocol);
        // erase gives the next entry, so the iterator is advanced by hand only in the branches
        // that keep the entry.
        entry = m_entries.erase(entry);
    }
}

void ProtocolPool::CloseProtocol(const AttributeMap &connectionInfo)
{
    AttributeMap normalized;
    bool haveNormalized = true;
    try {
        normalized = Protocol::NormalizedCopy(connectionInfo);
    } catch (const CorvaneException &exception) {
        // Closing must not fail for a class whose normaliser does: the connection information alone
        // still finds the protocol.
        haveNormalized = false;
        LogMessage(TLog::Warning, TString(u"ProtocolPool::CloseProtocol: ") + exception.GetConcatenatedMessages());
    }
    std::vector<RefCntPtr<IProtocol>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CloseWhereLocked(
            [&](const Entry &entry) {
                // The flag matters: after a failed normalisation the map is empty and would equal
                // an entry requested with no attributes.
                return entry.connectionInfo == connectionInfo || (haveNormalized && entry.requested == normalized);
            },
            released);
    }
}

void ProtocolPool::CloseProtocol(std::uint32_t protocolId)
{
    std::vector<RefCntPtr<IProtocol>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An id that is not in the list, such as that of a protocol made beyond the limit, changes
        // nothing.
        CloseWhereLocked([&](const Entry &entry) { return entry.id == protocolId; }, released);
    }
}

void ProtocolPool::CloseAllProtocols()
{
    std::vector<RefCntPtr<IProtocol>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The pool stays usable afterwards: later requests connect anew.
        CloseWhereLocked([](const Entry &) { return true; }, released);
    }
}

std::size_t ProtocolPool::GetPooledCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

std::size_t ProtocolPool::GetIdleCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t idle = 0;
    // Counts by the in-use flag alone, so idle entries that are broken or past their time are
    // included until the next expiry pass.
    for (const Entry &entry : m_entries)
        idle += entry.inUse ? 0 : 1;
    return idle;
}
