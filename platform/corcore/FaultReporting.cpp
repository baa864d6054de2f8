/*
 * Keeps the options of the latest set-up in one process-wide guarded value: setting up replaces
 * them, destroying clears them.
 */
#include "platform/corcore/FaultReporting.h"

#include "platform/corcore/GuardedValue.h"
#include "platform/corcore/StandInCallLog.h"

namespace FaultReporting {

namespace {

GuardedValue<std::optional<Options>> &ActiveOptions()
{
    // Built on first use, so it is ready even for callers that run during static initialisation.
    static GuardedValue<std::optional<Options>> options;
    return options;
}

} // namespace

void SetupFaultReporting(const Options &options)
{
    StandInCallLog::Enter("SetupFaultReporting");
    ActiveOptions().Set(options);
}

void DestroyFaultReporting()
{
    StandInCallLog::Enter("DestroyFaultReporting");
    ActiveOptions().Set(std::nullopt);
}

std::optional<Options> GetActiveOptions()
{
    return ActiveOptions().Get();
}

} // namespace FaultReporting
