#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

// A signed-in session of the hosted service's web access: what authorises a request to the
// service when no access token does. Its cookie carries the session.
class TNetworkSession : public RefCntObject
{
public:
    explicit TNetworkSession(TString sessionId = TString()) : m_sessionId(std::move(sessionId)) { }
    const TString &GetSessionId() const { return m_sessionId; }

private:
    TString m_sessionId;
};
