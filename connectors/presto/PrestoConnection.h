#pragma once

#include "connectors/hive/CandidateDriverResolver.h"
#include "connectors/hive/HiveConnection.h"
#include "connectors/hive/HiveProtocol.h"

// The Presto connector: the Hive bases with the Presto dialect for every server version and a
// protocol made by trying each installed Presto driver in turn.
class PrestoConnection : public HiveConnection
{
public:
    explicit PrestoConnection(const AttributeMap &attributes);
    PrestoConnection(const PrestoConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);

    TString GetTestV1SchemaName() const override { return TString(); }
    TString GetTestV1TablePrefix() const override { return TString(u"testv1_"); }

protected:
    // The frame's connect: no server-type check, the Presto dialect, no Hive steps.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"Presto"); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
    void RunConnectSteps(const ProtocolRef &) override { }
};

class PrestoProtocol : public HiveProtocol
{
public:
    using DriverInfo = CandidateDriverResolver::DriverInfo;

    // With the resolver's current driver.
    explicit PrestoProtocol(const AttributeMap &attributes);
    // With the given candidate (NewProtocol's attempts).
    PrestoProtocol(const AttributeMap &attributes, const DriverInfo &driver);

    // The base's session steps only.
    void InitSession() override;
    // "SHOW SCHEMAS", or the information schema's names LIKE the filter as one literal.
    void EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names) override;
    bool CanCancelQueries() override { return true; }
    TString GetWildcardPattern() const override { return TString(u"%"); }

    static void PrestoDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void PrestoDSBuilderFor(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
};

// The process's Presto drivers (see CandidateDriverResolver).
class PrestoDriverResolver
{
public:
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);
    static PrestoProtocol::DriverInfo GetCurrentDriver();
    static CandidateDriverResolver &Get();
};
