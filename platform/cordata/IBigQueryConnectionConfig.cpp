/*
 * Hands the data source, the info provider and the name on to RelationalDSConnectionConfig; the
 * BigQuery texts and dialect come from subclasses.
 */
#include "platform/cordata/IBigQueryConnectionConfig.h"

#include "platform/cordata/DataSource.h"

IBigQueryConnectionConfig::IBigQueryConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : RelationalDSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{ }

IBigQueryConnectionConfig::~IBigQueryConnectionConfig() = default;
