#pragma once

#include "connectors/hive/HiveConnection.h"
#include "connectors/hive/HiveProtocol.h"

class HiveServerDriverResolver;

// The Cloudera connector of the Hive class: Hive (HiveServer or HiveServer2) or Impala by the
// connection type, through Cloudera's Hive and Impala drivers. Before any connect the installed
// driver must be new enough for the server kind and the sign-in; an Impala server gets the
// Impala dialect of its version. Drivers older than HiveServer2 get a connection string of their
// own.
class ClouderaHiveConnection : public HiveConnection
{
public:
    explicit ClouderaHiveConnection(const AttributeMap &attributes);
    ClouderaHiveConnection(const ClouderaHiveConnection &other) = default;

    // The Impala resolver for an Impala connection type, else the Hive one.
    static HiveServerDriverResolver *GetDriverResolver(const AttributeMap &attributes);
    // The driver options' detectors, asked of the resolvers' chosen drivers.
    static bool DetectAdvancedConnectionTypes();
    static bool DetectHiveServer2Support();
    static bool DetectImpalaSupport();
    static bool DetectNewImpalaSupport();
    static bool DriverHasNewThriftTransport();

    // Impala: the server's NOW() (column "col"); Hive: the family's.
    DataValue GetServerTime() const override;
    void SetAllowableCustomizations() override;
    std::vector<TString> FormatSelectInto(const TString &selectList, const std::vector<TString> &columns,
        const TString *from, const TString *where, const TString *groupBy, const TString *having,
        const TString *orderBy, float top, int topUnits, const QualifiedName *target) const override;
    bool DriverSupportsHiveServer2() const override { return DetectHiveServer2Support(); }
    // The driver gates in order; the first that fails refuses (type 4).
    void ValidateServerType(TString kind) const override;
    virtual bool DriverSupportsImpala() const { return DetectImpalaSupport(); }

protected:
    // The gates, the Hive connect, then for Impala its dialect by version and its capabilities.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
};

class ClouderaHiveProtocol : public HiveProtocol
{
public:
    // A refused link is logged with its message, the ODBC implementation released and the failure
    // passed on.
    explicit ClouderaHiveProtocol(const AttributeMap &attributes);

    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes);
    // A HiveServer2 driver: the family's builder (no certificate file). An older one: driver, host,
    // port and the server type (with the user) as the old drivers read them; no database key.
    static void ClouderaDSBuilder(
        AttributeMap &attributes, std::vector<TString> &parts, const HiveServerDriverResolver *resolver);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);

    // The family's, then the capabilities of a new or an older driver.
    void InitVersionCapabilities() override;
};
