/*
 * Builds ODBC connection strings for Hive and Impala drivers and sets up the session on the link
 * they open. Both builder entry points end in one shared routine, which takes key names from a
 * HiveServerDriverResolver, appends its parts in order and rewrites the caller's attributes along
 * the way. InitSession then sets capabilities by server version before the base's session steps
 * run. Schema and table listings come from SHOW statements; a count stores its result in a member
 * cache that the next enumeration takes and empties, so the two calls belong together.
 */
#include "connectors/hive/HiveProtocol.h"

#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveServerDriverResolver.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ImpersonationContext.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolCapabilityRestorer.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corsys/TPath.h"

#include <map>
#include <memory>

namespace {

namespace Attrs = DataConnectionAttrs;
using Key = HiveServerDriverResolver::Key;
using Settings = std::map<TString, TString>;

constexpr int kInitialSQLSplitStatements = 57;
// SetAllowableCustomizations admits these by number and ListAllowableCustomizations reports them
// by name; both walk this one array, so a capability added here reaches both.
constexpr int kCustomizableProtocolCapabilities[] = {57, 62, 75, 76, 304};

// The two builders share their frame; the Thrift one states the transport and SSL apart.
enum class BuilderForm { HiveServer2, Thrift };

// An empty value counts as unset. operator[] creates a missing entry, and the default is written
// into the caller's map, so later lookups of the same attribute see it.
void SetDefault(AttributeMap &attributes, const char16_t *key, const char16_t *value)
{
    TString &current = attributes[key];
    if (current.empty())
        current = value;
}

// Step 10 of both builders: DelegationUID for a database-side sign-in on behalf of the viewer.
void AppendDelegation(AttributeMap &attributes, std::vector<TString> &parts, std::vector<const char16_t *> &known)
{
    if (!AppConfig::GetInstance().IsServer())
        return;
    known.push_back(Attrs::attrWorkgroupAuthMode);
    if (!DataConnectionAuthentication::MustImpersonate(attributes))
        return;
    known.push_back(Attrs::attrImpersonateUser);
    DataConnectionAuthentication::SetImpersonateCurrentUser(attributes, false);
    const TString mode = LookupString(attributes, Attrs::attrWorkgroupAuthMode);
    // Kerberos impersonation with a Kerberos sign-in is left out here because Connect handles that
    // pair by opening the link inside an ImpersonationContext. With the same mode and another
    // sign-in, delegate is true and the driver gets the user as DelegationUID; the database
    // impersonation mode delegates whatever the sign-in.
    const bool kerberosAuth = LookupString(attributes, Attrs::attrAuthType) == HiveConstants::valueAuthKerberos;
    const bool delegate = (mode == DataConnectionAuthentication::valueAuthModeKerberosImpersonate && !kerberosAuth) ||
        mode == DataConnectionAuthentication::valueAuthModeDBImpersonate;
    if (!delegate)
        return;
    // This is a reference into the map, so cutting the domain changes the attribute as well as the
    // part: CORP\ann becomes ann in both.
    TString &user = attributes[Attrs::attrImpersonateUser];
    if (user.contains(u'\\'))
        user = user.section(u'\\', 1);
    HiveProtocol::AppendPair(
        parts, TString(u"DelegationUID"), corvane::appoptions::HiveDelegationUidLowercase() ? user.toLower() : user);
}

// Parts come out in a fixed order: driver, server type and sign-in, delegation, host and port,
// extras, SSL. Several steps read what an earlier one wrote, either a default put into attributes
// or a value held in settings, so moving a block can change the string.
void BuildHiveConnectString(BuilderForm form, AttributeMap &attributes, std::vector<TString> &parts,
    const HiveServerDriverResolver &resolver, TPath *certificate)
{
    const bool thrift = form == BuilderForm::Thrift;
    const char16_t *label = thrift ? u"HiveProtocol::HiveThriftDSBuilder" : u"HiveProtocol::HiveServer2DSBuilder";
    const auto key = [&resolver](Key index) { return resolver.GetDriverKey(index); };

    // Names gathered here and in the branches below go to RestrictConnectionInfo at the end; an
    // attribute that a new branch uses should be added to this list too.
    std::vector<const char16_t *> known{Attrs::attrClass, Attrs::attrServer, Attrs::attrPort, Attrs::attrDatabase,
        Attrs::attrInitialSQL, Attrs::attrProtocolCustomizations, ODBCConstants::attrODBCConnectStringExtras,
        Attrs::attrAuthentication, Attrs::attrSSLCert, Attrs::attrSSLMode};

    const DataConnectionDiagnostics::DriverDetails details = resolver.GetDriverDetails();
    Settings settings{{ODBCConnectStringConstants::KEY_DRIVER, details.driverName}};
    // The Thrift form writes the vendor keys whatever the driver's version. The HiveServer2 form
    // needs a driver that meets the resolver's minimum; otherwise no defaults are set, and the
    // server type, sign-in and native query parts are left out.
    const bool vendorKeys = thrift || details.meetsMinimum;
    if (vendorKeys) {
        SetDefault(attributes, Attrs::attrAuthType, HiveConstants::valueAuthNone);
        if (thrift)
            SetDefault(attributes, Attrs::attrTransportType, HiveConstants::valueTransportBinary);
        SetDefault(attributes, Attrs::attrNativeQuery, HiveConstants::valueEnabled);
        if (!thrift)
            SetDefault(attributes, Attrs::attrUseSASL, HiveConstants::valueEnabled);
        std::vector<const char16_t *> copied{Attrs::attrConnectionType, Attrs::attrAuthType, Attrs::attrUsername,
            Attrs::attrPassword, Attrs::attrKerberosRealm, Attrs::attrKerberosHost, Attrs::attrKerberosService,
            Attrs::attrNativeQuery, Attrs::attrHTTPPath};
        // settings takes these values before the extras are processed, and the credential parts
        // read them back from it afterwards, so a change made there reaches the string. The
        // sign-in type, connection type and transport are read from attributes instead.
        copied.push_back(thrift ? Attrs::attrTransportType : Attrs::attrUseSASL);
        for (const char16_t *name : copied)
            settings[name] = LookupString(attributes, name);
        known.push_back(Attrs::attrConnectionType);
        known.push_back(Attrs::attrAuthType);
        if (thrift)
            known.push_back(Attrs::attrTransportType);
    }

    TPath certificatePath;
    // With a null certificate no file is made and the path stays empty, which later leaves out the
    // trusted certificate and verification parts.
    if (certificate) {
        *certificate = SQLODBCProtocol::CreateSSLCertFile(attributes);
        certificatePath = *certificate;
    }

    TString extras = LookupString(attributes, ODBCConstants::attrODBCConnectStringExtras);
    if (!extras.empty())
        extras = ODBCProtocol::ProcessConnectionExtras(attributes, settings, known, extras);
    known.push_back(Attrs::attrPassword);

    const TString driver = settings[ODBCConnectStringConstants::KEY_DRIVER];
    HiveProtocol::AppendPair(parts, ODBCConnectStringConstants::KEY_DRIVER, TFormatString(u"{%1}").arg(driver));
    const bool overridden = driver != details.driverName;
    if (overridden)
        LogMessage(TLog::Information,
            TString(label) + u" Detected driver override in connect string customization. Detected driver: " +
                details.driverName + u". Driver override: " + driver);

    // The key names belong to the detected driver, so when the extras name another one the type,
    // sign-in and native query parts are left out. Host, port, delegation, extras and SSL parts do
    // not depend on this test.
    if (vendorKeys && !overridden) {
        const TString authType = LookupString(attributes, Attrs::attrAuthType);
        const auto credential = [&](const char16_t *attribute, Key index) {
            known.push_back(attribute);
            HiveProtocol::AppendPair(parts, key(index), settings[attribute]);
        };
        // Without a type the HiveServer2 form falls back to plain HiveServer. serverTwo is then
        // false, so the server type is the only part this block adds.
        if (!thrift)
            SetDefault(attributes, Attrs::attrConnectionType, HiveConstants::valueTypeHiveServer);
        const TString connectionType = LookupString(attributes, Attrs::attrConnectionType);
        HiveProtocol::AppendPair(parts, key(Key::kServerType), connectionType);
        const bool serverTwo =
            connectionType == HiveConstants::valueTypeHiveServer2 || connectionType == HiveConstants::valueImpala;
        if (thrift || serverTwo) {
            HiveProtocol::AppendPair(parts, key(Key::kAuthMech), authType);
            const bool httpAuth = authType == HiveConstants::valueAuthHDIEmulator ||
                authType == HiveConstants::valueAuthHDIService || authType == HiveConstants::valueAuthHTTP ||
                authType == HiveConstants::valueAuthHTTPS;
            // The sign-in type decides which credentials follow the mechanism: a user name alone,
            // user and password, the three Kerberos values, or user, password and HTTP path. The
            // SSL and HTTP types are matched only in the HiveServer2 form; in the Thrift form the
            // HTTP path depends on the transport instead.
            if (authType == HiveConstants::valueAuthUserName) {
                credential(Attrs::attrUsername, Key::kUserName);
            } else if (authType == HiveConstants::valueAuthUsernameAndPassword ||
                (!thrift && authType == HiveConstants::valueAuthSSL)) {
                credential(Attrs::attrUsername, Key::kUserName);
                credential(Attrs::attrPassword, Key::kPassword);
            } else if (authType == HiveConstants::valueAuthKerberos) {
                credential(Attrs::attrKerberosRealm, Key::kKrbRealm);
                credential(Attrs::attrKerberosHost, Key::kKrbHostFQDN);
                credential(Attrs::attrKerberosService, Key::kKrbServiceName);
            } else if (!thrift && httpAuth) {
                credential(Attrs::attrUsername, Key::kUserName);
                credential(Attrs::attrPassword, Key::kPassword);
                credential(Attrs::attrHTTPPath, Key::kHTTPPath);
            }
            const TString transport = LookupString(attributes, Attrs::attrTransportType);
            if (thrift && transport == HiveConstants::valueTransportHTTP)
                credential(Attrs::attrHTTPPath, Key::kHTTPPath);
            HiveProtocol::AppendPair(parts, key(Key::kNativeQuery), settings[Attrs::attrNativeQuery]);
            HiveProtocol::AppendPair(parts, key(Key::kFastSQLPrepare), HiveConstants::valueEnabled);
            // Each server is told about the transport in its own way. Thrift to HiveServer2 passes
            // the transport value itself; Thrift to Impala turns it into a switch, so SASL gives
            // enabled and binary gives disabled. The HiveServer2 form sends UseSASL only for user
            // name and password, and only when the resolver reports the newer settings.
            if (thrift && connectionType == HiveConstants::valueTypeHiveServer2) {
                HiveProtocol::AppendPair(parts, key(Key::kThriftTransport), transport);
            } else if (thrift && connectionType == HiveConstants::valueImpala) {
                HiveProtocol::AppendPair(parts, key(Key::kUseSASL),
                    transport == HiveConstants::valueTransportSASL ? HiveConstants::valueEnabled
                                                                   : HiveConstants::valueDisabled);
            } else if (!thrift && authType == HiveConstants::valueAuthUsernameAndPassword &&
                resolver.UsesNewAuthSettings()) {
                HiveProtocol::AppendPair(parts, key(Key::kUseSASL), settings[Attrs::attrUseSASL]);
            }
        }
    }

    AppendDelegation(attributes, parts, known);

    HiveProtocol::AppendPair(parts, key(Key::kHost), LookupString(attributes, Attrs::attrServer));
    HiveProtocol::AppendPair(parts, ODBCConnectStringConstants::KEY_PORT, LookupString(attributes, Attrs::attrPort));
    if (!extras.empty())
        parts.push_back(extras);

    const TString authType = LookupString(attributes, Attrs::attrAuthType);
    // The count covers a missing sign-in type, which would otherwise pass as a type other than
    // none. That can happen in the HiveServer2 form with a driver below the minimum, where no
    // default was set; the attribute then becomes valueNoAttr.
    attributes[Attrs::attrAuthentication] =
        attributes.count(Attrs::attrAuthType) && authType != HiveConstants::valueAuthNone ? Attrs::valueYesAttr
                                                                                          : Attrs::valueNoAttr;

    const TString sslMode = LookupString(attributes, Attrs::attrSSLMode);
    const bool verify = sslMode == Attrs::valueSSLVerify;
    // Only the Thrift form states SSL as a key of its own. An empty mode writes nothing here,
    // verify writes the SSL key alone, and another mode writes both keys.
    if (thrift && !sslMode.empty()) {
        HiveProtocol::AppendPair(parts, key(Key::kSSL), HiveConstants::valueEnabled);
        // A verified link must not take any self-signed certificate.
        if (!verify)
            HiveProtocol::AppendPair(parts, key(Key::kAllowSelfSignedServerCert), HiveConstants::valueEnabled);
    }
    if (!sslMode.empty() && !certificatePath.empty()) {
        HiveProtocol::AppendPair(parts, key(Key::kTrustedCerts), certificatePath.NativeString());
        if (verify)
            HiveProtocol::AppendPair(parts, key(Key::kSSLVerify), TString(u"1"));
    }
    if (!thrift && authType == HiveConstants::valueAuthSSL)
        HiveProtocol::AppendPair(parts, key(Key::kAllowSelfSignedServerCert), HiveConstants::valueEnabled);

    // Must stay last: known is complete only after the branches above have added what they used.
    ODBCProtocol::RestrictConnectionInfo(attributes, known);
}

bool IsTextValue(const RefCntPtr<Tuple> &tuple)
{
    return tuple && tuple->GetValueCount() > 0 && tuple->GetDataValue(0).GetStringIfText();
}

// A SHOW pattern: the wildcard for '%', no apostrophe (so the LIKE text stays one literal).
TString ShowPattern(TString pattern, const TString &wildcard)
{
    pattern.replace(u"%", wildcard);
    pattern.replace(u"'", u"");
    // With the wildcard *, sales% becomes LIKE 'sales*' and o'b% becomes LIKE 'ob*'. The test
    // comes after the replacements, so a pattern of apostrophes alone yields no LIKE clause and
    // the SHOW statement is not narrowed.
    return pattern.empty() ? TString() : TString(u" LIKE '") + pattern + u"'";
}

VersionNumber ParsedVersion(const TString &text)
{
    return VersionNumber(text, u'.', u'-', 0);
}

} // namespace

