/*
 * Connects to SAP HANA through its ODBC driver: it picks an installed driver, turns the attribute
 * map into connection string parts and runs queries with one retry. HanaDSBuilder is the centre;
 * it checks the server and port, adds credentials by one of two paths depending on whether the
 * process is a server, and finally trims the map to a list of known keys that the credential
 * helpers have extended. Catalogue work and impersonation are passed to HanaProtocolHelpers with
 * this object as the protocol. Column reading tries the base class first and the driver's own list
 * second.
 */
#include "connectors/hana/HanaProtocol.h"

#include "connectors/hana/HanaProtocolHelpers.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>
#include <cstring>

namespace {

namespace Attrs = DataConnectionAttrs;

// The order is the order of preference in MatchDriver.
constexpr const char16_t *kDriverNames[] = {HanaConstants::sDriverName32, HanaConstants::sDriverName};
// The closing 0 is a capability like the others, the one HanaProtocolHelpers tests before
// impersonating, and not an end marker: both loops run over the whole array.
constexpr int kCustomizableCapabilities[] = {57, 62, 75, 76, 21, 299, 300, 305, 0};
// An exception type, compared with GetType() of a failure; it has nothing to do with capability 57
// in the list above.
constexpr int kDeprecatedFeatureWarning = 57;
constexpr std::uint32_t kInsufficientPrivilegeText = 461690147;

TString Part(const TString &key, const TString &value, bool alwaysBrace = false)
{
    return ODBCProtocol::FormatKeyValuePair(
        key, value, TString(ODBCConnectStringConstants::SPECIAL_CHARS), alwaysBrace);
}

bool IsHostCharacter(char16_t ch)
{
    // Plain ASCII ranges: accented letters are refused, and so is ':', which keeps "hana1:30015"
    // from passing as a server name.
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'.' ||
        ch == u'-' || ch == u'_';
}

// A host name, an IPv4 address, or an IPv6 address in brackets.
bool IsServerName(const TString &server)
{
    if (server.size() > 255)
        return false;
    // For "[::1]" only the inner "::1" is tested. "[]" is too short for this branch and fails
    // below, because a bracket is no host character.
    if (server.size() > 2 && server.front() == u'[' && server.back() == u']')
        return std::all_of(server.begin() + 1, server.end() - 1, [](char16_t ch) {
            return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F') ||
                ch == u':' || ch == u'.';
        });
    // all_of is true for an empty range, so an empty server passes.
    return std::all_of(server.begin(), server.end(), IsHostCharacter);
}

} // namespace

HanaProtocol::HanaProtocol(const AttributeMap &attributes) : ConnectorProtocol(attributes, &HanaDSBuilder)
{
    // A failing purge is logged: a destructor lets nothing out.
    UseGuardedDestructor(u"HanaProtocol::~HanaProtocol");
    // 21 on makes HanaProtocolHelpers list public synonyms; 300 off makes it filter hidden
    // columns.
    SetCapabilities({{75, true}, {149, true}, {21, true}, {300, false}, {135, true}, {57, true}});
    LogConnection();
}

HanaProtocol::~HanaProtocol() = default;

RefCntPtr<IProtocol> HanaProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new HanaProtocol(attributes);
}

DriverBitness HanaProtocol::DetectDriverBitness(const AttributeMap &)
{
    return LocateDriver().second;
}

std::set<DataConnectionDiagnostics::DriverDetails> HanaProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    std::set<DataConnectionDiagnostics::DriverDetails> drivers;
    for (const char16_t *name : kDriverNames) {
        DataConnectionDiagnostics::DriverDetails details;
        details.driverName = TFormatString(u"{%1}").arg(name);
        // Zero in all three places sets no lower limit on the driver's version.
        details.minimumVersion = VersionNumber(0, 0, 0);
        details.kind = 2;
        drivers.insert(details);
    }
    return drivers;
}

void HanaProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    // The parts are thrown away; the call is made for the trimmed map. It still looks up the
    // driver and throws on a bad server, port or SAML assertion.
    HanaDSBuilder(attributes, parts);
}

std::set<TString> HanaProtocol::ListAllowableCustomizations()
{
    std::set<TString> names = SQLODBCProtocol::ListAllowableCustomizations();
    const DataSourceCapabilityNames *capabilityNames = DataSourceCapabilityNames::Singleton();
    for (int capability : kCustomizableCapabilities) {
        // Numbers without a registered name are left out, so GetName is called only where HasName
        // agreed.
        if (capabilityNames->HasName(capability))
            names.insert(capabilityNames->GetName(capability));
    }
    return names;
}

