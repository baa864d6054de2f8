/*
 * Registers the status enum unqualified, as ClientAdmin's OnWorkflowUpdate signature spells it.
 */
#include "sync/hub/WorkflowStatus.h"

namespace VizoRuze {

int RegisterWorkflowStatusMetaType()
{
    return qRegisterMetaType<VizoRuze::WorkflowStatus>("WorkflowStatus");
}

} // namespace VizoRuze
