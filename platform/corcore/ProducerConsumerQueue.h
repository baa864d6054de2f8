#pragma once

#include "platform/corcore/WaitTime.h"
#include "platform/corsys/RefCntObject.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

// The events and waits of a bounded queue between threads: "can get" while an element or the end
// is there, "can put" while room is left. Close ends the queue for both sides at once: every
// waiting producer and consumer wakes and fails, which is how an owner brings to an end a task
// blocked on a full (or empty) queue.
class ProducerConsumerQueueBase : public RefCntObject
{
public:
    // A non-blocking queue never waits: each Push and Get acts as if its time-out were 0.
    explicit ProducerConsumerQueueBase(bool blocking);

    void Close();
    bool IsClosed() const;
    // Threads waiting now in Push or Get (for diagnostics and tests).
    std::size_t GetWaitingProducerCount() const;
    std::size_t GetWaitingConsumerCount() const;

protected:
    // Waits until canPut() holds, the queue closes or the time runs out; the caller holds the lock.
    template<typename Predicate>
    bool WaitCanPut(std::unique_lock<std::mutex> &lock, std::int64_t milliseconds, Predicate canPut)
    {
        return WaitFor(lock, m_canPut, m_waitingProducers, milliseconds, canPut);
    }
    template<typename Predicate>
    bool WaitCanGet(std::unique_lock<std::mutex> &lock, std::int64_t milliseconds, Predicate canGet)
    {
        return WaitFor(lock, m_canGet, m_waitingConsumers, milliseconds, canGet);
    }
    void SignalCanPut() { m_canPut.notify_all(); }
    void SignalCanGet() { m_canGet.notify_all(); }

    mutable std::mutex m_mutex;
    bool m_closed = false;

private:
    template<typename Predicate>
    bool WaitFor(std::unique_lock<std::mutex> &lock, std::condition_variable &event, std::size_t &waiters,
        std::int64_t milliseconds, Predicate predicate)
    {
        if (!m_blocking)
            milliseconds = 0;
        ++waiters;
        bool ready = WaitTime::WaitOn(event, lock, milliseconds, [&] { return m_closed || predicate(); });
        --waiters;
        return ready && !m_closed;
    }

    const bool m_blocking;
    std::condition_variable m_canGet;
    std::condition_variable m_canPut;
    std::size_t m_waitingProducers = 0;
    std::size_t m_waitingConsumers = 0;
};

// A bounded queue of elements from producers to consumers, with an end-of-data flag. Each element
// occupies the count given when it was pushed.
template<typename T>
class ProducerConsumerQueue : public ProducerConsumerQueueBase
{
public:
    ProducerConsumerQueue(std::size_t maxQueueSize, bool blocking)
        : ProducerConsumerQueueBase(blocking), m_maxQueueSize(maxQueueSize)
    { }

    // Adds the element when atEnd is true (also to a full queue) or when it fits; otherwise waits
    // for room up to the time-out. False when the end was already pushed, the queue is closed or
    // the time ran out. atEnd marks the element as the last one.
    bool Push(T element, std::size_t numElem, bool atEnd, std::int64_t milliseconds)
    {
        COR_CHECK(numElem <= m_maxQueueSize);
        std::unique_lock<std::mutex> lock(m_mutex);
        auto fits = [&] { return m_atEnd || atEnd || m_used + numElem <= m_maxQueueSize; };
        if (!fits() && !WaitCanPut(lock, milliseconds, fits))
            return false;
        if (m_closed || m_atEnd)
            return false;
        m_elements.emplace_back(std::move(element), numElem);
        m_used += numElem;
        m_atEnd = atEnd;
        SignalCanGet();
        return true;
    }

    // Waits for an element or the end, up to the time-out. With an element, copies the front one
    // into element (and, with pop, removes it). At the end with nothing left, or when the queue is
    // closed, returns false and leaves element alone. The result is true while the stream has not
    // ended, and after the end only while elements remain.
    bool Get(T &element, std::int64_t milliseconds, bool pop, bool &timedOut)
    {
        timedOut = false;
        std::unique_lock<std::mutex> lock(m_mutex);
        auto canGet = [&] { return m_atEnd || !m_elements.empty(); };
        if (!canGet() && !WaitCanGet(lock, milliseconds, canGet)) {
            timedOut = !m_closed;
            return false;
        }
        if (m_closed || m_elements.empty())
            return false;
        if (!pop) {
            element = m_elements.front().first;
            return true;
        }
        element = std::move(m_elements.front().first);
        m_used -= m_elements.front().second;
        m_elements.pop_front();
        SignalCanPut();
        return !m_atEnd || !m_elements.empty();
    }

    std::size_t GetMaxQueueSize() const { return m_maxQueueSize; }
    std::size_t GetSize() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_elements.size();
    }
    bool IsAtEnd() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_atEnd;
    }

private:
    const std::size_t m_maxQueueSize;
    std::deque<std::pair<T, std::size_t>> m_elements;
    std::size_t m_used = 0;
    bool m_atEnd = false;
};
