#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

// The configuration of the external analytics service a workbook may call. The default one names
// no service, so calculations that need it fail with the platform's own error.
class ExtSvcConfig : public RefCntObject
{
public:
    ExtSvcConfig() = default;

    const TString &GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    bool IsConfigured() const { return !m_host.empty(); }

private:
    TString m_host;
    int m_port = 0;
};
