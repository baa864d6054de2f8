/*
 * Registers the reason enum with Qt under the qualified spelling ClientAdmin's signal signature
 * uses.
 */
#include "sync/hub/ScheduledRefreshSkippedReason.h"

namespace VizoRuze {

int RegisterScheduledRefreshSkippedReasonMetaType()
{
    return qRegisterMetaType<VizoRuze::ScheduledRefreshSkippedReason>("VizoRuze::ScheduledRefreshSkippedReason");
}

} // namespace VizoRuze
