#include "sync/connection/ConnectionPool.h"

#include "sync/connection/IConnectionFactory.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"

#include <new>

namespace VizoRuze {

void ConnectionReturnHandler::operator()(Connection *connection) const noexcept
{
    std::unique_ptr<Connection> owned(connection);
    const std::shared_ptr<PoolCell<Connection>> cell = m_pool.lock();
    if (!cell)
        return;
    std::lock_guard<std::mutex> lock(cell->mutex);
    if (!cell->target)
        return;
    try {
        owned->Reset();
        cell->target->TakeBack(owned.release());
    } catch (const std::bad_alloc &) {
        // The connection is dropped; the pool is one smaller.
    } catch (...) { }
}

ConnectionPool::ConnectionPool(std::shared_ptr<IConnectionFactory> factory, Renewal renewal)
    : m_factory(std::move(factory)), m_renewal(std::move(renewal))
{
    // The add and the wake-up happen under the mutex that Acquire tests under, so none is lost.
    m_pool.SetReturnHook([this](ConnectionObjectPool::Owned connection) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pool.Add(std::move(connection));
        m_available.notify_one();
    });
}

ConnectionPool::~ConnectionPool()
{
    m_active = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_available.notify_all();
    m_left.wait(lock, [this] { return m_waiting == 0; });
}

void ConnectionPool::Add(std::unique_ptr<Connection> connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_entryCount;
    m_pool.Add(std::move(connection));
    m_available.notify_one();
}

size_t ConnectionPool::GetWaitingCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

ConnectionHandle ConnectionPool::Acquire(const Duration &operationTimeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiting;
    while (m_active && m_pool.Size() == 0)
        m_available.wait(lock);
    --m_waiting;
    if (!m_active) {
        m_left.notify_all();
        return ConnectionHandle();
    }
    ConnectionHandle handle = m_pool.Acquire();
    try {
        SignIn(*handle, operationTimeout);
    } catch (...) {
        // The connection goes back without waiting for the mutex its own borrower holds.
        lock.unlock();
        handle.reset();
        throw;
    }
    return handle;
}

void ConnectionPool::Rotate(Connection &entry, const Duration &operationTimeout)
{
    entry.Assign(m_factory->CreateConnection(operationTimeout, entry.GetClientLoginInformation()));
}

void ConnectionPool::SignIn(Connection &entry, const Duration &operationTimeout)
{
    try {
        Rotate(entry, operationTimeout);
        return;
    } catch (const ClientIsNotFoundException &) {
        // Only a set whose last rotation went unseen is renewed; any other refused set means the
        // service no longer knows the client.
        if (!entry.IsRotationUnfinished() || !m_renewal || !RenewThroughSibling(entry, operationTimeout))
            throw;
    }
    Rotate(entry, operationTimeout);
}

bool ConnectionPool::RenewThroughSibling(Connection &entry, const Duration &operationTimeout)
{
    if (m_entryCount < 2)
        return false;
    std::unique_ptr<Connection> sibling =
        m_pool.TakeFirst([](const Connection &candidate) { return !candidate.IsRotationUnfinished(); });
    if (!sibling) {
        // Not now: the entry stays marked, and its next loan tries again.
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(11, 86,
            TString(u"The token set of a pooled connection must be renewed through another one, and none is free."));
    }
    // Taken out directly, not lent: its return handler would wait for the mutex held here.
    const auto putBack = [this, &sibling] {
        sibling->Reset();
        m_pool.Add(std::move(sibling));
        m_available.notify_one();
    };
    try {
        Rotate(*sibling, operationTimeout);
        m_renewal(*sibling, entry);
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    return true;
}

} // namespace VizoRuze
