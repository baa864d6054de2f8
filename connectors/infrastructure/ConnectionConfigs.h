#pragma once

#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/ICorvaneServerConnectionConfig.h"

// The configurations of the catalogue's connection classes. Each builds the configuration of one
// connection of a data source and connects nothing; the dialogs' fields come with their classes.

// The layered and remote-domain classes': a published data source (type 4).
class CorvaneServerConnectionConfig final : public ICorvaneServerConnectionConfig
{
public:
    CorvaneServerConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
};

// The configurations of the classes whose providers wrap the platform's: all server-based (type 2).
class EssbaseConnectionConfig : public DSConnectionConfig
{
public:
    EssbaseConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
};

class FirebirdConnectionConfig : public DSConnectionConfig
{
public:
    FirebirdConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
};

class NetezzaConnectionConfig : public DSConnectionConfig
{
public:
    NetezzaConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
};

class SalesforceConnectionConfig : public DSConnectionConfig
{
public:
    SalesforceConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
};

// The least configuration of the Progress OpenEdge class: server-based (type 2).
class ProgressOpenEdgeConnectionConfig : public DSConnectionConfig
{
public:
    ProgressOpenEdgeConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
};
