/*
 * Connects to PostgreSQL through ODBC or JDBC and prepares the session for the rest of the
 * program. The connection class starts with a fixed set of capabilities and the base dialect, then
 * adjusts to the server once its version can be read. Each protocol class turns the same attribute
 * map into its own form, a list of connect string parts for ODBC and a URL for JDBC, and both
 * leave out the user name and password under integrated authentication. The builders also work on
 * the attribute map itself, and the NormalizeConnectionInfo methods run them for that effect
 * alone.
 */
#include "connectors/postgresql/PostgreSQLConnection.h"

#include "connectors/frame/JDBCChoice.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "connectors/postgresql/PostgreSQLShared.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/HexEncode.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/DataConnectionOption.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/cormixins/ODBCProtocol.h"

namespace {

// Named because two places must agree on it: the constructor lists it as off, and RunConnectSteps
// turns it on for servers from 9.0.
constexpr int kSelectIntoOnServer = 368;
// Rows of one fetch from the session's cursor: memory stays bounded by a batch.
constexpr std::size_t kCursorBatchRows = 2048;

const VersionNumber kVersion900(9, 0, 0);

} // namespace

// Writes a value in the quoting of a libpq connection string: single quotes around it, and a
// backslash before each quote or backslash inside. The path C:\my certs\ca.pem becomes 'C:\\my
// certs\\ca.pem'; without the quotes the blank would end the value. An empty value gives ''.
TString PostgreSQLODBCProtocol::LibpqQuoted(const TString &value)
{
    TString quoted(u"'");
    for (char16_t ch : value) {
        if (ch == u'\'' || ch == u'\\')
            quoted.push_back(u'\\');
        quoted.push_back(ch);
    }
    quoted.push_back(u'\'');
    return quoted;
}

namespace {

// The Fetch key of the string, as the extras may have replaced it.
std::size_t CursorBatchRows(const std::vector<TString> &parts)
{
    // The search does not stop at the first hit, so the last usable Fetch wins: 2048 followed by
    // 500 gives 500. A value that is zero or does not parse is passed over, and with none left the
    // default stands.
    std::size_t rows = kCursorBatchRows;
    for (const TString &part : parts) {
        for (const ConnectStringPair &pair : ODBCConnectString::Parse(part)) {
            bool valid = false;
            const unsigned long long value = pair.value.toULongLong(&valid);
            if (pair.key.EqualsNoCase(PostgreSQLConstants::sKeyFetch) && valid && value > 0)
                rows = static_cast<std::size_t>(value);
        }
    }
    return rows;
}

// Both connect builders ask this to decide whether the user name and password take part.
bool IsIntegrated(const AttributeMap &attributes)
{
    return LookupString(attributes, DataConnectionAttrs::attrAuthentication) ==
        PostgreSQLConstants::valueAuthIntegrated;
}

} // namespace

// The base dialect is the starting point because the server's version is not known yet;
// GetDialectForVersion makes the choice by version. Capability 374 takes the state of its feature
// flag at the moment of construction.
PostgreSQLConnection::PostgreSQLConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, PostgreSQLDialect::Singleton(), PostgreSQLConstants::valueClassAttr,
          {{11, true}, {26, true}, {27, true}, {14, false}, {28, true}, {33, false}, {34, true}, {45, false},
              {52, true}, {53, true}, {63, true}, {66, true}, {73, true}, {78, true}, {79, true}, {88, false},
              {90, false}, {92, false}, {76, true}, {67, true}, {5, true}, {367, true}, {kSelectIntoOnServer, false},
              {374, FeatureFlags::Get().IsOn(FeatureIds::kPostgreSQLCapability374)}, {377, false}})
{ }

RefCntPtr<DataConnection> PostgreSQLConnection::CloneImpl() const
{
    return new PostgreSQLConnection(*this);
}

