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

private:
    TString m_serviceName;
    bool m_closing = false;
};

} // namespace VizoRuze
