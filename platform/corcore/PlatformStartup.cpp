/*
 * Records each start-up and shut-down call in StandInCallLog; the only state kept here is one
 * process-wide flag, which the repository pair sets and clears. The version text is chosen without
 * touching either.
 */
#include "platform/corcore/PlatformStartup.h"

#include "platform/corcore/StandInCallLog.h"

#include <atomic>

namespace {

// Atomic, so that any thread may ask for the state while another starts up or shuts down.
std::atomic<bool> s_staticRepositoryInitialized{false};

} // namespace

void InitializeStaticRepository()
{
    StandInCallLog::Enter("InitializeStaticRepository");
    // Set after the log call, so an exception raised there leaves the flag as it was.
    s_staticRepositoryInitialized = true;
}

void DeinitializeStaticRepository()
{
    StandInCallLog::Enter("DeinitializeStaticRepository");
    s_staticRepositoryInitialized = false;
}

bool IsStaticRepositoryInitialized()
{
    return s_staticRepositoryInitialized;
}

void InitializeAssertHooks(bool)
{
    StandInCallLog::Enter("InitializeAssertHooks");
}

void DeinitializeAssertHooks()
{
    StandInCallLog::Enter("DeinitializeAssertHooks");
}

void InitResourceRegistrationCache()
{
    StandInCallLog::Enter("InitResourceRegistrationCache");
}

void InitializeTBB(int)
{
    StandInCallLog::Enter("InitializeTBB");
}

void DeinitializeTBB()
{
    StandInCallLog::Enter("DeinitializeTBB");
}

TString GetAppProductVersion(bool withBuildNumbers)
{
    return TString(withBuildNumbers ? u"10.2.0.0" : u"10.2");
}
