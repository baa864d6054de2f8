#pragma once

#include "connectors/hive/HiveConnection.h"
#include "connectors/hive/HiveProtocol.h"

class HiveServerDriverResolver;

// The Amazon EMR connector: Hive or Impala (the connection type) through the vendor's two
// drivers, on the Hive bases. A Hive connection keeps Hive's dialect whatever the version; an
// Impala one gets Impala's, and before Impala 2.0 its ORDER BY carries a limit.
class AWSEMRConnection : public HiveConnection
{
public:
    explicit AWSEMRConnection(const AttributeMap &attributes);
    AWSEMRConnection(const AWSEMRConnection &other) = default;

    // Hive's dialect for every version: the connect chooses by connection type instead.
    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // The Impala resolver for an Impala connection type, else the Hive one.
    static HiveServerDriverResolver *GetDriverResolver(const AttributeMap &attributes);
    static HiveServerDriverResolver *GetHiveDriverResolver();
    static HiveServerDriverResolver *GetImpalaDriverResolver();
    // Asks the Hive resolver, also for Impala connections.
    static bool DriverHasNewThriftTransport();

    void SetAllowableCustomizations() override;
    std::vector<TString> FormatSelectInto(const TString &selectList, const std::vector<TString> &columns,
        const TString *from, const TString *where, const TString *groupBy, const TString *having,
        const TString *orderBy, float top, int topUnits, const QualifiedName *target) const override;
    TString GetTestV1TablePrefix() const override;
    TString GetTestV1SchemaName() const override;
    bool DriverSupportsHiveServer2() const override { return true; }
    // With the newer builder on, a HiveServer2 request needs the new-transport Hive driver
    // (logged, type 4).
    void ValidateServerType(TString type) const override;

protected:
    // The Hive connect, then the dialect and capabilities of Hive or Impala.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
};

class AWSEMRProtocol : public HiveProtocol
{
public:
    // A refused link is logged, the ODBC implementation released and the failure passed on.
    explicit AWSEMRProtocol(const AttributeMap &attributes);

    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes);
    // The HiveServer2 builder over the connection type's resolver; no certificate file.
    static void AWSEMRDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};
