/*
 * Cuts a duration to whole seconds for an inclusive range test, refusing special values first:
 * 29.9 seconds counts as 29, below 30.
 */
#include "sync/config/DurationLimits.h"

namespace VizoRuze {

int64_t WholeSeconds(const Duration &duration)
{
    return duration.ticks() / Duration::ticks_per_second();
}

bool IsWithinSeconds(const Duration &duration, int64_t lowest, int64_t highest)
{
    if (duration.is_special())
        return false;
    const int64_t seconds = WholeSeconds(duration);
    return seconds >= lowest && seconds <= highest;
}

} // namespace VizoRuze
