/*
 * Holds the untyped part of the queue: the closed state and the counts of waiting threads, both
 * read under the mutex that Push and Get take.
 */
#include "platform/corcore/ProducerConsumerQueue.h"

ProducerConsumerQueueBase::ProducerConsumerQueueBase(bool blocking) : m_blocking(blocking)
{ }

void ProducerConsumerQueueBase::Close()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_closed = true;
    }
    // Signals both events after the lock is released, so woken threads can take it at once.
    m_canGet.notify_all();
    m_canPut.notify_all();
}

bool ProducerConsumerQueueBase::IsClosed() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_closed;
}

std::size_t ProducerConsumerQueueBase::GetWaitingProducerCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_waitingProducers;
}

std::size_t ProducerConsumerQueueBase::GetWaitingConsumerCount() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_waitingConsumers;
}
