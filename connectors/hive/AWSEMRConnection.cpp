/*
 * Serves two engines, Hive and Impala, and picks between them by connection type. Before a link
 * exists, GetDriverResolver reads the type from the attributes, and the data source builder and
 * the bitness check both go through it. The connection's constructor sets starting capabilities
 * that do not depend on the engine. ConnectImpl then sets the engine's own capabilities and
 * dialect once the Hive connect has returned. The protocol opens its ODBC link inside its
 * constructor, so an AWSEMRProtocol that exists has connected.
 */
#include "connectors/hive/AWSEMRConnection.h"

#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveServerDriverResolver.h"
#include "connectors/hive/ImpalaSelectInto.h"
#include "connectors/impala/ImpalaDialect.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCProtocolImpl.h"

namespace {

namespace Attrs = DataConnectionAttrs;

} // namespace

AWSEMRConnection::AWSEMRConnection(const AttributeMap &attributes) : HiveConnection(attributes)
{
    SetConnectionAttribute(Attrs::attrClass, AWSEMRConstants::valueClassAttr);
    // Capabilities 14, 26 and 27 stand in this list twice, each time as false, so a change to one
    // of them has to be made in both places.
    ApplyCapabilities(*this,
        {{17, false}, {20, true}, {9, true}, {11, true}, {26, false}, {27, false}, {147, true}, {51, true}, {55, false},
            {14, false}, {60, false}, {28, true}, {34, true}, {45, false}, {52, true}, {63, true}, {64, false},
            {66, true}, {67, true}, {73, true}, {77, false}, {78, true}, {79, true}, {75, true}, {134, false},
            {14, false}, {57, true}, {26, false}, {27, false}});
}

RefCntPtr<DataConnection> AWSEMRConnection::CloneImpl() const
{
    return new AWSEMRConnection(*this);
}

const BaseDialect *AWSEMRConnection::GetDialectForVersion(const VersionNumber &)
{
    return HiveDialect::Singleton();
}

HiveServerDriverResolver *AWSEMRConnection::GetHiveDriverResolver()
{
    return HiveServerDriverResolver::GetInstance(AWSEMRConstants::valueClassAttr);
}

HiveServerDriverResolver *AWSEMRConnection::GetImpalaDriverResolver()
{
    return HiveServerDriverResolver::GetInstance(AWSEMRConstants::valueImpala);
}

HiveServerDriverResolver *AWSEMRConnection::GetDriverResolver(const AttributeMap &attributes)
{
    // Works from the attributes alone and needs no connection object, which lets the static
    // protocol methods call it before anything is connected.
    return IsImpalaType(LookupString(attributes, Attrs::attrConnectionType)) ? GetImpalaDriverResolver()
                                                                             : GetHiveDriverResolver();
}

bool AWSEMRConnection::DriverHasNewThriftTransport()
{
    // The bound is inclusive: a driver whose minimumVersion equals the constant counts as having
    // the new transport.
    return GetHiveDriverResolver()->GetDriverDetails().minimumVersion >= AWSEMRConstants::sDriverNewThriftTransport;
}

TString AWSEMRConnection::GetTestV1TablePrefix() const
{
    return TString(AWSEMRConstants::sTestV1TablePrefix);
}

TString AWSEMRConnection::GetTestV1SchemaName() const
{
    return TString(AWSEMRConstants::sTestV1SchemaName);
}

void AWSEMRConnection::ValidateServerType(TString type) const
{
    RefuseOldTransportDriver(type, DriverHasNewThriftTransport(), AWSEMRConstants::sDriverNewThriftTransport);
}

void AWSEMRConnection::SetAllowableCustomizations()
{
    SetCustomizationsWithOrderByLimit();
}

ProtocolRef AWSEMRConnection::ConnectImpl(bool reconnect)
{
    // Must come first: if it throws, the capabilities and dialect below stay as they were.
    ProtocolRef protocol = HiveConnection::ConnectImpl(reconnect);
    const bool impala = IsImpalaConnection();
    // The casts give both branches one type; two pointers to different dialect classes would not
    // otherwise combine in a conditional expression.
    const SQLDialect *dialect = impala ? static_cast<const SQLDialect *>(ImpalaDialect::Singleton())
                                       : static_cast<const SQLDialect *>(HiveDialect::Singleton());
    // From here to capability 58 each value is written for both engines, not just switched on for
    // one. Impala gets 53, 54, 141, 46 and 58 on and 135 off, and Hive the reverse, so a reconnect
    // keeps nothing set for the other engine.
    for (int capability : {54, 53, 141})
        SetCapability(capability, impala);
    SetCapability(135, !impala);
    SetCapability(46, impala);
    SetCapability(58, impala);
    // The same singleton becomes both the dialect and the base dialect; change the two calls
    // together.
    SetDialect(dialect, ReplaceDialect);
    SetBaseDialect(dialect);
    return protocol;
}

std::vector<TString> AWSEMRConnection::FormatSelectInto(const TString &selectList, const std::vector<TString> &columns,
    const TString *from, const TString *where, const TString *groupBy, const TString *having, const TString *orderBy,
    float top, int topUnits, const QualifiedName *target) const
{
    return ImpalaSelectInto::Format(
        *this, selectList, columns, from, where, groupBy, having, orderBy, top, topUnits, target);
}

AWSEMRProtocol::AWSEMRProtocol(const AttributeMap &attributes)
{
    try {
        // The builder is passed as a plain function pointer, which is why AWSEMRDSBuilder is
        // static and finds its resolver from the attributes on each call.
        ConnectHive(attributes, &AWSEMRDSBuilder,
            {{148, true}, {149, false}, {75, true}, {57, true}, {14, false}, {26, false}, {27, false}, {164, false},
                {240, false}, {220, false}, {214, false}, {204, false}, {205, true}, {158, true}, {248, true},
                {62, false}});
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, TString(u"AWSEMRProtocol: Unable to connect to the datasource via ODBC."));
        // Released before the rethrow because a constructor that throws never reaches this class's
        // destructor. Exceptions of other types skip this handler.
        SetImpl(RefCntPtr<ODBCProtocolImpl>());
        throw;
    }
}

RefCntPtr<IProtocol> AWSEMRProtocol::Create(const AttributeMap &attributes)
{
    return new AWSEMRProtocol(attributes);
}

void AWSEMRProtocol::AWSEMRDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    HiveServer2DSBuilder(attributes, parts, AWSEMRConnection::GetDriverResolver(attributes), nullptr);
}

void AWSEMRProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The builder is run only for what it does to the attributes; the connection string parts it
    // collects are thrown away.
    std::vector<TString> parts;
    AWSEMRDSBuilder(attributes, parts);
}

DriverBitness AWSEMRProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    // Follows the connection type, so Hive and Impala attributes can give different answers on the
    // same machine.
    return static_cast<DriverBitness>(AWSEMRConnection::GetDriverResolver(attributes)->GetDriverDetails().bitness);
}
