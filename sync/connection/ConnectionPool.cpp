#include "sync/connection/ConnectionPool.h"

#include "sync/connection/IConnectionFactory.h"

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

ConnectionPool::ConnectionPool(std::shared_ptr<IConnectionFactory> factory) : m_factory(std::move(factory))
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
        handle->Assign(m_factory->CreateConnection(operationTimeout, handle->GetClientLoginInformation()));
    } catch (...) {
        // The connection goes back without waiting for the mutex its own borrower holds.
        lock.unlock();
        handle.reset();
        throw;
    }
    return handle;
}

} // namespace VizoRuze
