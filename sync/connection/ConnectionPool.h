#pragma once

#include "sync/connection/Connection.h"
#include "sync/connection/ObjectPool.h"
#include "sync/core/Time.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace VizoRuze {

class IConnectionFactory;

// Brings a returned connection back, idle, to the pool that lent it; destroys it when that pool
// is gone or there was none. Nothing leaves the deleter.
class ConnectionReturnHandler
{
public:
    ConnectionReturnHandler() = default;
    explicit ConnectionReturnHandler(std::weak_ptr<PoolCell<Connection>> pool) : m_pool(std::move(pool)) { }

    void operator()(Connection *connection) const noexcept;

private:
    std::weak_ptr<PoolCell<Connection>> m_pool;
};

using ConnectionObjectPool = ObjectPool<Connection, std::default_delete<Connection>, ConnectionReturnHandler>;
// A borrowed connection; releasing it returns the connection (or destroys one that has no pool).
using ConnectionHandle = ConnectionObjectPool::Handle;

// The pool of the client's connections. A borrower waits until one is free; the connection is
// signed in again, through the factory, every time it is lent, so its rotated tokens are stored
// before it is handed out.
//
// A rotation that ends without a whole answer may have spent the set at the service all the same.
// The factory marks the set (in the store as well, where the user's other engine reads it), and
// when the service later refuses a marked set, that one set is renewed through another connection
// of the pool (the renewal) instead of the refusal reaching the borrower, where it would sign the
// client out.
class ConnectionPool
{
public:
    // Issues a new token set for the entry over the signed-in sibling, stores it and gives it to
    // the entry.
    using Renewal = std::function<void(Connection &sibling, Connection &entry)>;

    explicit ConnectionPool(std::shared_ptr<IConnectionFactory> factory, Renewal renewal = {});
    // Wakes every waiting borrower (each gets an empty handle) and waits for them to leave.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    void Add(std::unique_ptr<Connection> connection);
    // A signed-in connection, or an empty handle when the pool is shutting down. A failed sign-in
    // returns the connection to the pool and reaches the borrower.
    ConnectionHandle Acquire(const Duration &operationTimeout);
    size_t Size() const { return m_pool.Size(); }
    // Borrowers waiting for a connection (tests wait for one to arrive).
    size_t GetWaitingCount();

private:
    // Under m_mutex: signs the entry in, renewing a set whose last rotation went unseen.
    void SignIn(Connection &entry, const Duration &operationTimeout);
    // Under m_mutex: one rotation.
    void Rotate(Connection &entry, const Duration &operationTimeout);
    // Under m_mutex. False when no sibling can ever exist (a pool of one).
    bool RenewThroughSibling(Connection &entry, const Duration &operationTimeout);

    std::atomic<bool> m_active{true};
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::condition_variable m_left;
    size_t m_waiting = 0;
    size_t m_entryCount = 0;
    std::shared_ptr<IConnectionFactory> m_factory;
    Renewal m_renewal;
    ConnectionObjectPool m_pool;
};

} // namespace VizoRuze
