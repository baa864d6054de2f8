#pragma once

#include "platform/corsys/TString.h"

// The platform's record of who the reconnecting data-server sessions act for. Only the user id a
// web channel last signed in with is kept; nothing reconnects on this system.
class ReConnectStateController
{
public:
    static void SetCorvaneServerUserId(const TString &userId);
    static TString GetCorvaneServerUserId();
};