// The tests run from the newest version down and the first match wins, so a server between two
// steps gets the dialect of the lower one: 8.4 uses that of 8.3. A new version's test has to stand
// above those of older versions, or it would not be reached.
const BaseDialect *PostgreSQLConnection::GetDialectForVersion(const VersionNumber &version)
{
    if (version >= PostgreSQLConstants::sVersion90)
        return PostgreSQL90Dialect::Singleton();
    if (version >= PostgreSQLConstants::sVersion83)
        return PostgreSQL83Dialect::Singleton();
    if (version >= PostgreSQLConstants::sVersion82)
        return PostgreSQL82Dialect::Singleton();
    if (version >= PostgreSQLConstants::sVersion73)
        return PostgreSQL73Dialect::Singleton();
    return PostgreSQLDialect::Singleton();
}

AttributeMap PostgreSQLConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(
        attributes, {DataConnectionAttrs::attrNativeODBCProtocol, DataConnectionAttrs::attrSSLMode});
}

bool PostgreSQLConnection::UseJDBC()
{
    return ShouldUseJDBC(TString(PostgreSQLConstants::valueClassAttr));
}

void PostgreSQLConnection::RunConnectSteps(const ProtocolRef &)
{
    // The capability is only ever raised here; for an older server the constructor's false stays
    // in force.
    if (GetServerVersion() >= kVersion900)
        SetCapability(kSelectIntoOnServer, true);
    PostgreSQLShared::ProbeTemporaryTables(*this);
}

DataValue PostgreSQLConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    return PostgreSQLShared::ReadServerVariable(*this, PostgreSQLShared::ShowStatement(name), name, type);
}

// The mapping from locale to collation is asked of the base dialect whatever the server's version,
// so an override in a later dialect would have no effect here.
void PostgreSQLConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    collation = PostgreSQLDialect::Singleton()->GetCollationForLocale(
        PostgreSQLShared::DetectServerLocale(*this, u"PostgreSQLConnection"));
}

// Everything the connection depends on is set up before ConnectSelfBuilt runs: the certificate
// file, then the stall watch. The watch's second query returns 1024 md5 texts of 32 characters
// each, 32768 in all, the number passed beside it; change the two together.
PostgreSQLODBCProtocol::PostgreSQLODBCProtocol(const AttributeMap &attributes)
{
    UseGuardedDestructor(u"PostgreSQLODBCProtocol::~PostgreSQLODBCProtocol");
    // The CA file lives as long as the protocol: the driver reads it at every reconnect.
    TPath caFile;
    // In the other SSL modes caFile stays empty, and the builder then writes no certificate
    // option.
    if (LookupString(attributes, DataConnectionAttrs::attrSSLMode) == DataConnectionAttrs::valueSSLVerify) {
        caFile = CreateSSLCertFile(attributes);
        KeepSSLCertFile(caFile);
    }
    // A session that waits to send (ClientWrite), or waits for the client having answered, is not
    // working on the statement.
    WatchForStalls({TString(u"SELECT pg_backend_pid()"),
        TString(u"SELECT string_agg(md5(CAST(g AS text)), '') FROM generate_series(1, 1024) g"), 32768,
        [](long long session) {
            // Gives 1 while the session is at work and 0 otherwise. A backend that is computing
            // has a NULL wait_event; IS DISTINCT FROM counts that as different from 'ClientWrite',
            // where <> would yield NULL and report a busy session as idle.
            return TString(u"SELECT CASE WHEN state = 'active' AND wait_event IS DISTINCT FROM 'ClientWrite' "
                           u"THEN 1 ELSE 0 END FROM pg_stat_activity WHERE pid = ") +
                TString::number(session);
        },
        [](long long session) { return TString(u"SELECT pg_terminate_backend(") + TString::number(session) + u")"; }});
    // The batch size is read from the parts, so the builder has to fill them first. caFile is
    // captured by value, which keeps the lambda independent of the constructor's local variable.
    ConnectSelfBuilt(attributes,
        [this, caFile](AttributeMap &working, std::vector<TString> &parts) {
            const DriverLocator locator;
            PostgreSQLDSBuilder(working, parts, locator, caFile);
            ReadQueriesThroughServerCursor(CursorBatchRows(parts));
        },
        {});
    LogConnection();
}

