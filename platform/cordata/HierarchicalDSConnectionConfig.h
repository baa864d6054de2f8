#pragma once

#include "platform/cordata/DSConnectionConfig.h"

// The configuration of a cube connection (catalogs, cubes, connection options).
class HierarchicalDSConnectionConfig : public DSConnectionConfig
{
public:
    HierarchicalDSConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~HierarchicalDSConnectionConfig() override;

    TString GetConnectionClass() const override = 0;
};