HiveProtocol::HiveProtocol()
{
    UseMetadataRewriting({TString(), nullptr});
}

HiveProtocol::~HiveProtocol() = default;

void HiveProtocol::ConnectHive(
    const AttributeMap &attributes, const Builder &builder, std::initializer_list<CapabilitySetting> capabilities)
{
    // Emptied before the new link is tried, so that a count made earlier cannot supply names to an
    // enumeration on this connection.
    m_schemaCache.clear();
    m_tableCache.clear();
    ConnectSelfBuilt(attributes, builder, capabilities);
    LogConnection();
}

void HiveProtocol::Connect(const TString &connectString, const AttributeMap &attributes)
{
    AttributeMap copy = GetConnectionInfo();
    const TString extras = LookupString(copy, ODBCConstants::attrODBCConnectStringExtras);
    // The text is looked for anywhere and in either case, so even delegationuid=ann is refused.
    // The user to act for is set by AppendDelegation, and a second value typed into the extras
    // could name someone else.
    if (extras.contains(u"DelegationUID", TString::CaseInsensitive))
        throw DataSourceException(LookupTFmtStr(976420489).arg(ODBCConstants::attrODBCConnectStringExtras),
            DataSourceExceptionTypes::kUnsupportedOperation);
    Protocol::NormalizeConnectionAttributes(copy);

    // The context must outlive the connect call below; it is destroyed at the end of this method,
    // also when the connect throws. This is the pair of mode and sign-in that AppendDelegation
    // leaves out, so a viewer is passed on in one way or the other, not in both.
    std::unique_ptr<ImpersonationContext> impersonation;
    if (LookupString(copy, Attrs::attrWorkgroupAuthMode) ==
            DataConnectionAuthentication::valueAuthModeKerberosImpersonate &&
        LookupString(copy, Attrs::attrAuthType) == HiveConstants::valueAuthKerberos &&
        AppConfig::GetInstance().IsServer())
        impersonation = std::make_unique<ImpersonationContext>(LookupString(copy, Attrs::attrImpersonateUser));
    ODBCProtocol::Connect(connectString, attributes);
}

