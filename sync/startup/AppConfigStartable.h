#pragma once

#include "sync/core/IStartable.h"

namespace VizoRuze {

// The process's first component: configures the platform's AppConfig and the persisted settings
// before anything else touches the platform libraries.
class AppConfigStartable : public IStartable
{
public:
    ~AppConfigStartable() override = default;
    void Start() override;
    void Stop() override { }

    // Runs once per process; later calls do nothing.
    static void InitializeAppConfig();
    // Test seam: the next InitializeAppConfig configures again.
    static void ResetForTesting();
};

} // namespace VizoRuze
