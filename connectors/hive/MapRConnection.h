#pragma once

#include "connectors/hive/HiveConnection.h"
#include "connectors/hive/HiveProtocol.h"

class HiveServerDriverResolver;

// The MapR Hive connector: the Hive bases with the MapR driver resolver and its own capability
// list (304 and 308 stay unset).
class MapRConnection : public HiveConnection
{
public:
    explicit MapRConnection(const AttributeMap &attributes);
    MapRConnection(const MapRConnection &other) = default;

    static HiveServerDriverResolver *GetResolver();
    static bool DetectDriverSupportsHiveServer2();
    static bool DriverSupportsNewThriftTransport();

    TString GetTestV1SchemaName() const override;
    TString GetTestV1TablePrefix() const override;
    bool DriverSupportsHiveServer2() const override { return DetectDriverSupportsHiveServer2(); }
    void ValidateServerType(TString type) const override;

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;
};

class MapRProtocol : public HiveProtocol
{
public:
    explicit MapRProtocol(const AttributeMap &attributes);

    // The base's records (no empty-result retry), rewritten for the test schema.
    void ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records) override;
    using HiveProtocol::ReadMetadataImpl;

    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes);
    // The HiveServer2 builder over the MapR resolver, without a certificate file.
    static void MapRDSBuilder(AttributeMap &attributes, std::vector<TString> &parts);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
};
