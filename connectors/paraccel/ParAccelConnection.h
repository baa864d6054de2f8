#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "connectors/frame/DriverLocator.h"
#include "platform/cordata/DataConnectionDiagnostics.h"

// The ParAccel connector: four dialects by server version, server variables and the collation the
// PostgreSQL way, temporary-table probes only for servers before 3.5, and inserts in
// transactions.
class ParAccelConnection : public ConnectorConnection
{
public:
    explicit ParAccelConnection(const AttributeMap &attributes);
    ParAccelConnection(const ParAccelConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The native-protocol choice never reaches the keychain.
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // The first installed ParAccel driver (of the two names, without case), braced; with a
    // request, only that one. Empty when none qualifies.
    static TString MatchDriver(std::set<TString> installed, TString requested);

    TString JoinFlagAlias(const TString &alias) const override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Actian Matrix"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    // Capability 22 off on the protocol; from 3.5 the connection's settings for those servers,
    // before it the temporary-table probes.
    void RunConnectSteps(const ProtocolRef &protocol) override;
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    // The server's "lc_collate" read by the base ParAccel dialect, whichever one is installed.
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
};

class ParAccelODBCProtocol : public ConnectorProtocol
{
public:
    // The name half of LocateDriver.
    using DriverLocator = MatchingDriverLocator<ParAccelConnection>;

    explicit ParAccelODBCProtocol(const AttributeMap &attributes);

    // Connects with the preferred or first installed driver and, when the server's version needs
    // the other one, once more with that; empty when the second still does not suit.
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // DRIVER (matched), DB, HOST, PORT, UID, PWD, then the rest of the extras.
    static void ParAccelDSBuilder(
        AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator);
    // The driver (braced) and its bitness for the request, possibly empty.
    static ODBCProtocol::DriverMatch LocateDriver(const TString &requested);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);

    // Then the character-set statement, whose failure only is logged.
    void InitSession() override;
};
