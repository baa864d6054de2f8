#pragma once

#include <atomic>
#include <cstdint>

// A lock a thread may take again while it holds it. The memory callbacks of the client library
// take it: they run on whatever thread the library calls from, briefly, and may nest (a lookup
// inside a callback), so a waiter sleeps ever longer rather than blocking on a kernel object.
class RecursiveSpinLock
{
public:
    // Waits, sleeping 0 ms before the first retry and 1 ms longer before each further one up to
    // 1000 ms, until the lock is free or already the caller's.
    void Take();
    // Only the owner releases; the lock is free once every Take of the owner is matched.
    void Release();

    std::uint32_t GetOwner() const { return m_owner.load(); }
    std::uint32_t GetHoldCount() const { return m_holdCount; }

    // Holds the lock for a scope, when it was given one.
    class Holder
    {
    public:
        explicit Holder(RecursiveSpinLock *lock) : m_lock(lock)
        {
            if (m_lock)
                m_lock->Take();
        }
        ~Holder()
        {
            if (m_lock)
                m_lock->Release();
        }
        Holder(const Holder &) = delete;
        Holder &operator=(const Holder &) = delete;

    private:
        RecursiveSpinLock *m_lock;
    };

    // The calling thread's id as the lock records it: never 0.
    static std::uint32_t CurrentThreadId();

private:
    std::atomic<std::uint32_t> m_owner{0};
    std::uint32_t m_holdCount = 0;
};
