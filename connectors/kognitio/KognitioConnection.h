#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/frame/DriverLocator.h"
#include "connectors/frame/DriverMatchers.h"

// The Kognitio connector: the table of supported drivers, the connection string with its SSL
// switch, temporary-table names without '#', and rows inserted through the protocol's inserter.
class KognitioConnection : public ConnectorConnection
{
public:
    explicit KognitioConnection(const AttributeMap &attributes);
    KognitioConnection(const KognitioConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);

    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;
    // The version text read after its first word.
    VersionNumber GetServerVersion() const override;
    // The base's name without a leading '#' on its first component; with the flag it is also
    // registered as a temporary table of the protocol.
    QualifiedName GenerateTempTableName(
        const TString &prefix, bool registerTable, const char16_t *schema) const override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Kognitio"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
};

class KognitioODBCProtocol : public ConnectorProtocol
{
public:
    using DriverLocator = MatchingDriverLocator<KognitioODBCProtocol>;

    explicit KognitioODBCProtocol(const AttributeMap &attributes);

    static const DriverTable &SupportedDrivers();
    // The requested driver when installed, else the table's.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // DRIVER (located for the expected driver version), DATABASE, SERVER, PORT, UID, PWD, the SSL
    // switch unless the extras set it, then the extras. The port is read but not kept.
    static void KognitioDSBuilder(
        AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator);
    static void Build(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
};
