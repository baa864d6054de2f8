#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <optional>
#include <vector>

class ProcessContext;
class SessionContext;
class ThreadContext;

// What one thread's contexts say about the work it does, taken so that another thread (or the same
// one later) can work under it: always the logging context (SessionContext::GetCurrentContextInfo
// of the thread), and, when asked for, the thread's session and process contexts themselves.
class ExtendedContextInfo
{
public:
    ExtendedContextInfo(const ThreadContext &context, bool withSessionContext, bool withProcessContext);
    ~ExtendedContextInfo();

    const std::vector<TString> &GetContextInfo() const { return m_contextInfo; }
    const RefCntPtr<SessionContext> &GetSessionContext() const { return m_sessionContext; }
    const RefCntPtr<ProcessContext> &GetProcessContext() const { return m_processContext; }

private:
    std::vector<TString> m_contextInfo;
    RefCntPtr<SessionContext> m_sessionContext;
    RefCntPtr<ProcessContext> m_processContext;
};

// Applies extended context information to the calling thread for the applier's life: its logging
// context, and the session and process contexts it carries. The destructor undoes that on the
// thread context it was applied to. Dismiss drops the undo, for an owner that outlives the
// thread's context.
class ApplyExtendedContextInfo
{
public:
    explicit ApplyExtendedContextInfo(const ExtendedContextInfo &info);
    ~ApplyExtendedContextInfo();
    ApplyExtendedContextInfo(const ApplyExtendedContextInfo &) = delete;
    ApplyExtendedContextInfo &operator=(const ApplyExtendedContextInfo &) = delete;

    void Dismiss();

private:
    RefCntPtr<ThreadContext> m_threadContext;
    std::optional<std::vector<TString>> m_previousContextInfo;
    bool m_replacedSessionContext = false;
    RefCntPtr<SessionContext> m_previousSessionContext;
    bool m_replacedProcessContext = false;
    RefCntPtr<ProcessContext> m_previousProcessContext;
};
