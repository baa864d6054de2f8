#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>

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

// Calls a function when a token, or a token above it, is signalled, for work that cannot poll
// (a call waiting in a driver). The function runs once, on the signalling thread, outside every
// lock of the tokens. A signal from before the watch began is not replayed: check IsSignalled
// after making the watch. The destructor stops the watch and waits for a call that is running.
class CancelWatch
{
public:
    CancelWatch(RefCntPtr<TCancelEvent> cancelEvent, std::function<void()> onSignal);
    ~CancelWatch();
    CancelWatch(const CancelWatch &) = delete;
    CancelWatch &operator=(const CancelWatch &) = delete;

    // Called by TCancelEvent::Signal.
    static void CallWatchesOf(const TCancelEvent &signalled);

private:
    const RefCntPtr<TCancelEvent> m_cancelEvent;
    const std::function<void()> m_onSignal;
    bool m_called = false;
    bool m_running = false;
};
