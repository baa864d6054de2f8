/*
 * Connects to Hive through the Hortonworks driver, with a connection class for capabilities and
 * dialect and a protocol class for the ODBC session. Both take their driver facts from the one
 * resolver returned by GetResolver, so the HiveServer2 check, the bitness and the connection
 * string keys describe the same driver. On connecting, the base opens the protocol first, and the
 * server version it reports then decides one capability and the dialect.
 */
#include "connectors/hive/HortonWorksConnection.h"

#include "connectors/hive/HiveServerDriverResolver.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/TPath.h"

namespace {

// From this server version the server answers the time itself.
const VersionNumber kServerClockVersion(0, 14, 0);

} // namespace

HortonWorksConnection::HortonWorksConnection(const AttributeMap &attributes) : HiveConnection(attributes)
{
    SetConnectionAttribute(DataConnectionAttrs::attrClass, HortonWorksConstants::valueClassAttr);
    // Some numbers occur twice in this list, always with the same value, so a change to one of
    // them has to be made in both places.
    ApplyCapabilities(*this,
        {{17, false}, {20, true}, {9, true}, {11, true}, {26, false}, {27, false}, {147, true}, {289, true}, {51, true},
            {55, false}, {14, false}, {60, false}, {28, true}, {34, true}, {45, false}, {54, false}, {52, true},
            {53, false}, {63, true}, {64, false}, {66, true}, {73, true}, {77, false}, {78, true}, {79, true},
            {75, true}, {134, false}, {14, false}, {57, true}, {26, false}, {27, false}, {45, false}, {55, false},
            {54, false}, {53, false}, {141, true}, {66, true}, {67, true}, {73, true}, {0, true}, {5, true}});
}

RefCntPtr<DataConnection> HortonWorksConnection::CloneImpl() const
{
    return new HortonWorksConnection(*this);
}

HiveServerDriverResolver *HortonWorksConnection::GetResolver()
{
    // The first call chooses the driver under the process-wide lock; later calls return the same
    // object. The cache owns it, so callers must not release it.
    return HiveServerDriverResolver::GetInstance(HortonWorksConstants::valueClassAttr);
}

bool HortonWorksConnection::DetectDriverSupportsHiveServer2()
{
    return GetResolver()->GetDriverDetails().meetsMinimum;
}

bool HortonWorksConnection::DriverSupportsNewThriftTransport()
{
    return GetResolver()->GetDriverDetails().minimumVersion >= HortonWorksConstants::sDriverVersion_NewThriftTransport;
}

TString HortonWorksConnection::GetTestV1SchemaName() const
{
    return TString(MapRConstants::sTestV1SchemaName);
}

TString HortonWorksConnection::GetTestV1TablePrefix() const
{
    return TString(MapRConstants::sTestV1TablePrefix);
}

void HortonWorksConnection::ValidateServerType(TString type) const
{
    RefuseOldTransportDriver(
        type, DriverSupportsNewThriftTransport(), HortonWorksConstants::sDriverVersion_NewThriftTransport);
}

ProtocolRef HortonWorksConnection::ConnectImpl(bool reconnect)
{
    // Has to come first, because the server version is known only from the opened protocol.
    // Without a protocol, a default-constructed version stands in for it.
    ProtocolRef protocol = HiveConnection::ConnectImpl(reconnect);
    // The connection holds the protocol only once this returns: the version is the protocol's.
    const VersionNumber version = protocol.GetPtr() ? protocol->GetServerVersionNumber() : VersionNumber();
    // The constructor turned 289 on. A 0.13.1 server keeps it, while 0.14.0 itself and anything
    // later, such as 1.2.1, turns it off.
    if (version >= kServerClockVersion)
        SetCapability(289, false);
    InstallVersionDialect(version);
    return protocol;
}

HortonWorksProtocol::HortonWorksProtocol(const AttributeMap &attributes)
{
    // The builder is a lambda because it needs this object: the certificate path that the static
    // builder fills in is handed to KeepSSLCertFile on the protocol.
    ConnectHive(attributes,
        [this](AttributeMap &working, std::vector<TString> &parts) {
            TPath certificate;
            HortonWorksDSBuilder(working, parts, &certificate);
            // The numbers 240, 220 and 214 appear first as true and later as false, so keep the
            // order of the entries when editing the list.
            KeepSSLCertFile(certificate);
        },
        {{148, true}, {149, false}, {75, true}, {220, true}, {214, true}, {240, true}, {57, true}, {158, true},
            {14, false}, {57, true}, {26, false}, {27, false}, {164, false}, {240, false}, {220, false}, {214, false}});
}

RefCntPtr<IProtocol> HortonWorksProtocol::Create(const AttributeMap &attributes)
{
    return new HortonWorksProtocol(attributes);
}

void HortonWorksProtocol::HortonWorksDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, TPath *certificate)
{
    HiveServer2DSBuilder(attributes, parts, HortonWorksConnection::GetResolver(), certificate);
}

void HortonWorksProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The builder is run for its changes to the attributes alone. The connection string parts are
    // dropped, and the null certificate means no path is handed back.
    std::vector<TString> parts;
    HortonWorksDSBuilder(attributes, parts, nullptr);
}

DriverBitness HortonWorksProtocol::DetectDriverBitness(const AttributeMap &)
{
    // The attributes are ignored: the bitness is that of the driver the resolver chose for the
    // whole process.
    return static_cast<DriverBitness>(HortonWorksConnection::GetResolver()->GetDriverDetails().bitness);
}
