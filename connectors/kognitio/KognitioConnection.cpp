/*
 * Supplies Kognitio's connection and ODBC protocol classes, mostly by handing fixed settings to
 * the shared connector bases. The connection side names the dialect, the feature switches and the
 * temp table rule. The protocol side finds an installed driver and writes the connect string:
 * Build adds a driver locator and passes on to KognitioDSBuilder, which fills the parts. The
 * constructor and NormalizeConnectionInfo both go through Build, so a change to the string reaches
 * both.
 */
#include "connectors/kognitio/KognitioConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/kognitio/KognitioDialect.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"

namespace {

// "The extras set %1; ..." logged when the extras carry the driver's SSL switch.
constexpr uint32_t kSSLInExtrasText = 576433585;

// Compares parsed keys and not the raw text, so a value that happens to contain the key's name
// does not count. Case is ignored, and empty extras with no pairs give false.
bool ExtrasSetKey(const TString &extras, const TString &key)
{
    for (const ConnectStringPair &pair : ODBCConnectString::ParseExtras(extras)) {
        if (pair.key.EqualsNoCase(key))
            return true;
    }
    return false;
}

} // namespace

KognitioConnection::KognitioConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, KognitioDialect::Singleton(), KognitioConstants::valueClassAttr,
          {{9, true}, {11, true}, {26, false}, {27, false}, {14, true}, {60, true}, {28, true}, {34, true}, {45, true},
              {52, true}, {54, false}, {53, true}, {63, true}, {64, true}, {66, true}, {67, false}, {73, true},
              {77, false}, {78, false}, {79, true}})
{
    UseInsertVariant(InsertVariant::ThroughProtocolInserter);
}

RefCntPtr<DataConnection> KognitioConnection::CloneImpl() const
{
    return new KognitioConnection(*this);
}

// The version is ignored: every server version gets the same dialect object.
const BaseDialect *KognitioConnection::GetDialectForVersion(const VersionNumber &)
{
    return KognitioDialect::Singleton();
}

AttributeMap KognitioConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes);
}

void KognitioConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    // Assigns the set, so names the caller had in it are dropped.
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

VersionNumber KognitioConnection::GetServerVersion() const
{
    return VersionNumber(GetServerVersionString(), u'.', u' ', 1);
}

QualifiedName KognitioConnection::GenerateTempTableName(
    const TString &prefix, bool registerTable, const char16_t *schema) const
{
    // One leading # is taken off before the base builds the name: "#tmp" goes in as "tmp", and
    // "##tmp" as "#tmp". The base is told not to register, so that registration happens once,
    // below, and only when the caller asked for it.
    QualifiedName name =
        ConnectorConnection::GenerateTempTableName(prefix.startsWith(u"#") ? prefix.mid(1) : prefix, false, schema);
    if (registerTable)
        RegisterTempTable(name);
    return name;
}

KognitioODBCProtocol::KognitioODBCProtocol(const AttributeMap &attributes) : ConnectorProtocol(attributes, &Build)
{
    UseGuardedDestructor(u"KognitioODBCProtocol::~KognitioODBCProtocol");
    UseMetadataRewriting({TString(), u"KognitioODBCProtocol::ReadMetadataImpl"});
    LogConnection();
}

const DriverTable &KognitioODBCProtocol::SupportedDrivers()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Driver matching and driver enumeration both read this table, so an entry added here
    // is seen by both.
    static const DriverTable table{{VersionNumber(8, 1, 1), TString(KognitioConstants::valueDriver), 2}};
    return table;
}

TString KognitioODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    return DriverMatchers::MatchFromTable(installed, requested, SupportedDrivers(),
        TString(u"KognitioODBCProtocol::MatchDriver"),
        TString(u"%1: Unable to locate any of the expected Kognitio drivers."));
}

void KognitioODBCProtocol::KognitioDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator)
{
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase,
            DataConnectionAttrs::attrExpectedDriverVersion, DataConnectionAttrs::attrSSLMode,
            DataConnectionAttrs::attrUsername, DataConnectionAttrs::attrPassword});
    // The expected version attribute steers which driver the locator picks. The name is put in
    // braces because ODBC driver names may hold spaces and other characters that matter in a
    // connect string.
    builder.SetDriver(
        BraceDriverName(locator.LocateDriver(builder.Attribute(DataConnectionAttrs::attrExpectedDriverVersion))));
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_DATABASE, DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_SERVER, DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PORT, DataConnectionAttrs::attrPort);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
    const TString sslKey(KognitioConstants::attrSSLEnabled);
    // A switch the user typed into the extras wins: the key is then not set here, which avoids
    // giving it twice with different values. The message records that the SSL mode was passed
    // over.
    if (ExtrasSetKey(builder.Attribute(ODBCConstants::attrODBCConnectStringExtras), sslKey)) {
        LogMessage(TLog::Information, LookupTFmtStr(kSSLInExtrasText).arg(sslKey));
    } else {
        // Asking for verification must never end in a plain link: it gets the switch on too.
        const TString &mode = builder.Attribute(DataConnectionAttrs::attrSSLMode);
        // The require and verify modes both give the Y value, and any other mode gives N. The
        // switch is written in either case, so the driver's own default does not decide.
        const bool ssl = mode == DataConnectionAttrs::valueSSLRequire || mode == DataConnectionAttrs::valueSSLVerify;
        builder.Set(sslKey, ssl ? KognitioConstants::valueSSLY : KognitioConstants::valueSSLN);
    }
    // Comes last, since it turns what was set above into the parts.
    builder.Build(parts);
}

// Gives the builder the two-argument shape that the base constructor and NormalizeConnectionInfo
// take, by supplying the locator itself.
void KognitioODBCProtocol::Build(AttributeMap &attributes, std::vector<TString> &parts)
{
    BuildWithStackLocator<DriverLocator, &KognitioDSBuilder>(attributes, parts);
}

void KognitioODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&Build>(attributes);
}

DriverBitness KognitioODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return ProviderCallbacks::DetectDriverBitness<KognitioODBCProtocol>(attributes);
}

// The attributes go unused, so the answer is the same for every connection.
std::set<DataConnectionDiagnostics::DriverDetails> KognitioODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    return ProviderCallbacks::EnumerateSupportedDrivers(SupportedDrivers());
}
