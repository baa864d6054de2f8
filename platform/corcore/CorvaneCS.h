#pragma once

#include "platform/corcore/TRecursiveMutex.h"

// The platform's critical section: a recursive mutex, reached by conversion where a
// TRecursiveMutex is expected, and taken through AutoSynchronize.
class CorvaneCS
{
public:
    CorvaneCS() = default;
    CorvaneCS(const CorvaneCS &) = delete;
    CorvaneCS &operator=(const CorvaneCS &) = delete;

    // A process-wide critical section that is never destroyed, so that code running during static
    // destruction can still take it.
    static CorvaneCS *MakeGlobal();

    operator TRecursiveMutex &() { return m_mutex; }
    TRecursiveMutex &GetMutex() { return m_mutex; }

    void lock() { m_mutex.lock(); }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

    TString GetHolderLabel() const { return m_mutex.GetHolderLabel(); }

private:
    TRecursiveMutex m_mutex;
};

// The platform's labelled scoped lock. The label names the holder (usually the operation) for lock
// diagnostics; an inner lock of the same thread shows its own label until it ends.
class AutoSynchronize
{
public:
    AutoSynchronize(TRecursiveMutex &mutex, const char *label);
    AutoSynchronize(TRecursiveMutex &mutex, const TString &label);
    // The category groups locks for the platform's lock-order diagnostics; file and line say where
    // the lock was taken and are appended to the label.
    AutoSynchronize(TRecursiveMutex &mutex, int category, const char *label, const char *file = nullptr, int line = 0);
    AutoSynchronize(CorvaneCS &cs, const char *label) : AutoSynchronize(cs.GetMutex(), label) { }
    AutoSynchronize(CorvaneCS &cs, const TString &label) : AutoSynchronize(cs.GetMutex(), label) { }
    AutoSynchronize(CorvaneCS &cs, int category, const char *label, const char *file = nullptr, int line = 0)
        : AutoSynchronize(cs.GetMutex(), category, label, file, line)
    { }
    ~AutoSynchronize();

    AutoSynchronize(const AutoSynchronize &) = delete;
    AutoSynchronize &operator=(const AutoSynchronize &) = delete;

private:
    TRecursiveMutex &m_mutex;
    TString m_outerLabel;
};
