#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/frame/DriverLocator.h"
#include "connectors/frame/DriverMatchers.h"

// The MonetDB connector, Kognitio's sibling: the table of supported drivers, rows inserted
// through the protocol's inserter, and the test-data-set rewriting that logs a missing rewriter.
class MonetDBConnection : public ConnectorConnection
{
public:
    explicit MonetDBConnection(const AttributeMap &attributes);
    MonetDBConnection(const MonetDBConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The native-protocol choice never reaches the keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    // The version text read after its first word.
    VersionNumber GetServerVersion() const override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"MonetDB"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
};

class MonetDBODBCProtocol : public ConnectorProtocol
{
public:
    using DriverLocator = MatchingDriverLocator<MonetDBODBCProtocol>;

    explicit MonetDBODBCProtocol(const AttributeMap &attributes);

    static const DriverTable &SupportedDrivers();
    // The requested driver when installed, else the table's.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // DRIVER (located for the expected driver version), DATABASE, HOST, PORT, UID, PWD, then the
    // extras. The port is read but not kept.
    static void MonetDBDSBuilder(AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator);
    static void Build(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
};
