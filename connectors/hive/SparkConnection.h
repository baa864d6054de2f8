#pragma once

#include "connectors/hive/CandidateDriverResolver.h"
#include "connectors/hive/HiveConnection.h"
#include "connectors/hive/HiveProtocol.h"

// The Spark SQL connector: the Hive bases, the dialect by server version and a protocol made by
// trying each installed Spark driver in turn, whose record tells whether it offers the HTTP
// sign-ins.
class SparkConnection : public HiveConnection
{
public:
    explicit SparkConnection(const AttributeMap &attributes);
    SparkConnection(const SparkConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The detector of the driver option: some installed driver offers the HTTP sign-ins.
    static bool DetectDriverSupportsHTTPAuth();

    TString GetTestV1SchemaName() const override;
    TString GetTestV1TablePrefix() const override;

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Spark"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    void RunConnectSteps(const ProtocolRef &) override { }
};

class SparkProtocol : public HiveProtocol
{
public:
    using DriverInfo = CandidateDriverResolver::DriverInfo;

    explicit SparkProtocol(const AttributeMap &attributes);
    SparkProtocol(const AttributeMap &attributes, const DriverInfo &driver);

    void InitSession() override;
    bool CanCancelQueries() override { return false; }

    static void SparkDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void SparkDSBuilderFor(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
};

class SparkDriverResolver
{
public:
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static SparkProtocol::DriverInfo GetCurrentDriver();
    // The Simba drivers offer the HTTP sign-ins from 1.0.5; every other driver does.
    static bool DriverSupportsHTTPAuth(const TString &name, const VersionNumber &version);
    static bool AnyDriverSupportsHTTPAuth();
    static CandidateDriverResolver &Get();
};
