#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/ConstructProtocol.h"
#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/OLEDBProtocol.h"

#include <memory>

// The factories a provider, and the per-class registration, hand the platform: connections,
// configurations and protocols of one connector's classes. A connector's row is one instance of
// these templates (NativeProtocolChoice.h adds the creators that may pick OLE DB). They keep no
// state, catch nothing and may run on any thread; what they make carries one reference for the
// caller.
namespace Connect::factories {

template<typename Connection>
RefCntPtr<DataConnection> CreateConnection(const AttributeMap &attributes)
{
    return RefCntPtr<DataConnection>(new Connection(attributes));
}

template<typename Config>
RefCntPtr<DSConnectionConfig> CreateConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
{
    return RefCntPtr<DSConnectionConfig>(new Config(std::move(dataSource), std::move(infoProvider), name));
}

// The protocol's constructor connects.
template<typename Protocol>
RefCntPtr<IProtocol> CreateProtocol(const AttributeMap &attributes)
{
    return RefCntPtr<IProtocol>(new Protocol(attributes));
}

// PowerPivot's creator: a workbook on this computer, else one on a server.
template<typename LocalProtocol, typename RemoteProtocol>
RefCntPtr<IProtocol> CreateLocalOrRemoteProtocol(const AttributeMap &attributes)
{
    if (LookupString(attributes, GeminiConstants::attrGeminiExcelLocation) == GeminiConstants::valueLocalExcelAttr)
        return RefCntPtr<IProtocol>(new LocalProtocol(attributes));
    return RefCntPtr<IProtocol>(new RemoteProtocol(attributes));
}

// The rules that decide whether a protocol is made on a platform task.
struct PlatformConnectOnThread
{
    static bool Check(const AttributeMap &attributes) { return ProtocolBase::CheckConnectOnThread(attributes); }
};
struct OLAPConnectOnThread
{
    static bool Check(const AttributeMap &attributes) { return OLEDBProtocol::CheckConnectOnThread(attributes); }
};
// The connector's prerequisite check answers true, or throws before any protocol exists (SAP BW).
template<typename Protocol>
struct PrerequisitesConnectOnThread
{
    static bool Check(const AttributeMap &attributes) { return Protocol::CheckPrerequisites(attributes); }
};
struct AlwaysConnectOnThread
{
    static bool Check(const AttributeMap &) { return true; }
};

// The flag comes first, so a check that throws leaves nothing to release.
template<ProtocolCreator creator, typename Rule = PlatformConnectOnThread>
RefCntPtr<IProtocol> ConstructProtocolWith(const AttributeMap &attributes)
{
    const bool connectOnThread = Rule::Check(attributes);
    return ConstructProtocol(creator, attributes, connectOnThread);
}

// SQL Server's: without JDBC the dispatcher is asked for the native ODBC protocol, in a copy of
// the attributes, so the caller's map never changes.
template<typename Connection, ProtocolCreator creator>
RefCntPtr<IProtocol> ConstructNativeODBCProtocol(const AttributeMap &attributes)
{
    AttributeMap copy(attributes);
    if (!Connection::UseJDBC())
        copy[DataConnectionAttrs::attrNativeODBCProtocol] = DataConnectionAttrs::valueYesAttr;
    return ConstructProtocol(creator, copy, true);
}

} // namespace Connect::factories
