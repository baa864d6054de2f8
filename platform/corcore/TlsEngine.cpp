/*
 * Keeps the engine's name in one process-wide guarded value.
 */
#include "platform/corcore/TlsEngine.h"

#include "platform/corcore/GuardedValue.h"
#include "platform/corcore/StandInCallLog.h"

namespace TlsEngine {

namespace {

GuardedValue<TString> &DefaultEngine()
{
    static GuardedValue<TString> engine;
    return engine;
}

} // namespace

void SetDefaultSslEngine(const TString &engine)
{
    // Comes before the store, so an exception raised here leaves the earlier choice in place.
    StandInCallLog::Enter("SetDefaultSslEngine");
    DefaultEngine().Set(engine);
}

TString GetDefaultSslEngine()
{
    return DefaultEngine().Get();
}

} // namespace TlsEngine
