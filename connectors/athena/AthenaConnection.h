#pragma once

#include "connectors/hive/HiveConnection.h"
#include "platform/cormixins/JDBCProtocol.h"

// The Athena connector: a Hive-family connection that always speaks the Presto dialect, over the
// JDBC protocol (which this system cannot open: the connect fails naming what is missing).
class AthenaConnection : public HiveConnection
{
public:
    explicit AthenaConnection(const AttributeMap &attributes);
    AthenaConnection(const AthenaConnection &other) = default;

protected:
    // The frame's connect, without the Hive server-type check or steps.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Athena"); }
    // Presto's: the Presto dialect, whatever the version.
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override;
    void RunConnectSteps(const ProtocolRef &) override { }
};

class AthenaJDBCProtocol : public JDBCProtocol
{
public:
    explicit AthenaJDBCProtocol(const AttributeMap &attributes);
    ~AthenaJDBCProtocol() override;

    // Only the platform's session step.
    void InitSession() override;
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using JDBCProtocol::ReadMetadataImpl;

    // "jdbc:awsathena://<server>:<port>/": the server percent-encoded, so that no text of it is
    // read as another part of the URL; a port that is neither empty nor a number is refused
    // (type 4). The attributes keep only the connector's.
    static TString AthenaJDBCURLBuilder(AttributeMap &attributes);
    // "user", "password" and the S3 staging directory (from the warehouse attribute), each entered
    // even when empty.
    static Properties AthenaJDBCPropertiesBuilder(AttributeMap &attributes);
    // Both builders' effect on the attributes; their results are dropped.
    static void NormalizeConnectionInfo(AttributeMap &attributes);
};
