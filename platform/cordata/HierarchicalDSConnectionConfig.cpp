/*
 * Hands the data source, the info provider and the name on to DSConnectionConfig; the cube
 * questions are left to subclasses.
 */
#include "platform/cordata/HierarchicalDSConnectionConfig.h"

#include "platform/cordata/DataSource.h"

HierarchicalDSConnectionConfig::HierarchicalDSConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{ }

HierarchicalDSConnectionConfig::~HierarchicalDSConnectionConfig() = default;
