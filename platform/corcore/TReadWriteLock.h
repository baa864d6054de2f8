#pragma once

#include <shared_mutex>

// A lock that many readers may hold at once and one writer alone. Not recursive: a thread that
// holds it must not take it again.
class TReadWriteLock
{
public:
    // The flags are the platform's lock options; none changes the behaviour here.
    explicit TReadWriteLock(int flags = 0);
    TReadWriteLock(const TReadWriteLock &) = delete;
    TReadWriteLock &operator=(const TReadWriteLock &) = delete;

    void LockRead() { m_mutex.lock_shared(); }
    bool TryLockRead() { return m_mutex.try_lock_shared(); }
    void UnlockRead() { m_mutex.unlock_shared(); }
    void LockWrite() { m_mutex.lock(); }
    bool TryLockWrite() { return m_mutex.try_lock(); }
    void UnlockWrite() { m_mutex.unlock(); }

    // Shared ownership for the scope.
    class ReadLock
    {
    public:
        explicit ReadLock(TReadWriteLock &lock) : m_lock(lock) { m_lock.LockRead(); }
        ~ReadLock() { m_lock.UnlockRead(); }
        ReadLock(const ReadLock &) = delete;
        ReadLock &operator=(const ReadLock &) = delete;

    private:
        TReadWriteLock &m_lock;
    };

    // Exclusive ownership for the scope.
    class WriteLock
    {
    public:
        explicit WriteLock(TReadWriteLock &lock) : m_lock(lock) { m_lock.LockWrite(); }
        ~WriteLock() { m_lock.UnlockWrite(); }
        WriteLock(const WriteLock &) = delete;
        WriteLock &operator=(const WriteLock &) = delete;

    private:
        TReadWriteLock &m_lock;
    };

private:
    std::shared_mutex m_mutex;
};
