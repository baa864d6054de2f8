#pragma once

#include "platform/corsys/TString.h"

namespace VizoRuze {

// The sync service's state and control until it exists: it knows the service's name, reports the
// service as not running and ignores everything once closing.
class DataSyncSvcStateAndControl
{
public:
    explicit DataSyncSvcStateAndControl(const TString &serviceName) : m_serviceName(serviceName) { }

    const TString &GetServiceName() const { return m_serviceName; }
    void Initialize() { }
    void SetClosing() { m_closing = true; }
    bool IsClosing() const { return m_closing; }
    bool IsServiceRunning() const { return false; }
    // Asks the service for its state once the pipes exist; until then it only counts the asks.
    void SendGetStateRequest() { ++m_stateRequests; }
    int GetStateRequestCount() const { return m_stateRequests; }

private:
    TString m_serviceName;
    bool m_closing = false;
    int m_stateRequests = 0;
};

} // namespace VizoRuze
