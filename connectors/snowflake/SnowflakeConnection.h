#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"

// The Snowflake connector: one dialect for every server, the warehouse and the database chosen by
// statements when a session starts, the role in the connection string, and server variables from
// the parameter listing.
class SnowflakeConnection : public ConnectorConnection
{
public:
    explicit SnowflakeConnection(const AttributeMap &attributes);
    SnowflakeConnection(const SnowflakeConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    static AttributeMap ExtractUnknownKeychainAttributes(AttributeMap &attributes);
    // "show parameters like" the name as one literal.
    static TString ShowParameterStatement(const TString &name);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Snowflake"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    void RunConnectSteps(const ProtocolRef &protocol) override;
    // A protocol still connected is marked disconnected, so that nobody reuses it.
    void OnConnectFailure() override;
    // The value column of the parameter's row.
    DataValue GetServerVariableImpl(const TString &name, DataType type) const override;
    // Binary, without asking the server.
    void LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation) override;
};

class SnowflakeProtocol : public ConnectorProtocol
{
public:
    explicit SnowflakeProtocol(const AttributeMap &attributes);

    // Its capabilities, then USE WAREHOUSE and USE DATABASE, each name one identifier, when set.
    void InitSession() override;
    // The warehouse listing; other query types go to the base.
    RefCntPtr<TupleSource> ExtendedQuery(const AttributeMap &arguments) override;
    // Remote type 131 without a scale other than 0 becomes data type 0; then the rewriter, with the
    // table name lower-cased.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using ConnectorProtocol::ReadMetadataImpl;

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    // The first installed name that begins with "SnowflakeDSIIDriver"; the request is not used.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // DRIVER (fixed), SERVER, UID, PWD, ROLE (the service attribute), TRACING=0, the rest of the
    // extras; the database and the warehouse are kept for the session, not written.
    static void SnowflakeDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static void AdjustNumericTypes(std::vector<MetadataRecord> &records);
    // The statements a session with these attributes starts with, in order.
    static std::vector<TString> SessionStatements(const TString &warehouse, const TString &database);
};
