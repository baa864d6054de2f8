/*
 * Hands the data source, the info provider and the name on to RelationalDSConnectionConfig; naming
 * and connected state are left to subclasses.
 */
#include "platform/cordata/ICorvaneServerConnectionConfig.h"

#include "platform/cordata/DataSource.h"

ICorvaneServerConnectionConfig::ICorvaneServerConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : RelationalDSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{ }

ICorvaneServerConnectionConfig::~ICorvaneServerConnectionConfig() = default;
