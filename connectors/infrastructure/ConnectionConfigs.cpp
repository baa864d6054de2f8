#include "connectors/infrastructure/ConnectionConfigs.h"

#include "platform/cordata/DataSource.h"

CorvaneServerConnectionConfig::CorvaneServerConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : ICorvaneServerConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypePublished);
}

EssbaseConnectionConfig::EssbaseConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypeServer);
}

FirebirdConnectionConfig::FirebirdConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypeServer);
}

NetezzaConnectionConfig::NetezzaConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypeServer);
}

SalesforceConnectionConfig::SalesforceConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypeServer);
}

ProgressOpenEdgeConnectionConfig::ProgressOpenEdgeConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{
    SetConnectionType(ConnectionTypeServer);
}