ODBCProtocol::DriverMatch HanaProtocol::LocateDriver()
{
    return ODBCProtocol::MatchDriverForBitness<HanaProtocol>(TString());
}

TString HanaProtocol::MatchDriver(std::set<TString> installed, TString)
{
    // The preferred names form the outer loop, so they decide and not the order of the set: with
    // "HDBODBC" and "hdbodbc32" installed the result is "hdbodbc32". With no match the result is
    // empty.
    for (const char16_t *name : kDriverNames) {
        for (const TString &driver : installed) {
            if (driver.EqualsNoCase(name))
                return driver;
        }
    }
    return TString();
}

void HanaProtocol::CheckServerAndPort(const TString &server, const TString &port)
{
    if (!IsServerName(server))
        throw DataSourceException(TString(u"The SAP HANA server name must be a host name or an address."),
            DataSourceExceptionTypes::kGeneral);
    // The limit is on characters, not on the value: "30015" passes, while "030015" is refused for
    // its six characters and "+3001" for its sign. An empty port passes.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; }))
        throw DataSourceException(
            TString(u"The SAP HANA port must be a number of at most five digits."), DataSourceExceptionTypes::kGeneral);
}

TString HanaProtocol::DecodeBase64String(const TString &text)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = Base64Decode(text);
    } catch (const CorvaneException &) {
        // The decoder's message names a position of the secret's text: it is not passed on.
        throw DataSourceException(
            TString(u"The SAML assertion of the connection is not Base64 text."), DataSourceExceptionTypes::kGeneral);
    }
    // The length is given explicitly, so a zero byte does not cut the text short. The view points
    // into bytes, so the wipe below has to wait until the text is made.
    const TString decoded =
        TString::fromUtf8(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    return decoded;
}

void HanaProtocol::HanaDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // The user name and password are missing here on purpose: the credential helpers add them when
    // they use them, and otherwise the trim at the end may drop them.
    std::vector<const char16_t *> knownKeys = {Attrs::attrClass, Attrs::attrServer, Attrs::attrPort,
        Attrs::attrProtocolCustomizations, ODBCConstants::attrODBCConnectStringExtras, Attrs::attrAuthentication,
        Attrs::attrSSLMode, Attrs::attrWorkgroupAuthMode, Attrs::attrInitialSQL};
    AttributeMap driverKeys;
    // These defaults go into ProcessConnectionExtras and are read back from the map when the parts
    // are written, so a value replaced there is the one that reaches the string.
    driverKeys[TString(u"DRIVER")] = TFormatString(u"{%1}").arg(LocateDriver().first);
    driverKeys[TString(u"reconnect")] = TString(u"false");

    TString extras = attributes[ODBCConstants::attrODBCConnectStringExtras];
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, driverKeys, knownKeys, extras);

    const TString &server = attributes[Attrs::attrServer];
    const TString &port = attributes[Attrs::attrPort];
    // Checked after the extras were processed, so that a server or port changed by them is covered
    // too, and before the two are joined with ':' into one node.
    CheckServerAndPort(server, port);
    // The node braced by the writer, so that no character of it ends the value.
    const TString serverNode = TFormatString(u"%1:%2").arg(server).arg(port);

    parts.push_back(Part(TString(u"DRIVER"), driverKeys[TString(u"DRIVER")]));
    parts.push_back(Part(TString(u"SERVERNODE"), serverNode, true));
    if (AppConfig::GetInstance().IsServer())
        AddServerCredentials(attributes, parts, knownKeys);
    else
        AddCredentials(attributes, parts, knownKeys);
    parts.push_back(Part(TString(u"reconnect"), driverKeys[TString(u"reconnect")]));
    parts.push_back(Part(
        TString(u"encrypt"), TString(attributes[Attrs::attrSSLMode] == Attrs::valueSSLRequire ? u"true" : u"false")));
    // Appended as ProcessConnectionExtras returned it, without Part, because it is already
    // connection string text.
    if (!extras.empty())
        parts.push_back(extras);
    // Must stay after the credential helpers, which add to knownKeys; trimming earlier would work
    // from an incomplete list.
    ODBCProtocol::RestrictConnectionInfo(attributes, knownKeys);
}

void HanaProtocol::AddCredentials(
    AttributeMap &attributes, std::vector<TString> &parts, std::vector<const char16_t *> &knownKeys)
{
    const TString &authentication = attributes[Attrs::attrAuthentication];
    // An empty authentication counts as user name and password. Other kinds add neither UID nor
    // PWD, and their keys stay out of knownKeys.
    if (!authentication.empty() && authentication != HanaConstants::valueAuthUsernamePassword)
        return;
    knownKeys.push_back(Attrs::attrUsername);
    knownKeys.push_back(Attrs::attrPassword);
    parts.push_back(Part(TString(u"PWD"), attributes[Attrs::attrPassword]));
    parts.push_back(Part(TString(u"UID"), attributes[Attrs::attrUsername]));
}

