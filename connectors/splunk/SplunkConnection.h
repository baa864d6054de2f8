#pragma once

#include "connectors/frame/ConnectorConnection.h"
#include "connectors/frame/ConnectorProtocol.h"

// The Splunk connector: the driver addressed by a URL, the liveness and table-listing probes at
// connect, no joins with other connections, and no "linecount" column.
class SplunkConnection : public ConnectorConnection
{
public:
    explicit SplunkConnection(const AttributeMap &attributes);
    SplunkConnection(const SplunkConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

    bool CanJoinRemotely(const DataConnection &other) const override;
    void GetAllowableProtocolCustomizations(std::set<TString> &names) const override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Splunk"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    TString GetLivenessProbe() const override { return TString(u"SELECT 1"); }
    // The tables are listed once; a lost link there (type 1) is a refused connect (type 3).
    void RunConnectSteps(const ProtocolRef &protocol) override;
};

class SplunkProtocol : public ConnectorProtocol
{
public:
    explicit SplunkProtocol(const AttributeMap &attributes);

    bool CanCancelQueries() override { return false; }
    int GetCancelType() override { return 1; }
    // The base's records without "linecount", then the test data set's rewriter.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using ConnectorProtocol::ReadMetadataImpl;

    // The fixed driver, and only when the requested name (if any) is it too.
    static TString MatchDriver(std::set<TString> installed, TString requested);
    // DRIVER, URL (the server with the port), MAXCOUNT, USECOMPRESSION, USENATIVEQUERY, UID, PWD,
    // then the extras. A port that is not a number, or a server that is no URL, is refused (type 4).
    // The server as a URL (https:// when it names no scheme) with the port's number; an empty port
    // leaves the server's own. Encoded, so that it is one value wherever it is written.
    static TString ServerUrl(const TString &server, const TString &port);
    static void SplunkDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};