void HiveProtocol::HiveServer2DSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const HiveServerDriverResolver *resolver, TPath *certificate)
{
    if (FeatureFlags::Get().IsOn(FeatureIds::kHiveTransportAndSSL)) {
        HiveThriftDSBuilder(attributes, parts, resolver, certificate);
        return;
    }
    COR_CHECK(resolver);
    BuildHiveConnectString(BuilderForm::HiveServer2, attributes, parts, *resolver, certificate);
}

void HiveProtocol::HiveThriftDSBuilder(
    AttributeMap &attributes, std::vector<TString> &parts, const HiveServerDriverResolver *resolver, TPath *certificate)
{
    COR_CHECK(resolver);
    BuildHiveConnectString(BuilderForm::Thrift, attributes, parts, *resolver, certificate);
}

std::set<TString> HiveProtocol::ListAllowableCustomizations()
{
    std::set<TString> names = SQLODBCProtocol::ListAllowableCustomizations();
    const DataSourceCapabilityNames *capabilityNames = DataSourceCapabilityNames::Singleton();
    for (int capability : kCustomizableProtocolCapabilities) {
        if (capabilityNames->HasName(capability))
            names.insert(capabilityNames->GetName(capability));
    }
    return names;
}

void HiveProtocol::SetHiveServerSideProperty(ProtocolBase &protocol, const TString &name, bool value)
{
    protocol.DoExecuteQuery(TString(u"HiveProtocol::SetHiveServerSideProperty"),
        TString(u"SET ") + name + u"=" + (value ? u"true" : u"false"), QC_PROBE, false);
}

