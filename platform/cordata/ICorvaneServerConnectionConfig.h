#pragma once

#include "platform/cordata/RelationalDSConnectionConfig.h"

// The configuration base of connections that reach a data source published on the server.
class ICorvaneServerConnectionConfig : public RelationalDSConnectionConfig
{
public:
    ICorvaneServerConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~ICorvaneServerConnectionConfig() override;

    virtual void SetName(const TString &name) = 0;
    virtual TString GetDatabaseName() const = 0;
    virtual TString GenerateUniqueConnectionName() const = 0;
    // Asks again whether the data connection can be connected.
    virtual void RefreshConnectedState() = 0;
};
