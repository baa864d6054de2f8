/*
 * Builds the ODBC connection string for Sybase IQ, finds the driver and describes a table's
 * columns. ReadSettings does the shared part: it collects the attributes to keep, checks server
 * and port, locates the driver and picks the charset. SybaseIQDSBuilder turns those settings into
 * key and value parts, lets the user's extra parameters take part, and finally cuts the attributes
 * down to the kept ones. The constructor hands that builder to the base class, and
 * NormalizeConnectionInfo runs on the same one.
 */
#include "connectors/sybaseiq/SybaseIQODBCProtocol.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/sybaseiq/SybaseIQConnection.h"
#include "connectors/sybaseiq/SybaseIQDialect.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corsys/TFormatString.h"

#include <map>

namespace {

constexpr int kConfiguration = 4;

bool IsHostCharacter(char16_t ch)
{
    // Characters with a meaning inside CommLinks, such as ';', '}', '=' and ',', are not in this
    // list. The colon is, so a numeric IPv6 address passes.
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'.' ||
        ch == u'-' || ch == u'_' || ch == u':';
}

// The driver reads host and port up to ';' or '}': anything but a host name, an address or digits
// would add link parameters of its own.
TString FormatCommLinks(const TString &server, const TString &port)
{
    // Both values are checked before any text is built. An empty server or port has no character
    // to refuse and passes.
    for (char16_t ch : server) {
        if (!IsHostCharacter(ch))
            throw DataSourceException(
                TString(u"The Sybase IQ server name may hold only letters, digits, '.', '-', '_' and ':'."),
                kConfiguration);
    }
    for (char16_t ch : port) {
        if (ch < u'0' || ch > u'9')
            throw DataSourceException(TString(u"The Sybase IQ port may hold only digits."), kConfiguration);
    }
    // Server iq1 and port 2638 give SharedMemory,TCPIP{host=iq1;port=2638}. Neither checked value
    // can contain '%', so filling in the server cannot create another placeholder.
    return TFormatString(u"SharedMemory,TCPIP{host=%1;port=%2}").arg(server).arg(port);
}

} // namespace

SybaseIQODBCProtocol::SybaseIQODBCProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &SybaseIQDSBuilder)
{
    UseGuardedDestructor(u"SybaseIQODBCProtocol::~SybaseIQODBCProtocol");
    SetCapabilities({{162, true}});
    LogConnection();
}

RefCntPtr<IProtocol> SybaseIQODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new SybaseIQODBCProtocol(attributes);
}

SybaseIQODBCProtocol::Settings SybaseIQODBCProtocol::ReadSettings(AttributeMap &attributes, bool withCustomizations)
{
    Settings settings;
    // The list holds pointers, not copies, so an attribute name added to it must outlive the
    // Settings; the constants used here do.
    settings.kept = {DataConnectionAttrs::attrClass, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrServer,
        DataConnectionAttrs::attrPort, DataConnectionAttrs::attrAuthentication,
        DataConnectionAttrs::attrExpectedDriverVersion, SybaseIQConstants::attrExpectedCharset,
        DataConnectionAttrs::attrNativeODBCProtocol};
    // The ODBC builder passes true; the OLE DB builder passes false, so it does not keep this
    // attribute.
    if (withCustomizations)
        settings.kept.push_back(DataConnectionAttrs::attrProtocolCustomizations);
    settings.kept.push_back(DataConnectionAttrs::attrInitialSQL);
    settings.integrated = LookupString(attributes, DataConnectionAttrs::attrAuthentication)
                              .EqualsNoCase(SybaseIQConstants::valueIntegratedAuth);
    // With integrated login the user name and password are not put on the kept list, and the
    // builders write no UID or PWD.
    if (!settings.integrated) {
        settings.kept.push_back(DataConnectionAttrs::attrUsername);
        settings.kept.push_back(DataConnectionAttrs::attrPassword);
    }
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, settings.kept);
    // A refused server or port throws here, before the search for a driver and before the driver
    // attribute is overwritten.
    settings.commLinks = FormatCommLinks(LookupString(attributes, DataConnectionAttrs::attrServer),
        LookupString(attributes, DataConnectionAttrs::attrPort));
    settings.driver = SybaseIQConnection::LocateDriver(attributes).first;
    // The located driver is written back into the caller's attributes, under a key on the kept
    // list.
    attributes[DataConnectionAttrs::attrExpectedDriverVersion] = settings.driver;
    settings.charset = LookupString(attributes, SybaseIQConstants::attrExpectedCharset);
    if (settings.charset.empty())
        settings.charset = SybaseIQConstants::valueCharsetUTF8;
    return settings;
}

