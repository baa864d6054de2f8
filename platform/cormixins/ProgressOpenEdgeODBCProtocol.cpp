/*
 * Connects to Progress OpenEdge databases through an installed ODBC driver. The protocol's
 * constructor hands OpenEdgeDSBuilder to SQLODBCProtocol, which calls it to turn the attributes
 * into connect string parts and then opens the link. The builder first settles the driver name
 * through the driver match, then writes the keys of kKeys. The connection class carries the
 * attributes and its class name, and has no dialect to offer.
 */
#include "platform/cormixins/ProgressOpenEdgeODBCProtocol.h"

#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"

namespace {

const std::vector<ODBCDSKey> kKeys{
    {u"HOST", DataConnectionAttrs::attrServer},
    {u"PORT", DataConnectionAttrs::attrPort},
    {u"DB", DataConnectionAttrs::attrDatabase},
    {u"UID", DataConnectionAttrs::attrUsername},
    {u"PWD", DataConnectionAttrs::attrPassword},
};

// The drivers the diagnostics list, kind 2 as the other static driver tables.
const DataConnectionDiagnostics::DriverDetails kSupportedDrivers[] = {
    {VersionNumber(11, 7), TString(u"Progress OpenEdge 11.7 Driver"), 2},
    {VersionNumber(12, 2), TString(u"Progress OpenEdge 12.2 Driver"), 2},
};

} // namespace

// The class attribute is set after the base has taken the attributes, so the connection bears the
// OpenEdge class whatever class they named.
ProgressOpenEdgeConnection::ProgressOpenEdgeConnection(const AttributeMap &attributes)
    : SQLConnection(attributes, nullptr, false)
{
    SetConnectionAttribute(DataConnectionAttrs::attrClass, ProgressOpenEdgeConstants::valueClassAttr);
}

const BaseDialect *ProgressOpenEdgeConnection::GetBaseDialect(const VersionNumber &)
{
    return nullptr;
}

AttributeMap ProgressOpenEdgeConnection::ExtractKeychainAttributes(AttributeMap &attributes)
{
    return ValidatingConnector::ExtractUnknownKeychainAttributes(attributes);
}

RefCntPtr<DataConnection> ProgressOpenEdgeConnection::CloneImpl() const
{
    return new ProgressOpenEdgeConnection(*this);
}

// The base constructor has already built the connect string and connected when this body runs, so
// the version details are loaded over an open link. A failed connect throws before either call.
ProgressOpenEdgeODBCProtocol::ProgressOpenEdgeODBCProtocol(const AttributeMap &attributes)
    : SQLODBCProtocol(attributes, &OpenEdgeDSBuilder)
{
    LoadVersionDetails();
    LogConnection();
}

ProgressOpenEdgeODBCProtocol::~ProgressOpenEdgeODBCProtocol() = default;

RefCntPtr<IProtocol> ProgressOpenEdgeODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new ProgressOpenEdgeODBCProtocol(attributes);
}

void ProgressOpenEdgeODBCProtocol::OpenEdgeDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // The match gives a pair: the driver name, used here, and its bitness, which
    // DetectDriverBitness takes.
    const TString driver =
        MatchDriverForBitness<ProgressOpenEdgeODBCProtocol>(attributes[ODBCConstants::attrODBCDriver]).first;
    BuildODBCConnectString(
        attributes, parts, driver, kKeys, {ODBCConstants::attrODBCDriver, ODBCConstants::attrLoginTimeout});
}

TString ProgressOpenEdgeODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    // A named driver is final: when it is not installed the base returns an empty name, and the
    // search below is not tried.
    if (!requested.empty())
        return SQLODBCProtocol::MatchDriver(std::move(installed), std::move(requested));
    // The set is walked in sorted order, so with the 11.7 and 12.2 drivers both installed the 11.7
    // one is returned.
    for (const TString &name : installed) {
        if (name.contains(u"OpenEdge", TString::CaseInsensitive))
            return name;
    }
    return TString();
}

void ProgressOpenEdgeODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    // Only what the builder changes in the attributes is kept; the parts are dropped and nothing
    // connects.
    OpenEdgeDSBuilder(attributes, parts);
}

DriverBitness ProgressOpenEdgeODBCProtocol::DetectDriverBitness(const AttributeMap &)
{
    return MatchDriverForBitness<ProgressOpenEdgeODBCProtocol>(TString()).second;
}

std::set<DataConnectionDiagnostics::DriverDetails> ProgressOpenEdgeODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    return std::set<DataConnectionDiagnostics::DriverDetails>(
        std::begin(kSupportedDrivers), std::end(kSupportedDrivers));
}
