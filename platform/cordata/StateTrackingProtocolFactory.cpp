/*
 * Logs the session setup by name and leaves the session context untouched.
 */
#include "platform/cordata/StateTrackingProtocolFactory.h"

#include "platform/corcore/StandInCallLog.h"

void StateTrackingProtocolFactory::SetupSessionContext(SessionContext &)
{
    StandInCallLog::Enter("StateTrackingProtocolFactory::SetupSessionContext");
}