void HiveProtocol::AppendPair(std::vector<TString> &parts, const TString &key, const TString &value)
{
    parts.push_back(FormatKeyValuePair(key, value, ODBCConnectStringConstants::SPECIAL_CHARS, false));
}

bool HiveProtocol::IsImpala() const
{
    return GetConnectionAttribute(Attrs::attrConnectionType) == HiveConstants::valueImpala;
}

std::vector<TString> HiveProtocol::ReadTextColumn(const TString &statement, QueryCategory category)
{
    std::vector<TString> values;
    // An exception here discards what was read so far; a caller that wants the partial list uses
    // the overload that fills its own vector.
    ReadTextColumn(statement, category, values);
    return values;
}

void HiveProtocol::ReadTextColumn(const TString &statement, QueryCategory category, std::vector<TString> &values,
    const std::function<bool(const TString &)> &accept)
{
    const RefCntPtr<TupleSource> rows = RunQuery(RawQuery(statement, category, false, false, false, true), {});
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> tuple = rows->NextTuple();
        // Null tuples and values that are not text are passed over without ending the read, so the
        // result can be shorter than the row count. Duplicates are kept.
        if (!IsTextValue(tuple))
            continue;
        TString value = tuple->GetDataValue(0).GetString();
        if (!accept || accept(value))
            values.push_back(std::move(value));
    }
}

void HiveProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    // The cached list is handed out whatever pattern the attributes hold, and it replaces names,
    // while the query path below appends to it. Count and enumeration should therefore be called
    // with the same attributes.
    if (!m_schemaCache.empty()) {
        names = std::move(m_schemaCache);
        m_schemaCache.clear();
        return;
    }
    const TString like = ShowPattern(LookupString(attributes, Attrs::attrSchema), GetWildcardPattern());
    try {
        // The whole list is read before the loop adds its first name, so when the statement fails
        // names gains the default schema and no partial list.
        for (const TString &name : ReadTextColumn(TString(u"SHOW SCHEMAS") + like, QC_METADATA))
            names.push_back(name);
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning,
            TFormatString(u"HiveProtocol::EnumerateSchemas: Warning: Unable to enumerate "
                          u"schemas. Assuming %1 exists.")
                .arg(HiveConstants::valueDefaultSchema));
        names.push_back(HiveConstants::valueDefaultSchema);
    }
}

std::int64_t HiveProtocol::CountSchemas(const AttributeMap &attributes)
{
    // Without this, an earlier count's leftovers would answer instead of the server. Afterwards a
    // count of 3 lets the next enumeration return those 3 names without a query, and the one after
    // that asks again. A count of 0 caches nothing, so the next enumeration queries at once.
    m_schemaCache.clear();
    std::vector<TString> names;
    EnumerateSchemas(attributes, names);
    m_schemaCache = std::move(names);
    return static_cast<std::int64_t>(m_schemaCache.size());
}

