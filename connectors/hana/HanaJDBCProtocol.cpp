/*
 * Opens SAP HANA connections through JDBC by giving the base class two builders: one turns the
 * attribute map into the URL, the other turns it into connection properties. The URL builder also
 * checks the server and port and trims the map, so normalising a map means running it and dropping
 * the URL. Session start, catalogue listings and key reading go on to HanaProtocolHelpers, which
 * gets this object as the protocol to query, while plain queries go straight to the base class.
 */
#include "connectors/hana/HanaJDBCProtocol.h"

#include "connectors/hana/HanaDialect.h"
#include "connectors/hana/HanaProtocol.h"
#include "connectors/hana/HanaProtocolHelpers.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cormixins/ODBCProtocol.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <utility>

namespace {

namespace Attrs = DataConnectionAttrs;

// Entries 21 and 300 steer HanaProtocolHelpers: 21 on adds public synonyms to EnumerateTables, and
// 300 off lets FilterHiddenColumns remove columns.
constexpr std::pair<int, bool> kJDBCCapabilities[] = {
    {21, true}, {300, false}, {135, true}, {57, true}, {283, true}, {273, true}, {274, true}};

bool IsIntegrated(AttributeMap &attributes)
{
    return attributes[Attrs::attrAuthentication] == HanaConstants::valueAuthIntegrated;
}

} // namespace

HanaJDBCProtocol::HanaJDBCProtocol(const AttributeMap &attributes)
    : JDBCProtocol(attributes, &HanaJDBCURLBuilder, &HanaJDBCPropertiesBuilder)
{
    for (const auto &[capability, on] : kJDBCCapabilities)
        SetCapability(capability, on);
    // The map is copied, trimmed and stored back before LogConnection runs, so the order of these
    // four lines matters.
    AttributeMap kept = GetConnectionInfo();
    NormalizeConnectionInfo(kept);
    SetConnectionInfo(kept);
    LogConnection();
}

HanaJDBCProtocol::~HanaJDBCProtocol()
{
    // An exception leaving a destructor would end the process, so a failed purge is logged and
    // dropped. Both handlers fall through to the Clear below.
    try {
        PurgeCachedData();
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Warning,
            TString(u"HanaJDBCProtocol::~HanaJDBCProtocol") + u" : CorvaneException - " +
                failure.CollateMessagesForLog());
    } catch (...) {
        LogMessage(TLog::Warning, TString(u"HanaJDBCProtocol::~HanaJDBCProtocol") + u" : Generic CorvaneException");
    }
    GetWeakPointer()->Clear();
}

RefCntPtr<IProtocol> HanaJDBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new HanaJDBCProtocol(attributes);
}

std::set<DataConnectionDiagnostics::DriverDetails> HanaJDBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    return {};
}

void HanaJDBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    HanaJDBCURLBuilder(attributes);
}

std::set<TString> HanaJDBCProtocol::ListAllowableCustomizations()
{
    return JDBCProtocol::ListAllowableCustomizations();
}

TString HanaJDBCProtocol::HanaJDBCURLBuilder(AttributeMap &attributes)
{
    std::vector<const char16_t *> knownKeys = {Attrs::attrClass, Attrs::attrServer, Attrs::attrPort,
        Attrs::attrUsername, Attrs::attrPassword, Attrs::attrAuthentication, Attrs::attrWorkgroupAuthMode,
        Attrs::attrSSLMode, Attrs::attrProtocolCustomizations, Attrs::attrInitialSQL};
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, knownKeys);
    // The credentials travel as properties: only the encryption switch is in the query.
    attributes[Attrs::attrAuthentication];
    attributes[Attrs::attrUsername];
    attributes[Attrs::attrPassword];
    // Only the value valueSSLRequire gives "true"; another or absent SSL mode is written out as
    // "false" rather than left to the driver's default.
    const std::vector<TString> query = {ODBCProtocol::FormatKeyValuePair(TString(u"encrypt"),
        TString(attributes[Attrs::attrSSLMode] == Attrs::valueSSLRequire ? u"true" : u"false"),
        TString(ODBCConnectStringConstants::SPECIAL_CHARS), false)};
    const TString server = LookupString(attributes, TString(Attrs::attrServer));
    const TString port = LookupString(attributes, TString(Attrs::attrPort));
    // Server and port go into the URL as they stand, so the check comes first: a server "h/x"
    // would otherwise start the path early.
    HanaProtocol::CheckServerAndPort(server, port);
    const TString url =
        TFormatString(u"jdbc:sap://%1:%2/?%3").arg(server).arg(port).arg(JoinString(query, TString(u"&")));
    // The user name, password and authentication are in knownKeys because
    // HanaJDBCPropertiesBuilder reads them from the map and must still find them after a trim.
    ODBCProtocol::RestrictConnectionInfo(attributes, knownKeys);
    return url;
}

JDBCProtocol::Properties HanaJDBCProtocol::HanaJDBCPropertiesBuilder(AttributeMap &attributes)
{
    if (IsIntegrated(attributes))
        return {};
    return {
        {TString(u"user"), attributes[Attrs::attrUsername]}, {TString(u"password"), attributes[Attrs::attrPassword]}};
}

void HanaJDBCProtocol::InitSession()
{
    // The base session must exist first, since impersonation runs statements on it. A refused
    // impersonation leaves here as an exception.
    JDBCProtocol::InitSession();
    HanaProtocolHelpers::EstablishImpersonationContext(*this);
}

void HanaJDBCProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    HanaProtocolHelpers::EnumerateSchemas(*this, attributes, names);
}

RefCntPtr<TupleSource> HanaJDBCProtocol::EnumerateTables(const AttributeMap &attributes)
{
    return HanaProtocolHelpers::EnumerateTables(*this, attributes);
}

void HanaJDBCProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    const TString name = LookupString(attributes, TString(Attrs::attrTablename));
    if (name.startsWith(u"#")) {
        // A temporary table is known to the session only: its columns come from an empty result.
        const TString probe =
            TFormatString(u"SELECT TOP 0 * FROM %1").arg(HanaDialect::Singleton()->QuoteIdentifier(name));
        // The probe selects no rows, so only the shape of its result is used; the name is quoted
        // because '#' cannot stand in it bare.
        JDBCProtocol::ReadMetadataImpl(RawQuery(probe, false, false, false, true), records);
    } else {
        JDBCProtocol::ReadMetadataImpl(attributes, records);
    }
    // The filter drops only records of class Column and the two key readers only append, so key
    // records are not lost to it.
    HanaProtocolHelpers::FilterHiddenColumns(*this, attributes, records);
    HanaProtocolHelpers::ReadForeignKeys(*this, attributes, records);
    HanaProtocolHelpers::ReadPrimaryKeys(*this, attributes, records);
}

RefCntPtr<TupleSource> HanaJDBCProtocol::RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    return JDBCProtocol::RunQueryImpl(query, columns);
}
