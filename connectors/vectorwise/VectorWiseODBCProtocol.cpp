/*
 * Turns the connection's attributes into a connection string for one of the Ingres ODBC drivers
 * and answers questions about which drivers will do. Two routes lead to the same
 * VectorWiseDSBuilder: the constructor gives its base ConnectingBuild, whose locator refuses the
 * link when no driver is installed, while Build uses the plain locator without that check.
 * SupportedDrivers is the one table behind both matching and enumeration, and the OLE DB protocol
 * reads it too.
 */
#include "connectors/vectorwise/VectorWiseODBCProtocol.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"

namespace {

// Differs from VectorWiseODBCProtocol::Build in the locator alone, so a change to the string
// belongs in VectorWiseDSBuilder, where both routes pick it up.
void ConnectingBuild(AttributeMap &attributes, std::vector<TString> &parts)
{
    BuildWithStackLocator<ConnectingVectorWiseLocator<VectorWiseODBCProtocol::DriverLocator>,
        &VectorWiseODBCProtocol::VectorWiseDSBuilder>(attributes, parts);
}

} // namespace

VectorWiseODBCProtocol::VectorWiseODBCProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &ConnectingBuild)
{
    SetCapabilities({{149, true}});
    UseGuardedDestructor(u"VectorWiseODBCProtocol::~VectorWiseODBCProtocol", TLog::Information);
    UseMetadataRewriting({TString(), u"VectorWiseODBCProtocol::ReadMetadataImpl"});
    LogConnection();
}

RefCntPtr<IProtocol> VectorWiseODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new VectorWiseODBCProtocol(attributes);
}

const DriverTable &VectorWiseODBCProtocol::SupportedDrivers()
{
    using namespace VectorWiseConstants;
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // row order is a preference: with the II and the plain driver installed and neither requested,
    // II wins because its row comes first.
    static const DriverTable table{{VersionNumber(3, 5, 1010), TString(valueIngresVUDriver), 2},
        {VersionNumber(3, 5, 1010), TString(valueIngresVUReadOnlyDriver), 2},
        {VersionNumber(3, 5, 1000), TString(valueIngresVTDriver), 2},
        {VersionNumber(3, 5, 1000), TString(valueIngresVTReadOnlyDriver), 2},
        {VersionNumber(3, 5, 1000), TString(valueIngresIIDriver), 2},
        {VersionNumber(3, 5, 1000), TString(valueIngresIIReadOnlyDriver), 2},
        {VersionNumber(3, 5, 1000), TString(valueIngresDriver), 2},
        {VersionNumber(3, 5, 1000), TString(valueIngresReadOnlyDriver), 2}};
    return table;
}

TString VectorWiseODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    return DriverMatchers::MatchFromTable(installed, requested, SupportedDrivers(),
        TString(u"VectorWiseODBCProtocol::MatchDriver"),
        TString(u"%1: Unable to locate any of the expected Ingres VectorWise drivers."));
}

// Both the ODBC and the OLE DB builder ask this, which keeps them agreed on when the user and
// password are left out.
bool VectorWiseODBCProtocol::UsesVNodeAuthentication(const AttributeMap &attributes)
{
    return LookupString(attributes, DataConnectionAttrs::attrAuthentication)
        .EqualsNoCase(VectorWiseConstants::valueVNode);
}

void VectorWiseODBCProtocol::VectorWiseDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator)
{
    using Keys = ODBCConnectStringConstants;
    // Asked once, because the answer steers two places that must match: the key list and the UID
    // and PWD pairs.
    const bool vnode = UsesVNodeAuthentication(attributes);
    // The list is wider than the string: connection type, authentication, native ODBC protocol and
    // source charset get no pair of their own below.
    std::vector<const char16_t *> keys{DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase,
        DataConnectionAttrs::attrExpectedDriverVersion, VectorWiseConstants::attrConnectionType,
        DataConnectionAttrs::attrAuthentication, DataConnectionAttrs::attrNativeODBCProtocol,
        DataConnectionAttrs::attrSourceCharset};
    if (!vnode) {
        keys.push_back(DataConnectionAttrs::attrUsername);
        keys.push_back(DataConnectionAttrs::attrPassword);
    }
    ODBCDSBuilder builder(attributes, keys);
    // On the connecting route a missing driver is refused here, before a pair is set or anything
    // reaches parts.
    builder.SetDriver(BraceDriverName(
        locator.LocateDriver(LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion))));
    builder.SetFromAttribute(Keys::KEY_DATABASE, DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(Keys::KEY_SERVER, DataConnectionAttrs::attrServer);
    builder.Set(TString(u"SERVERTYPE"), TString(u"INGRES"));
    // With a virtual node a user name or password left in the attributes stays out of the string.
    if (!vnode) {
        builder.SetFromAttribute(Keys::KEY_UID, DataConnectionAttrs::attrUsername);
        builder.SetFromAttribute(Keys::KEY_PWD, DataConnectionAttrs::attrPassword);
    }
    builder.Set(TString(u"BLANKDATE"), TString(u"NULL"));
    builder.Set(TString(u"DATE1582"), TString(u"NULL"));
    builder.Set(TString(u"SELECTLOOPS"), TString(u"N"));
    builder.Build(parts);
}

void VectorWiseODBCProtocol::Build(AttributeMap &attributes, std::vector<TString> &parts)
{
    BuildWithStackLocator<DriverLocator, &VectorWiseDSBuilder>(attributes, parts);
}

void VectorWiseODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&Build>(attributes);
}

DriverBitness VectorWiseODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return ProviderCallbacks::DetectDriverBitness<VectorWiseODBCProtocol>(attributes);
}

// The attributes go unused: the answer depends on the driver table and not on the connection.
std::set<DataConnectionDiagnostics::DriverDetails> VectorWiseODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    return ProviderCallbacks::EnumerateSupportedDrivers(SupportedDrivers());
}