RefCntPtr<TupleSource> HiveProtocol::EnumerateTables(const AttributeMap &attributes)
{
    if (!m_tableCache.empty()) {
        const std::vector<QualifiedName> tables = std::move(m_tableCache);
        m_tableCache.clear();
        return MakeEnumerateTablesTupleSource(tables);
    }
    const TString schema = LookupString(attributes, Attrs::attrSchema);
    TString in;
    // A schema sales and a table pattern ord% with the wildcard * give SHOW TABLES IN, the quoted
    // sales, then LIKE 'ord*'. Hive's own dialect does the quoting when the protocol has none.
    if (!schema.empty()) {
        const BaseDialect *dialect = GetBaseDialect() ? GetBaseDialect() : HiveDialect::Singleton();
        in = TString(u" IN ") + dialect->QuoteIdentifier(schema);
    }
    const TString like = ShowPattern(LookupString(attributes, Attrs::attrTablename), GetWildcardPattern());
    try {
        std::vector<QualifiedName> tables;
        for (const TString &name : ReadTextColumn(TString(u"SHOW TABLES") + in + like, QC_METADATA)) {
            QualifiedName table;
            if (!schema.empty())
                table.PushRoot(schema);
            table.PushValue(name);
            tables.push_back(table);
        }
        return MakeEnumerateTablesTupleSource(tables);
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning,
            TString(u"HiveProtocol::EnumerateTables: Warning: Unable to enumerate tables. Falling back to ODBC "
                    u"enumeration"));
        return ConnectorProtocol::EnumerateTables(attributes);
    }
}

std::int64_t HiveProtocol::CountTables(const AttributeMap &attributes)
{
    m_tableCache.clear();
    // The cache was just emptied, so this asks the server. Counting the rows of a finished
    // enumeration means the ODBC fallback is counted too.
    const RefCntPtr<TupleSource> rows = EnumerateTables(attributes);
    std::vector<QualifiedName> tables;
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> tuple = rows->NextTuple();
        if (!tuple)
            continue;
        // Rows are catalog, schema, table and type; the name is what of the first three is set.
        QualifiedName table;
        // The limit of 3 leaves out the type column. An empty catalog followed by sales, orders
        // and TABLE becomes sales.orders.
        for (size_t column = 0; column < 3 && column < tuple->GetValueCount(); ++column) {
            const DataValue &value = tuple->GetDataValue(column);
            if (value.GetStringIfText() && !value.GetString().empty())
                table.PushValue(value.GetString());
        }
        tables.push_back(table);
    }
    m_tableCache = std::move(tables);
    return static_cast<std::int64_t>(m_tableCache.size());
}

bool HiveProtocol::CanCancelQueries()
{
    // For Impala the driver's version decides, for the others the server's.
    if (IsImpala())
        return ParsedVersion(GetDriverVersionString()) >= HiveConstants::sDriver2_5_30_Impala;
    return GetServerVersionNumber() >= HiveConstants::sVersion00_13_00;
}

