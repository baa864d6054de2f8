#pragma once

#include "connectors/hive/HiveConnection.h"
#include "connectors/hive/HiveProtocol.h"

class HiveServerDriverResolver;

// The Hortonworks Hive connector: the Hive bases with the Hortonworks driver resolver. Its
// connection uses the MapR test data set's constants.
class HortonWorksConnection : public HiveConnection
{
public:
    explicit HortonWorksConnection(const AttributeMap &attributes);
    HortonWorksConnection(const HortonWorksConnection &other) = default;

    static HiveServerDriverResolver *GetResolver();
    // The resolver's driver reaches the HiveServer2 minimum; the detector of the driver option.
    static bool DetectDriverSupportsHiveServer2();
    static bool DriverSupportsNewThriftTransport();

    TString GetTestV1SchemaName() const override;
    TString GetTestV1TablePrefix() const override;
    bool DriverSupportsHiveServer2() const override { return DetectDriverSupportsHiveServer2(); }
    // With the newer builder on, a HiveServer2 request needs the new-transport driver (type 4).
    void ValidateServerType(TString type) const override;

protected:
    // The Hive connect, then from 0.14 the server time from the server's own clock query.
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
};

class HortonWorksProtocol : public HiveProtocol
{
public:
    explicit HortonWorksProtocol(const AttributeMap &attributes);

    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes);
    // The HiveServer2 builder over the Hortonworks resolver; certificate may be null.
    static void HortonWorksDSBuilder(AttributeMap &attributes, std::vector<TString> &parts, TPath *certificate);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};
