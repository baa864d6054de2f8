#pragma once

#include <memory>

class ApplyExtendedContextInfo;
class ExtendedContextInfo;

namespace VizoRuze {

// Gives the calling thread its platform contexts: a thread context with a process context and a
// session context, the session's logging observer and preferences. Every thread that touches the
// platform libraries calls it first.
void InitializeThreadContexts();
// The reverse; never throws (a platform failure becomes a warning in the log).
void CleanupThreadContexts();

// Kept on a worker thread's stack for its whole run: sets the contexts up at construction and
// cleans them up at the end.
class ThreadContextScope
{
public:
    ThreadContextScope();
    ~ThreadContextScope();
    ThreadContextScope(const ThreadContextScope &) = delete;
    ThreadContextScope &operator=(const ThreadContextScope &) = delete;

    // Attaches the extended context information of the thread's context to the thread, replacing
    // what an earlier call attached.
    void SetExtendedContextInfo(bool withSessionContext, bool withProcessContext);

private:
    std::unique_ptr<ExtendedContextInfo> m_extendedContextInfo;
    std::unique_ptr<ApplyExtendedContextInfo> m_applier;
};

} // namespace VizoRuze