void PostgreSQLODBCProtocol::InitSession()
{
    // The base runs first, so the settings below stand over whatever it sets. With the session's
    // time zone at UTC, timestamps with a time zone come back in UTC rather than in the server's
    // local time.
    ConnectorProtocol::InitSession();
    ExecuteSQLImmediate(TString(u"SET TIMEZONE TO 'UTC'"));
    SetCapability(234, true);
    SetCapability(233, true);
    SetCapability(264, true);
    SetCapability(267, true);
    SetCapability(249, false);
}

RefCntPtr<IProtocol> PostgreSQLODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new PostgreSQLODBCProtocol(attributes);
}

TString PostgreSQLODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    // Without a requested name, the ANSI option picks the default; an option that is not set
    // counts as false and leads to the Unicode driver.
    if (requested.empty()) {
        const bool ansi = DataConnectionOption::Get(TString(PostgreSQLConstants::optionBoolAnsi)).value_or(false);
        requested = TString(ansi ? PostgreSQLConstants::sDriverNameAnsi : PostgreSQLConstants::sDriverNameUnicode);
    }
    for (const TString &name : installed) {
        // A match at position 0 means the name only has to begin with the request: "PostgreSQL
        // Unicode" also finds "PostgreSQL Unicode(x64)". The set is sorted, so the shorter of
        // these two wins if both are installed. No match returns an empty text.
        if (name.Find(requested) == 0) {
            LogMessage(TLog::Information, TString(u"Detected driver: ") + name);
            return name;
        }
    }
    return TString();
}

void PostgreSQLODBCProtocol::PostgreSQLDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const ::DriverLocator &locator, const TPath &caFile)
{
    const bool integrated = IsIntegrated(attributes);
    std::vector<const char16_t *> keys{DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase,
        DataConnectionAttrs::attrPort, DataConnectionAttrs::attrNativeODBCProtocol, DataConnectionAttrs::attrSSLMode,
        DataConnectionAttrs::attrSSLCert, ODBCConstants::attrStallTimeout};
    // The credentials are listed here and written further down under the same condition; keep the
    // two in step.
    if (!integrated) {
        keys.push_back(DataConnectionAttrs::attrUsername);
        keys.push_back(DataConnectionAttrs::attrPassword);
    }
    ODBCDSBuilder builder(attributes, keys);
    // The braces let a driver name hold characters that are special in a connect string, such as
    // parentheses.
    builder.SetDriver(BraceDriverName(locator.LocateDriver(TString())));
    builder.SetFromAttribute(PostgreSQLConstants::sKeyDatabase, DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(PostgreSQLConstants::sKeyServer, DataConnectionAttrs::attrServer);
    if (!integrated) {
        builder.SetFromAttribute(PostgreSQLConstants::sKeyUID, DataConnectionAttrs::attrUsername);
        builder.SetFromAttribute(PostgreSQLConstants::sKeyPassword, DataConnectionAttrs::attrPassword);
    }
    builder.SetFromAttribute(PostgreSQLConstants::sKeyPort, DataConnectionAttrs::attrPort);
    // With these two off, the driver reports booleans as bits rather than text and leaves line
    // feeds as stored instead of turning them into CR LF.
    builder.Set(PostgreSQLConstants::sKeyBoolsAsChar, PostgreSQLConstants::valueOff);
    builder.Set(PostgreSQLConstants::sKeyLFConversion, PostgreSQLConstants::valueOff);
    // The session reads through a cursor of its own (OdbcServerCursor), not the driver's; Fetch
    // is its batch.
    builder.Set(PostgreSQLConstants::sKeyUseDeclareFetch, PostgreSQLConstants::valueOff);
    builder.Set(PostgreSQLConstants::sKeyFetch, TString::number(static_cast<unsigned long long>(kCursorBatchRows)));
    const TString sslMode = builder.Attribute(DataConnectionAttrs::attrSSLMode);
    // Any other mode is left out of the string, so the driver's own default applies.
    if (sslMode == DataConnectionAttrs::valueSSLRequire || sslMode == DataConnectionAttrs::valueSSLVerify)
        builder.Set(DataConnectionAttrs::attrSSLMode, sslMode);
    // pqopt hands its text on to libpq, hence libpq's quoting of the path. A caller without a CA
    // file, such as NormalizeConnectionInfo, gets a string without this option.
    if (sslMode == DataConnectionAttrs::valueSSLVerify && !caFile.empty())
        builder.Set(TString(u"pqopt"), TString(u"sslrootcert=") + LibpqQuoted(caFile.String()));
    builder.Build(parts);
}

void PostgreSQLODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    // The parts are thrown away; the call is made for what the builder does to the attributes. It
    // still looks up the driver.
    PostgreSQLDSBuilder(attributes, parts, DriverLocator());
}