void HiveProtocol::SetAllowableCustomizations()
{
    ConnectorProtocol::SetAllowableCustomizations();
    for (int capability : kCustomizableProtocolCapabilities)
        m_allowableCustomizations.insert(capability);
}

void HiveProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    SQLODBCProtocol::ReadMetadataImpl(attributes, records);
    if (records.empty()) {
        // Named objects live until the block ends and so span the second read; unnamed temporaries
        // would be destroyed at once. The values are the reverse of those InitVersionCapabilities
        // sets.
        const ProtocolCapabilityRestorer first(*this, 244, false);
        const ProtocolCapabilityRestorer second(*this, 243, false);
        const ProtocolCapabilityRestorer third(*this, 245, true);
        SQLODBCProtocol::ReadMetadataImpl(attributes, records);
    }
    const TString table = LookupString(attributes, Attrs::attrTablename).toLower();
    if (table.contains(HiveConstants::sTestV1TablePrefix))
        RewriteMetadataOf(table, records);
}

void HiveProtocol::EstablishInitialSQL()
{
    if (!HasCapability(kInitialSQLSplitStatements))
        ThrowLogicException(
            TString(u"HiveProtocol"), 225, TString(u"HasCapability(CAP_QUERY_INITIAL_SQL_SPLIT_STATEMENTS)"));
    EstablishInitialSQLImpl(TString(u"HiveProtocol::EstablishInitialSQL"));
}

void HiveProtocol::InitSession()
{
    // Runs first because it can correct the server version string, which the configuration dump
    // reads, and because it sets capabilities before the base's steps.
    InitVersionCapabilities();
    ConnectorProtocol::InitSession();
    if (!IsImpala())
        LogRemoteConfiguration();
}

void HiveProtocol::InitVersionCapabilities()
{
    SetCapability(244, true);
    SetCapability(243, true);
    SetCapability(245, false);
    if (IsImpala()) {
        SetCapability(258, true);
        return;
    }
    VersionNumber version = ParsedVersion(GetServerVersionString());
    // Turned off so that result columns keep their plain names; Hive otherwise prefixes them with
    // the table name.
    if (version >= HiveConstants::sVersion00_13_00)
        SetHiveServerSideProperty(*this, TString(u"hive.resultset.use.unique.column.names"), false);
    // Turned off so that a number in GROUP BY or ORDER BY is taken as a constant and not as a
    // column position.
    if (version >= HiveConstants::sVersion00_11_00)
        SetHiveServerSideProperty(*this, TString(u"hive.groupby.orderby.position.alias"), false);
    // Server 0.12.0 gets only the second property, 0.13.0 gets both, and either returns here. A
    // server reporting 0.7.0 or less goes on to the probe.
    if (version > HiveConstants::sVersion00_07_00)
        return;

    LogMessage(TLog::Information,
        TString(u"HiveProtocol::InitVersionCapabilities: Determining if the Hive server "
                u"version is actually v0.7 or is misreported."));
    // The flag records how far the probe came; the rows themselves are not used. If the first
    // statement fails the version is taken as 0.5.0, if only the second fails as 0.6.0, and if
    // both work the reported version stands.
    bool listedDatabases = false;
    try {
        ReadTextColumn(TString(u"show databases like 'default'"), QC_DATA);
        listedDatabases = true;
        ReadTextColumn(TString(u"show tables in `default`"), QC_DATA);
    } catch (const DataSourceException &) {
        version = listedDatabases ? HiveConstants::sVersion00_06_00 : HiveConstants::sVersion00_05_00;
        SetServerVersionString(version.GetNumbersAsString(u'.'));
    }
    LogMessage(TLog::Information,
        TString(u"HiveProtocol::InitVersionCapabilities: It appears that Hive is version '") +
            GetServerVersionString() + u"'");
    if (version < HiveConstants::sVersion00_07_00) {
        SetCapability(62, true);
        // The database context is set for 0.6.0 alone: 0.5.0 is the case in which listing
        // databases failed.
        if (version == HiveConstants::sVersion00_06_00)
            InitDatabaseScope();
    }
    SetCapability(207, true);
}

