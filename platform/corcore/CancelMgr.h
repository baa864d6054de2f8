#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <memory>

// A cancel token. Signalling it cancels the work that watches it and every token made below it (a
// task's token is made below the token of the thread that launched it), never the tokens above.
class TCancelEvent : public RefCntObject
{
public:
    explicit TCancelEvent(RefCntPtr<TCancelEvent> parent = nullptr);

    void Signal();
    // Clears this token's own signal; a signalled parent still counts.
    void Reset();
    // Signalled itself or through a parent.
    bool IsSignalled() const;
    // Waits until the token is signalled, at most the given milliseconds (negative counts as 0,
    // INT64_MAX as no limit); true when it is signalled.
    bool WaitForSignal(std::int64_t milliseconds) const;

    const RefCntPtr<TCancelEvent> &GetParent() const { return m_parent; }

private:
    bool IsSignalledLocked() const;

    const RefCntPtr<TCancelEvent> m_parent;
    bool m_signalled = false;
};

// The calling thread's cancel token, which long work polls and tasks inherit.
class CancelMgr
{
public:
    // Gives the thread a new token unless it has one.
    static void InitThread();
    static void CleanupThread();
    // Installs a token (empty for none) and returns the previous one.
    static RefCntPtr<TCancelEvent> SetCancelEvent(RefCntPtr<TCancelEvent> cancelEvent);
    static RefCntPtr<TCancelEvent> GetCancelEvent();

    static bool IsCancelled();
    // Raises the user-cancel exception when the thread's token is signalled.
    static void ThrowIfCancelled();
    // Raises CorvaneCancelException (by the user).
    [[noreturn]] static void ThrowUserCancel();
    // Waits on a token; an empty token is never signalled, so the wait lasts the whole time.
    static bool WaitForSignal(const RefCntPtr<TCancelEvent> &cancelEvent, std::int64_t milliseconds);
};

// Installs a token for the scope and puts the previous one back.
class CancelEventScope
{
public:
    explicit CancelEventScope(RefCntPtr<TCancelEvent> cancelEvent);
    ~CancelEventScope();
    CancelEventScope(const CancelEventScope &) = delete;
    CancelEventScope &operator=(const CancelEventScope &) = delete;

private:
    RefCntPtr<TCancelEvent> m_previous;
};

// Runs an action on a thread of its own when the token is signalled while the watch lives: work
// blocked in a call that reads no token (a statement waiting in the database) is reached this
// way. The destructor ends the watch and waits for an action already running. An empty token is
// never signalled, and no thread is started for it.
class CancelWatch
{
public:
    CancelWatch(const RefCntPtr<TCancelEvent> &cancelEvent, std::function<void()> onCancel);
    ~CancelWatch();
    CancelWatch(const CancelWatch &) = delete;
    CancelWatch &operator=(const CancelWatch &) = delete;

private:
    struct Watcher;
    std::unique_ptr<Watcher> m_watcher;
};
