#pragma once

#include <QMetaType>

#include <cstdint>

namespace VizoRuze {

// The state of a workflow the hosted service runs for the client. The service's other answers are
// carried as their numbers; every value other than these is a failure.
enum class WorkflowStatus : uint32_t {
    Created = 0,
    Started = 1,
    Complete = 2,
    // The monitor's own value for a workflow that stayed started too long.
    Timeout = 3,
    InitFailed = 4,
};

// Lets the status cross queued signals under the name "WorkflowStatus"; returns the meta type id.
int RegisterWorkflowStatusMetaType();

} // namespace VizoRuze

Q_DECLARE_METATYPE(VizoRuze::WorkflowStatus)
