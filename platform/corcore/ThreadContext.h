#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <mutex>
#include <optional>
#include <vector>

class ProcessContext;
class SessionContext;

// The contexts a thread works under: its process context and the session context of the session
// it works for now. Every thread that touches the platform sets one up first.
class ThreadContext : public RefCntObject
{
public:
    ThreadContext();
    ~ThreadContext() override;

    // The calling thread's context; a thread without one is given a new, empty one.
    static const ThreadContext &Get();
    static ThreadContext &GetMutable();
    static bool HasThreadContext();
    // Installs a context for the calling thread (empty for none) and returns the previous one.
    static RefCntPtr<ThreadContext> Set(RefCntPtr<ThreadContext> context);
    // Drops the thread's context, with whatever was applied to it.
    static void CleanupThread();

    bool HasSessionContext() const;
    RefCntPtr<SessionContext> GetSessionContext() const;
    // Empty for none; returns the previous one.
    RefCntPtr<SessionContext> SetSessionContext(RefCntPtr<SessionContext> context);
    bool HasProcessContext() const;
    RefCntPtr<ProcessContext> GetProcessContext() const;
    RefCntPtr<ProcessContext> SetProcessContext(RefCntPtr<ProcessContext> context);

    // The logging context applied by ApplyExtendedContextInfo, if any.
    std::optional<std::vector<TString>> GetAppliedContextInfo() const;
    std::optional<std::vector<TString>> ExchangeAppliedContextInfo(std::optional<std::vector<TString>> info);

private:
    mutable std::mutex m_mutex;
    RefCntPtr<SessionContext> m_sessionContext;
    RefCntPtr<ProcessContext> m_processContext;
    std::optional<std::vector<TString>> m_appliedContextInfo;
};

// Makes a thread context the calling thread's for the scope and puts the previous one back.
class ThreadContextRestorer
{
public:
    explicit ThreadContextRestorer(RefCntPtr<ThreadContext> context);
    ~ThreadContextRestorer();
    ThreadContextRestorer(const ThreadContextRestorer &) = delete;
    ThreadContextRestorer &operator=(const ThreadContextRestorer &) = delete;

private:
    RefCntPtr<ThreadContext> m_previous;
};
