#pragma once

#include "platform/cordata/IProtocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class NamespaceEditor;
class ProtocolPool;

// A protocol borrowed from a pool. Resetting it (or destroying it) hands the protocol back.
// Movable, not copyable: one borrower at a time.
class ProtocolRef
{
public:
    ProtocolRef() = default;
    // A protocol that belongs to no pool (a connection's own); reset only drops the reference.
    explicit ProtocolRef(RefCntPtr<IProtocol> protocol) : m_protocol(std::move(protocol)) { }
    ProtocolRef(ProtocolRef &&other) noexcept;
    ProtocolRef &operator=(ProtocolRef &&other) noexcept;
    ProtocolRef(const ProtocolRef &) = delete;
    ProtocolRef &operator=(const ProtocolRef &) = delete;
    ~ProtocolRef() { reset(); }

    const RefCntPtr<IProtocol> &Get() const { return m_protocol; }
    IProtocol *GetPtr() const { return m_protocol.get(); }
    IProtocol *operator->() const { return m_protocol.operator->(); }
    IProtocol &operator*() const { return *m_protocol; }
    explicit operator bool() const { return static_cast<bool>(m_protocol); }
    std::uint32_t GetProtocolId() const { return m_protocol ? m_protocol->GetProtocolId() : 0; }

    void reset() noexcept;

private:
    friend class ProtocolPool;
    ProtocolRef(RefCntPtr<IProtocol> protocol, RefCntPtr<ProtocolPool> pool)
        : m_protocol(std::move(protocol)), m_pool(std::move(pool))
    { }

    RefCntPtr<IProtocol> m_protocol;
    RefCntPtr<ProtocolPool> m_pool;
};

// Open protocols shared by the sessions of a process, keyed by their attributes.
//
// GetProtocol hands out the protocol a caller had before (its id) when it is idle and still
// matches, else an idle protocol that matches (Protocol::MatchesConnection), else a new one from
// the class's registered constructor, made outside the pool's lock.
//
// Size: at most `size` protocols are kept. When a new protocol is needed at the limit, the idle
// protocol unused longest is closed to make room; when every kept protocol is in use, the new one
// is still made (a refresh or query never fails or waits for the pool) but it is not kept: it
// closes when its borrower hands it back. Idle protocols older than the time to live (seconds;
// 0 keeps them) are closed on the next call.
//
// Closing (CloseProtocol, CloseAllProtocols) closes idle protocols at once and protocols in use
// when they come back. Every member is thread-safe; protocols are released outside the lock.
class ProtocolPool : public RefCntObject
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static RefCntPtr<ProtocolPool> MakeNew(std::unique_ptr<NamespaceEditor> editor, unsigned size, unsigned ttl);
    static RefCntPtr<ProtocolPool> MakeNew(
        std::unique_ptr<NamespaceEditor> editor, unsigned size, unsigned ttl, Clock clock);
    ~ProtocolPool() override;

    // The calling thread's session's pool; the logic exception when there is none.
    static RefCntPtr<ProtocolPool> Get();
    // Null on a thread without a session context and in a session without a pool.
    static RefCntPtr<ProtocolPool> GetIfAny();

    // protocolId: 0 or the id of the caller's last protocol; set to the id handed out.
    ProtocolRef GetProtocol(const AttributeMap &attributes, std::uint32_t &protocolId);
    ProtocolRef GetProtocol(const AttributeMap &attributes);

    // Closes the protocols whose connection information (IProtocol::GetConnectionInfo) is these
    // attributes, and those made for the same normalised attributes.
    void CloseProtocol(const AttributeMap &connectionInfo);
    void CloseProtocol(std::uint32_t protocolId);
    void CloseAllProtocols();

    unsigned GetSizeLimit() const { return m_sizeLimit; }
    unsigned GetTimeToLive() const { return m_ttlSeconds; }
    // Kept protocols, idle and in use.
    std::size_t GetPooledCount() const;
    std::size_t GetIdleCount() const;
    NamespaceEditor &GetNamespaceEditor() const { return *m_editor; }

private:
    friend class ProtocolRef;
    struct Entry
    {
        std::uint32_t id = 0;
        RefCntPtr<IProtocol> protocol;
        AttributeMap requested;
        AttributeMap connectionInfo;
        bool inUse = false;
        bool closeOnReturn = false;
        std::chrono::steady_clock::time_point lastUsed;
    };
    using Entries = std::list<Entry>;

    ProtocolPool(std::unique_ptr<NamespaceEditor> editor, unsigned size, unsigned ttl, Clock clock);

    void Return(const RefCntPtr<IProtocol> &protocol) noexcept;
    Entries::iterator FindIdleLocked(const AttributeMap &attributes, std::uint32_t preferredId);
    void ExpireLocked(std::vector<RefCntPtr<IProtocol>> &released);
    bool MakeRoomLocked(std::vector<RefCntPtr<IProtocol>> &released);
    void CloseWhereLocked(
        const std::function<bool(const Entry &)> &predicate, std::vector<RefCntPtr<IProtocol>> &released);

    const std::unique_ptr<NamespaceEditor> m_editor;
    const unsigned m_sizeLimit;
    const unsigned m_ttlSeconds;
    const Clock m_clock;
    mutable std::mutex m_mutex;
    Entries m_entries;
    std::uint32_t m_nextId = 1;
};
