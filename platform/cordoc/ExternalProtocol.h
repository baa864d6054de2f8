#pragma once

#include "platform/corsys/TString.h"

// The platform's protocol to its external server processes (the data engine runs in-process here,
// so there are none): starting it and copying those processes' logs are recorded calls.
class ExternalProtocol
{
public:
    static void Initialize();
    // Copies the logs of the external server processes into the given folder; there are none.
    static void CopyServerProcessLogs(const TString &folder);
};
