/*
 * Holds one process-wide switch, on at start and atomic, so threads can flip and read it without a
 * lock; the singleton itself carries no state.
 */
#include "platform/cormetrics/MetricsManager.h"

#include "platform/corcore/StandInCallLog.h"

#include <atomic>

namespace Metrics {

namespace {

std::atomic<bool> s_enabled{true};

} // namespace

MetricsManager &MetricsManager::GetInstance()
{
    static MetricsManager manager;
    return manager;
}

void MetricsManager::Disable()
{
    StandInCallLog::Enter("MetricsManager::Disable");
    s_enabled = false;
}

void MetricsManager::Enable()
{
    s_enabled = true;
}

bool MetricsManager::IsEnabled() const
{
    return s_enabled;
}

} // namespace Metrics
