/*
 * Records each call under its qualified name in StandInCallLog.
 */
#include "platform/cordoc/ExternalProtocol.h"

#include "platform/corcore/StandInCallLog.h"

void ExternalProtocol::Initialize()
{
    StandInCallLog::Enter("ExternalProtocol::Initialize");
}

// The folder is unnamed because nothing here reads it.
void ExternalProtocol::CopyServerProcessLogs(const TString &)
{
    StandInCallLog::Enter("ExternalProtocol::CopyServerProcessLogs");
}