void SybaseIQODBCProtocol::SybaseIQDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    using Keys = ODBCConnectStringConstants;
    Settings settings = ReadSettings(attributes, true);
    const TString charsetKey(u"CHARSET");
    // Driver and charset go through this map so that the extras can be processed against them.
    // They are read back from the map further down, not from settings, so a value changed there is
    // the one written.
    std::map<TString, TString> driverParameters{
        {TString(Keys::KEY_DRIVER), TString(u"{") + settings.driver + u"}"}, {charsetKey, settings.charset}};
    TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, driverParameters, settings.kept, extras);

    const TString special(Keys::SPECIAL_CHARS);
    std::vector<TString> built;
    const auto add = [&](const TString &key, const TString &value) {
        built.push_back(ODBCProtocol::FormatKeyValuePair(key, value, special, false));
    };
    add(TString(Keys::KEY_DRIVER), driverParameters[TString(Keys::KEY_DRIVER)]);
    add(TString(u"ServerName"), LookupString(attributes, DataConnectionAttrs::attrDatabase));
    add(TString(u"CommLinks"), settings.commLinks);
    // For the default charset the pair is left out altogether, which leaves the choice to the
    // driver.
    if (driverParameters[charsetKey] != SybaseIQConstants::valueCharsetDefault)
        add(charsetKey, driverParameters[charsetKey]);
    add(TString(u"Integrated"), TString(settings.integrated ? u"YES" : u"NO"));
    if (!settings.integrated) {
        add(TString(Keys::KEY_UID), LookupString(attributes, DataConnectionAttrs::attrUsername));
        add(TString(u"PWD"), LookupString(attributes, DataConnectionAttrs::attrPassword));
    }
    // The extras are already formatted text, so they are appended as one part without passing
    // through add.
    if (!extras.empty())
        built.push_back(extras);
    // The caller's list is touched only once all parts exist; an exception before this point
    // leaves it as it was.
    parts.insert(parts.end(), built.begin(), built.end());
    // This comes last because the lookups above still read attributes, such as the extras, that
    // ReadSettings does not put on the kept list.
    ODBCProtocol::RestrictConnectionInfo(attributes, settings.kept);
}

void SybaseIQODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&SybaseIQDSBuilder>(attributes);
}

DriverBitness SybaseIQODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    // LocateDriver returns a pair: ReadSettings takes the driver from its first half, this method
    // the bitness from its second.
    return SybaseIQConnection::LocateDriver(attributes).second;
}

std::set<DataConnectionDiagnostics::DriverDetails> SybaseIQODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    // The list is fixed, so the attributes passed in have no influence on it.
    return {{VersionNumber(0, 0, 0), TString(SybaseIQConstants::valueSybaseIQDriver), 2},
        {VersionNumber(0, 0, 0), TString(SybaseIQConstants::valueSQLAnywhereDriver), 2},
        {VersionNumber(0, 0, 0), TString(SybaseIQConstants::valueAdaptiveDriver), 2}};
}

void SybaseIQODBCProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    LogMessage(TLog::Information, TString(u"SybaseIQODBCProtocol::ReadMetadataImpl: Begin ReadMetadataImpl"));
    ReadMetadataThroughSelect(*this, *SybaseIQDialect::Singleton(), attributes, records);
}
