/*
 * Connects to Hive through the MapR driver, pairing a connection class with a protocol class that
 * consult the same process-wide resolver. The connection starts on the general Hive dialect and
 * changes to the one for the server's version once the base has connected. The protocol builds its
 * connection string without a certificate file and rewrites the metadata records read for the test
 * schema.
 */
#include "connectors/hive/MapRConnection.h"

#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveServerDriverResolver.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

// The Hive singleton serves until ConnectImpl knows the server version and installs the matching
// dialect.
MapRConnection::MapRConnection(const AttributeMap &attributes) : HiveConnection(attributes, HiveDialect::Singleton())
{
    SetConnectionAttribute(DataConnectionAttrs::attrClass, MapRConstants::valueClassAttr);
    // Numbers listed twice here, such as 14, 26 and 73, carry the same value both times; change
    // both entries together.
    ApplyCapabilities(*this,
        {{17, false}, {20, true}, {9, true}, {11, true}, {26, false}, {27, false}, {289, true}, {147, true}, {51, true},
            {55, false}, {14, false}, {60, false}, {28, true}, {34, true}, {45, false}, {54, false}, {52, true},
            {53, false}, {63, true}, {64, false}, {66, true}, {73, true}, {77, false}, {78, true}, {79, true},
            {75, true}, {134, false}, {367, true}, {368, false}, {14, false}, {57, true}, {26, false}, {27, false},
            {45, false}, {55, false}, {54, false}, {53, false}, {141, true}, {66, true}, {67, true}, {73, true},
            {0, true}, {5, true}});
}

RefCntPtr<DataConnection> MapRConnection::CloneImpl() const
{
    return new MapRConnection(*this);
}

HiveServerDriverResolver *MapRConnection::GetResolver()
{
    // The returned pointer belongs to the resolver cache and stays valid between calls, so it is
    // neither released nor wrapped by callers.
    return HiveServerDriverResolver::GetInstance(MapRConstants::valueClassAttr);
}

bool MapRConnection::DetectDriverSupportsHiveServer2()
{
    return GetResolver()->GetDriverDetails().meetsMinimum;
}

bool MapRConnection::DriverSupportsNewThriftTransport()
{
    return GetResolver()->GetDriverDetails().minimumVersion >= MapRConstants::sDriverVersion_NewThriftTransport;
}

TString MapRConnection::GetTestV1SchemaName() const
{
    return TString(MapRConstants::sTestV1SchemaName);
}

TString MapRConnection::GetTestV1TablePrefix() const
{
    return TString(MapRConstants::sTestV1TablePrefix);
}

void MapRConnection::ValidateServerType(TString type) const
{
    RefuseOldTransportDriver(
        type, DriverSupportsNewThriftTransport(), MapRConstants::sDriverVersion_NewThriftTransport);
}

ProtocolRef MapRConnection::ConnectImpl(bool reconnect)
{
    ProtocolRef protocol = HiveConnection::ConnectImpl(reconnect);
    // The version is read from the local protocol because the connection does not hold it until
    // this method returns. A null protocol passes a default-constructed version.
    InstallVersionDialect(protocol.GetPtr() ? protocol->GetServerVersionNumber() : VersionNumber());
    return protocol;
}

MapRProtocol::MapRProtocol(const AttributeMap &attributes)
{
    // A plain static function is enough as the builder, since there is no certificate path to keep
    // on the object. In the list, 164, 220, 214 and 240 come first as true and later as false, so
    // the order of the entries matters.
    ConnectHive(attributes, &MapRDSBuilder,
        {{148, true}, {149, false}, {75, true}, {164, true}, {220, true}, {214, true}, {240, true}, {57, true},
            {158, true}, {14, false}, {57, true}, {26, false}, {27, false}, {164, false}, {240, false}, {220, false},
            {167, true}, {214, false}});
}

RefCntPtr<IProtocol> MapRProtocol::Create(const AttributeMap &attributes)
{
    return new MapRProtocol(attributes);
}

void MapRProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    // Calls the ODBC base directly, stepping over HiveProtocol's version and its retry on an empty
    // result.
    SQLODBCProtocol::ReadMetadataImpl(attributes, records);
    // The schema must equal the test name exactly as the attribute gives it, while the table name
    // is lowercased before the lookup. Records of other schemas stay as the driver returned them.
    if (LookupString(attributes, DataConnectionAttrs::attrSchema) == MapRConstants::sTestV1SchemaName)
        RewriteMetadataOf(LookupString(attributes, DataConnectionAttrs::attrTablename).toLower(), records);
}

void MapRProtocol::MapRDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    HiveServer2DSBuilder(attributes, parts, MapRConnection::GetResolver(), nullptr);
}

void MapRProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // Only the builder's effect on the attributes is wanted; the parts it collects are discarded.
    std::vector<TString> parts;
    MapRDSBuilder(attributes, parts);
}

DriverBitness MapRProtocol::DetectDriverBitness(const AttributeMap &)
{
    // Depends on the chosen driver alone, so every MapR connection in the process gets the same
    // answer whatever its attributes.
    return static_cast<DriverBitness>(MapRConnection::GetResolver()->GetDriverDetails().bitness);
}
