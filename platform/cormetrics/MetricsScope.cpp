/*
 * Measures a scope from constructor to destructor on the steady clock, which changes to the system
 * time do not disturb.
 */
#include "platform/cormetrics/MetricsScope.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cormetrics/MetricsManager.h"

namespace Metrics {

// The switch is read once here, so turning metrics off midway still logs this scope.
Scope::Scope(const TString &name)
    : m_name(name), m_active(MetricsManager::GetInstance().IsEnabled()), m_start(std::chrono::steady_clock::now())
{ }

Scope::~Scope()
{
    if (!m_active)
        return;
    // The cast truncates: 1.9 ms is logged as 1.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    LogMessage(TLog::Debug,
        TString(u"metrics scope ") + m_name + u": " + TString::number(static_cast<long long>(elapsed.count())) +
            u" ms");
}

} // namespace Metrics
