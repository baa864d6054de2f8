#pragma once

#include "platform/cordata/DSConnectionConfig.h"

// The configuration base of connections that reach a data source published on the server.
class ICorvaneServerConnectionConfig : public DSConnectionConfig
{
public:
    ICorvaneServerConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~ICorvaneServerConnectionConfig() override;
};
