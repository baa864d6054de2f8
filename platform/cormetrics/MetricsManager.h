#pragma once

namespace Metrics {

// The platform's usage metrics. Nothing is collected on this system; switching them off is a
// recorded call, and the switch is kept.
class MetricsManager
{
public:
    static MetricsManager &GetInstance();

    void Disable();
    void Enable();
    bool IsEnabled() const;

private:
    MetricsManager() = default;
};

} // namespace Metrics