DriverBitness PostgreSQLODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return ODBCProtocol::MatchDriverForBitness<PostgreSQLODBCProtocol>(
        LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion))
        .second;
}

std::set<DataConnectionDiagnostics::DriverDetails> PostgreSQLODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    std::set<DataConnectionDiagnostics::DriverDetails> drivers;
    // Two versions with two driver names each give four entries; the attributes passed in play no
    // part.
    for (const VersionNumber &version : {VersionNumber(9, 0, 0), VersionNumber(9, 1, 0)}) {
        for (const char16_t *name : {PostgreSQLConstants::sDriverNameUnicode, PostgreSQLConstants::sDriverNameAnsi})
            drivers.insert({version, TString(name), 2});
    }
    return drivers;
}

PostgreSQLJDBCProtocol::PostgreSQLJDBCProtocol(const AttributeMap &attributes)
    : JDBCProtocol(attributes, &PostgreSQLJDBCURLBuilder)
{ }

RefCntPtr<IProtocol> PostgreSQLJDBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new PostgreSQLJDBCProtocol(attributes);
}

// User name, password, host, port and database are percent-encoded one by one before the
// separators are added, so a user name a&b goes in as a%26b and can't start a new property.
TString PostgreSQLJDBCProtocol::PostgreSQLJDBCURLBuilder(AttributeMap &attributes)
{
    std::vector<const char16_t *> keys{DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer,
        DataConnectionAttrs::attrPort, DataConnectionAttrs::attrDatabase,
        DataConnectionAttrs::attrProtocolCustomizations, DataConnectionAttrs::attrSSLMode};
    std::vector<TString> properties;
    if (!IsIntegrated(attributes)) {
        keys.push_back(DataConnectionAttrs::attrUsername);
        keys.push_back(DataConnectionAttrs::attrPassword);
        properties.push_back(TString(u"user=") + PercentEncode(attributes[DataConnectionAttrs::attrUsername]));
        properties.push_back(TString(u"password=") + PercentEncode(attributes[DataConnectionAttrs::attrPassword]));
    }
    if (LookupString(attributes, DataConnectionAttrs::attrSSLMode) == DataConnectionAttrs::valueYesAttr)
        properties.push_back(TString(u"ssl=true"));

    TString host = PercentEncode(attributes[DataConnectionAttrs::attrServer]);
    const TString port = LookupString(attributes, DataConnectionAttrs::attrPort);
    if (!port.empty())
        host += TString(u":") + PercentEncode(port);
    TString joined;
    // The first property gets no "&" before it. With integrated authentication and no SSL property
    // the list is empty, and the URL ends in the bare question mark.
    for (const TString &property : properties)
        joined += (joined.empty() ? TString() : TString(u"&")) + property;
    const TString url = TString(u"jdbc:postgresql://") + host + u"/" +
        PercentEncode(LookupString(attributes, DataConnectionAttrs::attrDatabase)) + u"?" + joined;
    // Stays behind the last read of the attributes, because it changes the map from which the URL
    // is built.
    ODBCProtocol::RestrictConnectionInfo(attributes, keys);
    return url;
}

void PostgreSQLJDBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The URL is dropped; only the change to the attributes matters here.
    PostgreSQLJDBCURLBuilder(attributes);
}