void HiveProtocol::InitDatabaseScope()
{
    const TString database = GetConnectionAttribute(Attrs::attrDatabase).trimmed();
    if (database.empty())
        return;
    LogMessage(TLog::Information, TString(u"HiveProtocol::InitDatabaseScope: Establishing the database context."));
    const BaseDialect *dialect = GetBaseDialect() ? GetBaseDialect() : HiveDialect::Singleton();
    try {
        RunQuery(
            RawQuery(TString(u"USE ") + dialect->QuoteIdentifier(database), QC_PROBE, false, false, false, true), {});
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning,
            TString(u"HiveProtocol::InitDatabaseScope: Unable to set the database context for the current session."));
    }
}

bool HiveProtocol::MayLogConfigurationValue(const TString &key)
{
    // Matching is by substring and errs toward masking: fs.s3a.access.key is masked, and so is the
    // harmless hive.skewjoin.key.
    return !SecretRedaction::IsSecretKey(key) && !key.contains(u"key", TString::CaseInsensitive) &&
        !key.contains(u"credential", TString::CaseInsensitive);
}

void HiveProtocol::LogRemoteConfiguration()
{
    if (ParsedVersion(GetServerVersionString()) < HiveConstants::sVersion00_09_00)
        return;
    LogMessage(TLog::Information,
        TString(u"HiveProtocol::LogRemoteConfiguration: Dumping the Hadoop / Hive configuration variables to help "
                u"diagnose issues with performance or functionality."));
    LogMessage(
        TLog::Information, TString(u"HiveProtocol::LogRemoteConfiguration: Skipping path configs, system.* and env.*"));
    // A set sorts the lines and drops duplicates. No setting is logged until the read has
    // finished, so a failure midway leaves only the warning.
    std::set<TString> lines;
    try {
        MetadataRecord column(MetadataRecordClass::Column, TString(u"_col0"), 0, DT_STRING);
        column.SetRemoteAlias(TString(u"_col0"));
        column.SetOrdinal(0);
        const RefCntPtr<TupleSource> rows =
            RunQuery(RawQuery(TString(u"set -v"), QC_PROBE, false, false, false, true), {column});
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> tuple = rows->NextTuple();
            // A row without a value (NULL) ends the dump.
            if (!tuple || tuple->GetValueCount() == 0 || tuple->GetDataValue(0).IsSpecial())
                break;
            if (!tuple->GetDataValue(0).GetStringIfText())
                continue;
            const TString line = tuple->GetDataValue(0).GetString();
            // An index of 1 or more means that some name stands before .path=;
            // java.library.path=/usr/lib matches at 12 and is skipped.
            if (line.empty() || line.startsWith(u"env:") || line.startsWith(u"system:") || line.Find(u".path=") >= 1)
                continue;
            lines.insert(line);
        }
    } catch (const CorvaneException &) {
        LogMessage(TLog::Warning,
            TString(u"HiveProtocol::LogRemoteConfiguration: Unable to collect the Hadoop / "
                    u"Hive configuration variables."));
        return;
    }
    if (lines.empty()) {
        LogMessage(TLog::Information,
            TString(u"HiveProtocol::LogRemoteConfiguration: The Hive server did not "
                    u"properly return the set of configuration variables."));
        return;
    }
    // Hive settings hold metastore passwords and object-store keys: those show by name only.
    for (const TString &line : lines) {
        // The first = splits the line, so a value may hold more of them, and a line without one
        // counts as a name as a whole. For fs.s3a.access.key=abc the log shows the name, the = and
        // the mask.
        const int equals = line.Find(u'=');
        const TString key = equals < 0 ? line : line.left(static_cast<size_t>(equals));
        LogMessage(TLog::Information, MayLogConfigurationValue(key) ? line : key + u"=" + SecretRedaction::kMask);
    }
}
