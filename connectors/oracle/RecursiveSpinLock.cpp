/*
 * Implements a re-entrant lock from an atomic owner id and a plain hold count. The count needs no
 * atomic because just the owning thread changes it.
 */
#include "connectors/oracle/RecursiveSpinLock.h"

#include "platform/corcore/TSystem.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kLongestSleep = 1000;

} // namespace

std::uint32_t RecursiveSpinLock::CurrentThreadId()
{
    static std::atomic<std::uint32_t> nextId{1};
    thread_local const std::uint32_t id = [] {
        std::uint32_t taken = nextId.fetch_add(1);
        // 0 marks a free lock; after a wrap the count starts at 1 again.
        while (taken == 0)
            taken = nextId.fetch_add(1);
        return taken;
    }();
    return id;
}

void RecursiveSpinLock::Take()
{
    const std::uint32_t self = CurrentThreadId();
    if (m_owner.load(std::memory_order_acquire) == self) {
        ++m_holdCount;
        return;
    }
    std::uint32_t sleep = 0;
    std::uint32_t expected = 0;
    while (!m_owner.compare_exchange_weak(expected, self, std::memory_order_acquire)) {
        // A failed exchange has stored the current owner in expected. Without this reset the next
        // try would match that owner and take a lock still held.
        expected = 0;
        TSystem::Sleep(sleep);
        sleep = std::min(sleep + 1, kLongestSleep);
    }
    m_holdCount = 1;
}

void RecursiveSpinLock::Release()
{
    if (m_owner.load(std::memory_order_relaxed) != CurrentThreadId() || m_holdCount == 0)
        return;
    // The count reaches zero before the owner is cleared, so the next owner sees finished work.
    if (--m_holdCount == 0)
        m_owner.store(0, std::memory_order_release);
}
