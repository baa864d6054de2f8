#pragma once

#include "platform/cordata/ValidatingConnector.h"

// The platform's authenticator of data source connections: the one every thread installs as the
// validating connector's global authenticator. On this system no dialog asks the user; a refresh
// installs its own validators that supply the stored credentials.
class AuthenticateDS : public ValidatingConnector::Authenticator
{
public:
    struct Singleton
    {
        // The process-wide instance; never destroyed, as threads may hold it until they end.
        static AuthenticateDS *Instance();
    };
};
