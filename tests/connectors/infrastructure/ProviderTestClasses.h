#pragma once

#include "connectors/infrastructure/ProviderImpl.h"
#include "platform/cordata/DataClassFormatter.h"
#include "platform/cordata/DataClassValidator.h"
#include "platform/cormixins/GenericODBCConnection.h"
#include "tests/platform/cordata/ProtocolTestSupport.h"

#include <set>
#include <string>
#include <vector>

// The classes a provider instance of the tests is made of: every static the template hands out,
// so that each answer can be told apart from the others.
namespace ProviderTesting {

class TestConnection : public GenericODBCConnection
{
public:
    using GenericODBCConnection::GenericODBCConnection;
    static const BaseDialect *GetDialectForVersion(const VersionNumber &) { return nullptr; }
    static AttributeMap ExtractKeychainAttributes(AttributeMap &attributes)
    {
        return ValidatingConnector::ExtractUnknownKeychainAttributes(attributes);
    }
};

// No keychain extractor of its own.
class PlainConnection : public GenericODBCConnection
{
public:
    using GenericODBCConnection::GenericODBCConnection;
    static const BaseDialect *GetDialectForVersion(const VersionNumber &) { return nullptr; }
};

class TestProtocol : public CountingProtocol
{
public:
    using CountingProtocol::CountingProtocol;
    static void NormalizeConnectionInfo(AttributeMap &) { }
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap) { return {}; }
};

// Lists no drivers.
class PlainProtocol : public CountingProtocol
{
public:
    using CountingProtocol::CountingProtocol;
    static void NormalizeConnectionInfo(AttributeMap &) { }
};

// A web-service configuration, so that its type shows it was made.
class TestConfig : public DSConnectionConfig
{
public:
    TestConfig(RefCntPtr<const DataSource> dataSource, std::shared_ptr<const DataSourceInfoProvider> infoProvider,
        const TString &name)
        : DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
    {
        SetConnectionType(ConnectionTypeWeb);
    }
};

class TestFormatter : public DataClassFormatter
{
public:
    static void FormatProperties(ConnectionPropertyFormatter &, const IDataConnectionModel &) { }
    static RefCntPtr<DataSource> ValidateConnectionImpl(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator)
    {
        return DataClassValidator::ValidateConnectionImpl(
            editor, attributes, dataSource, std::move(connection), authenticator);
    }
};

class TestParser
{
public:
    static void ParseConnection(const DOMElement &, DataConnection &) { }
};

// A connector registry that records the classes it is given providers for, in order.
class RecordingConnectorRegistry : public Connect::Registry
{
public:
    void RegisterProvider(const TString &connectionClass, RefCntPtr<Connect::Provider> provider) override
    {
        classes.push_back(connectionClass.toUtf8());
        Connect::Registry::RegisterProvider(connectionClass, std::move(provider));
    }
    std::vector<std::string> classes;
};

inline constexpr uint32_t kTestNameId = 2141211083;

template<int type, uint32_t nameId = kTestNameId>
using FullProvider =
    Connect::ProviderImpl<nameId, type, TestConnection, TestConfig, TestProtocol, TestFormatter, TestParser>;
template<uint32_t nameId>
using EmptyArgumentsProvider = Connect::ProviderImpl<nameId, 2, PlainConnection, Connect::impl::Empty, PlainProtocol,
    TestFormatter, Connect::impl::Empty>;

} // namespace ProviderTesting
