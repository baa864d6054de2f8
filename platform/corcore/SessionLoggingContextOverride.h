#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <optional>
#include <vector>

class ThreadContext;

// Replaces the calling thread's logging context (SessionContext::GetCurrentContextInfo) for the
// override's life with the one a caller sent: its session id, user name and site name, in that
// order (what is missing reads as empty). The destructor puts the previous one back on the thread
// it was made on.
class SessionLoggingContextOverride
{
public:
    explicit SessionLoggingContextOverride(std::vector<TString> contextInfo);
    ~SessionLoggingContextOverride();
    SessionLoggingContextOverride(const SessionLoggingContextOverride &) = delete;
    SessionLoggingContextOverride &operator=(const SessionLoggingContextOverride &) = delete;

private:
    RefCntPtr<ThreadContext> m_threadContext;
    std::optional<std::vector<TString>> m_previousContextInfo;
};
