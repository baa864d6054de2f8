#pragma once

#include "platform/corsys/TString.h"

#include <mutex>

// The platform's recursive mutex: the owning thread may lock it again. Meets BasicLockable and
// Lockable, so std::lock_guard and std::unique_lock take it.
//
// While held through AutoSynchronize it remembers the holder's label, which lock diagnostics read
// from any thread.
class TRecursiveMutex
{
public:
    // The flags are the platform's lock options; none changes the behaviour here.
    explicit TRecursiveMutex(int flags = 0);
    TRecursiveMutex(const TRecursiveMutex &) = delete;
    TRecursiveMutex &operator=(const TRecursiveMutex &) = delete;

    void lock() { m_mutex.lock(); }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }
    void Lock() { lock(); }
    bool TryLock() { return try_lock(); }
    void Unlock() { unlock(); }

    // The label of the innermost AutoSynchronize that holds the mutex; empty when none does.
    TString GetHolderLabel() const;

private:
    friend class AutoSynchronize;
    // Both are called with m_mutex held.
    TString ExchangeHolderLabel(const TString &label);

    std::recursive_mutex m_mutex;
    mutable std::mutex m_labelMutex;
    TString m_holderLabel;
};