void HanaProtocol::AddServerCredentials(
    AttributeMap &attributes, std::vector<TString> &parts, std::vector<const char16_t *> &knownKeys)
{
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, knownKeys);
    TString password;
    if (HanaProtocolHelpers::IsSAMLImpersonation(attributes[Attrs::attrWorkgroupAuthMode])) {
        // The decoded assertion goes in braces by the writer, its '}' doubled.
        password = DecodeBase64String(attributes[Attrs::attrPassword]);
    } else {
        knownKeys.push_back(Attrs::attrUsername);
        parts.push_back(Part(TString(u"UID"), attributes[Attrs::attrUsername]));
        password = attributes[Attrs::attrPassword];
    }
    knownKeys.push_back(Attrs::attrPassword);
    parts.push_back(Part(TString(u"PWD"), password, true));
    // Clears the local copy once it has been written into the parts; the part and the map still
    // hold their own text.
    ConnectionSecrets::Wipe(password);
}

void HanaProtocol::InitSession()
{
    // Impersonation queries the session, so the base class has to set it up first.
    ConnectorProtocol::InitSession();
    HanaProtocolHelpers::EstablishImpersonationContext(*this);
}

void HanaProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    HanaProtocolHelpers::EnumerateSchemas(*this, attributes, names);
}

std::int64_t HanaProtocol::CountSchemas(const AttributeMap &attributes)
{
    std::vector<TString> names;
    // Counts by reading the full list, so it costs as much as EnumerateSchemas and agrees with it.
    EnumerateSchemas(attributes, names);
    return static_cast<std::int64_t>(names.size());
}

RefCntPtr<TupleSource> HanaProtocol::EnumerateTables(const AttributeMap &attributes)
{
    return HanaProtocolHelpers::EnumerateTables(*this, attributes);
}

std::int64_t HanaProtocol::CountTables(const AttributeMap &attributes)
{
    std::int64_t count = 0;
    const RefCntPtr<TupleSource> rows = EnumerateTables(attributes);
    // A null source counts as zero tables.
    while (rows && rows->HasMoreTuples()) {
        rows->NextTuple();
        ++count;
    }
    return count;
}

void HanaProtocol::SetAllowableCustomizations()
{
    ConnectorProtocol::SetAllowableCustomizations();
    // Adds the numbers that ListAllowableCustomizations reports by name; both use the same array
    // and so stay in step.
    for (int capability : kCustomizableCapabilities)
        m_allowableCustomizations.insert(capability);
}

void HanaProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    try {
        // Only a DataSourceException leads to the fallback. If the driver's list fails as well,
        // that second exception goes to the caller and the three steps below do not run.
        SQLODBCProtocol::ReadMetadataImpl(attributes, records);
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, TString(u"HanaProtocol::ReadMetadataImpl: Retrying using SQLColumns."));
        GetImpl().ReadMetadataImpl(attributes, records);
    }
    HanaProtocolHelpers::FilterHiddenColumns(*this, attributes, records);
    HanaProtocolHelpers::ReadForeignKeys(*this, attributes, records);
    HanaProtocolHelpers::ReadPrimaryKeys(*this, attributes, records);
}

RefCntPtr<TupleSource> HanaProtocol::RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    return RunQueryWithRetry(query, columns, true);
}

RefCntPtr<TupleSource> HanaProtocol::RunQueryWithRetry(
    const RawQuery &query, const std::vector<MetadataRecord> &columns, bool retryAllowed)
{
    try {
        // Inside the try block, so that an exception raised by the hook takes the same path as one
        // from the driver.
        if (m_queryFailure)
            m_queryFailure();
        return SQLODBCProtocol::RunQueryImpl(query, columns);
    } catch (DataSourceException &failure) {
        // The second attempt passes false, so there are at most two: a warning of type 57 on the
        // retry is rethrown.
        if (retryAllowed && failure.GetType() == kDeprecatedFeatureWarning) {
            LogMessage(TLog::Warning,
                TString(u"HanaProtocol::RunQueryWithRetry") +
                    u": encountered deprecated feature warning, retrying once");
            return RunQueryWithRetry(query, columns, false);
        }
        // The exception is caught by non-const reference and rethrown with a bare throw, so the
        // text put in front here travels on with the same object and its type.
        if (failure.GetConcatenatedMessages().contains(u"[6968]"))
            failure.StackMessageFront(LookupTStr(kInsufficientPrivilegeText));
        throw;
    }
}
