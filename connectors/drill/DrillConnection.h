#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"
#include "platform/cordata/ValidatingConnector.h"

// The Drill connector: the Drill dialect for every server version, a connection straight to one
// Drillbit or through ZooKeeper, and the platform's validation.
class DrillConnection : public ConnectorConnection
{
public:
    explicit DrillConnection(const AttributeMap &attributes);
    DrillConnection(const DrillConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // The platform's (DataClassValidator), with a reference of its own to the connection.
    static RefCntPtr<DataSource> ValidateConnection(NamespaceEditor &editor, AttributeMap &attributes,
        const RefCntPtr<DataSource> &dataSource, RefCntPtr<DataConnection> connection,
        ValidatingConnector::Authenticator &authenticator);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Drill"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
};

class DrillProtocol : public ConnectorProtocol
{
public:
    explicit DrillProtocol(const AttributeMap &attributes);

    // The base's session, then the Drill driver's capabilities.
    void InitSession() override;

    // DRIVER (the fixed name, or the extras'), UID, PWD, ConnectionType, AuthenticationType,
    // AdvancedProperties (braced; the extras may replace it whole), then Host and PORT, or with
    // connection type "ZooKeeper" ZKClusterId (the service) and ZKQuorum (the server, as it
    // stands), then the other extras.
    static void DrillDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    // The first installed name, in order, that begins with the fixed name; the requested one is
    // not read.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
};
