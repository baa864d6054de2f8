#pragma once

#include "sync/core/IStartable.h"
#include "sync/hub/IClientRegistrationHandler.h"

namespace VizoRuze {

// The sync engine as the client hub sees it: a startable component whose registration the hub can
// ask about, and whose second component group (the refresh scheduler and the live-query monitor)
// the hub stops and starts again when the client mode changes.
class IDataSyncClient : public IStartable, public IClientRegistrationHandler
{
public:
    virtual IStartable &GetSecondComponentGroup() = 0;
};

} // namespace VizoRuze
