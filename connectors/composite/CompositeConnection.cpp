/*
 * Links to a Composite server over ODBC and lists its catalogs, schemas and tables by querying the
 * server's system tables. For a link, ConnectingDSBuilder locates a driver, demands that one was
 * found and passes it to BuildComposite, which turns the attributes into connection string parts;
 * CompositeDSBuilder does the same without the demand. For a listing, CatalogueConditions makes
 * the filters, SystemTableStatement writes the query and RunSystemTableQuery collects the names. A
 * listing logs a DataSourceException from its query and keeps what it has read, but errors from
 * making the filters reach the caller.
 */
#include "connectors/composite/CompositeConnection.h"

#include "connectors/composite/CompositeDialect.h"
#include "connectors/frame/DriverMatchers.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corquery/MetadataRecord.h"

#include <QRegularExpression>
#include <QString>

namespace {

// value as a LIKE pattern in one SQL literal.
TString LikeCondition(const char16_t *column, const TString &value)
{
    // The check runs before any SQL is built: text passed on as a C string would end at the NUL,
    // inside the open literal.
    if (value.contains(u'\0'))
        throw DataSourceException(
            TString(u"A catalogue name holds a NUL character."), DataSourceExceptionTypes::kQueryCompile);
    // Only quotes are changed: it's becomes 'it''s'. The wildcards % and _ keep their LIKE
    // meaning, so A_B also matches AXB.
    TString quoted = value;
    quoted.replace(u"'", u"''");
    return TString(column) + u" LIKE '" + quoted + u"'";
}

void LogQueryFailure(const char16_t *function, const DataSourceException &failure)
{
    LogMessage(
        TLog::Warning, TString(function) + u"Warning. Query failed with exception " + failure.GetMessage() + u".");
}

} // namespace

CompositeConnection::CompositeConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, CompositeDialect::Singleton(), CompositeConstants::valueClassAttr,
          {{11, true}, {26, false}, {27, false}, {14, false}, {45, true}, {52, true}, {53, true}, {63, true},
              {64, true}, {66, true}, {67, false}, {73, true}, {77, false}, {78, true}, {79, false}, {58, true}})
{ }

RefCntPtr<DataConnection> CompositeConnection::CloneImpl() const
{
    return new CompositeConnection(*this);
}

const BaseDialect *CompositeConnection::GetDialectForVersion(const VersionNumber &)
{
    return CompositeDialect::Singleton();
}

// A std::set hands out its names in ascending order, so among several matches the lowest name
// wins, whichever of the two expressions it met. With no match the result is empty.
TString CompositeConnection::MatchDriver(std::set<TString> installed, TString)
{
    const QRegularExpression cis(QString::fromStdU16String(CompositeConstants::valueCISDriverRegex));
    const QRegularExpression composite(QString::fromStdU16String(CompositeConstants::valueCompositeDriverRegex));
    for (const TString &name : installed) {
        const QString text = QString::fromStdU16String(name);
        if (cis.match(text).hasMatch() || composite.match(text).hasMatch())
            return name;
    }
    LogMessage(
        TLog::Warning, TString(u"CompositeConnection::MatchDriver: Unable to locate any of the expected CIS drivers."));
    return TString();
}

std::pair<TString, DriverBitness> CompositeConnection::LocateDriver(const AttributeMap &attributes)
{
    return ODBCProtocol::MatchDriverForBitness<CompositeConnection>(
        LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion));
}

AttributeMap CompositeConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes);
}

void CompositeConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

void CompositeConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    collation = GetBinaryCollation();
}

// The base gets ConnectingDSBuilder, not CompositeDSBuilder, so that a link without a driver stops
// with an error that says so.
CompositeProtocol::CompositeProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &ConnectingDSBuilder)
{
    UseGuardedDestructor(u"CompositeProtocol::~CompositeProtocol");
    SetCapabilities({{162, true}, {150, true}});
    LogConnection();
}

void CompositeProtocol::CompositeDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    BuildComposite(attributes, parts, CompositeConnection::LocateDriver(attributes).first);
}

void CompositeProtocol::BuildComposite(AttributeMap &attributes, std::vector<TString> &parts, const TString &driver)
{
    // The reference points into the caller's map, and operator[] adds a missing entry, so the
    // default written here is seen by the caller and by the builder below.
    TString &authentication = attributes[DataConnectionAttrs::attrAuthentication];
    if (authentication.empty())
        authentication = CompositeConstants::valueClassAttr;
    const TString mode = authentication;
    std::vector<const char16_t *> keys{DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrService,
        DataConnectionAttrs::attrServer, DataConnectionAttrs::attrPort, DataConnectionAttrs::attrAuthentication};
    // Only this mode lists the user name and password among the builder's keys; LDAP and Kerberos
    // use the SSO entry below and set neither UID nor PWD.
    if (mode.EqualsNoCase(CompositeConstants::valueClassAttr)) {
        keys.push_back(DataConnectionAttrs::attrUsername);
        keys.push_back(DataConnectionAttrs::attrPassword);
    }
    ODBCDSBuilder builder(attributes, keys);
    builder.SetDriver(BraceDriverName(driver));
    builder.SetFromAttribute(TString(u"HOST"), DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PORT, DataConnectionAttrs::attrPort);
    builder.SetFromAttribute(TString(u"DATASOURCE"), DataConnectionAttrs::attrDatabase);
    // The comparison ignores case. LDAP yields SSO=NTLM and Kerberos yields SSO=Kerberos; any
    // other mode, including the default set above for an empty attribute, takes DOMAIN, UID and
    // PWD, with DOMAIN read from the service attribute.
    if (mode.EqualsNoCase(CompositeConstants::valueAuthLDAP)) {
        builder.Set(TString(u"SSO"), TString(u"NTLM"));
    } else if (mode.EqualsNoCase(CompositeConstants::valueAuthKerberos)) {
        builder.Set(TString(u"SSO"), TString(u"Kerberos"));
    } else {
        builder.SetFromAttribute(TString(u"DOMAIN"), DataConnectionAttrs::attrService);
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
        builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
    }
    builder.Build(parts);
}

void CompositeProtocol::ConnectingDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // Located once, so the driver that is checked is also the one written into the string. The
    // check precedes BuildComposite, so a missing driver leaves the attributes and parts as they
    // were.
    const TString driver = CompositeConnection::LocateDriver(attributes).first;
    DriverMatchers::RequireInstalledDriver(
        driver, TString(u"Composite"), LookupString(attributes, DataConnectionAttrs::attrClass));
    BuildComposite(attributes, parts, driver);
}

void CompositeProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&CompositeDSBuilder>(attributes);
}

DriverBitness CompositeProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return CompositeConnection::LocateDriver(attributes).second;
}

std::set<DataConnectionDiagnostics::DriverDetails> CompositeProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    std::set<DataConnectionDiagnostics::DriverDetails> drivers;
    for (const char16_t *name : {u"Composite 6.2", u"Cisco Information Server 7.0"})
        drivers.insert({VersionNumber(), TString(name), 2});
    return drivers;
}

// Column and table go in as they stand, so pass fixed names; outside values belong in conditions
// made by LikeCondition. DISTINCT and ORDER BY 1 give each name once, sorted. Conditions A and B
// come out as WHERE A AND B before the ORDER BY; without conditions there is no WHERE.
TString CompositeProtocol::SystemTableStatement(
    const TString &column, const TString &table, const std::vector<TString> &conditions)
{
    TString filter;
    for (const TString &condition : conditions)
        filter += (filter.empty() ? TString(u"WHERE ") : TString(u" AND\n")) + condition;
    if (!filter.empty())
        filter += u"\n";
    return TString(u"SELECT DISTINCT ") + column + u"\nFROM /services/databases/system/" + table + u"\n" + filter +
        u"ORDER BY 1;";
}

// The flags keep a listing from being filtered by its own level: catalogs pass false, false,
// schemas true, false, and tables true, true. The data source filter needs no flag. An empty
// attribute adds no condition.
std::vector<TString> CompositeProtocol::CatalogueConditions(const AttributeMap &attributes, bool catalog, bool schema)
{
    std::vector<TString> conditions;
    const TString database = LookupString(attributes, DataConnectionAttrs::attrDatabase);
    if (!database.empty())
        conditions.push_back(LikeCondition(u"DATASOURCE_NAME", database));
    const TString catalogName = LookupString(attributes, CompositeConstants::attrCatalog);
    if (catalog && !catalogName.empty()) {
        // LIKE does not match NULL, so objects without a catalog need IS NULL.
        conditions.push_back(catalogName == CompositeConstants::valueNoCatalog
                ? TString(u"CATALOG_NAME IS NULL")
                : LikeCondition(u"CATALOG_NAME", catalogName));
    }
    const TString schemaName = LookupString(attributes, DataConnectionAttrs::attrSchema);
    if (schema && !schemaName.empty())
        conditions.push_back(LikeCondition(u"SCHEMA_NAME", schemaName));
    return conditions;
}

// Appends to out without clearing it, so names read before a failure stay there for the caller. A
// null tuple source counts as an empty result.
void CompositeProtocol::RunSystemTableQuery(
    const TString &column, const TString &table, const std::vector<TString> &conditions, std::vector<TString> &out)
{
    const TString statement = SystemTableStatement(column, table, conditions);
    LogMessage(TLog::Information, TString(u"CompositeProtocol::RunSystemTableQuery: running command ") + statement);
    const RefCntPtr<TupleSource> rows = RunQuery(RawQuery(statement, false, false, false, true), {});
    while (rows && rows->HasMoreTuples()) {
        // NULL names name nothing.
        if (const TString *name = rows->NextTuple()->GetDataValue(0).GetStringIfText())
            out.push_back(*name);
    }
}

void CompositeProtocol::EnumerateDatabases(const AttributeMap &attributes, std::vector<TString> &names)
{
    // Built outside the try: LikeCondition refuses a NUL with a DataSourceException too, and the
    // handler would log that as a failed query and hide it from the caller.
    const std::vector<TString> conditions = CatalogueConditions(attributes, false, false);
    try {
        RunSystemTableQuery(TString(u"CATALOG_NAME"), TString(u"ALL_CATALOGS"), conditions, names);
    } catch (const DataSourceException &failure) {
        LogQueryFailure(u"CompositeProtocol::EnumerateDatabases(Enumerate Catalogs): ", failure);
    }
}

void CompositeProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    const std::vector<TString> conditions = CatalogueConditions(attributes, true, false);
    try {
        RunSystemTableQuery(TString(u"SCHEMA_NAME"), TString(u"ALL_SCHEMAS"), conditions, names);
    } catch (const DataSourceException &failure) {
        LogQueryFailure(u"CompositeProtocol::EnumerateSchemas: ", failure);
    }
}

// A failed query yields a tuple source of the names read so far, possibly none, rather than an
// error.
RefCntPtr<TupleSource> CompositeProtocol::EnumerateTables(const AttributeMap &attributes)
{
    const std::vector<TString> conditions = CatalogueConditions(attributes, true, true);
    std::vector<TString> names;
    try {
        RunSystemTableQuery(TString(u"TABLE_NAME"), TString(u"ALL_TABLES"), conditions, names);
    } catch (const DataSourceException &failure) {
        LogQueryFailure(u"CompositeProtocol::EnumerateTables: ", failure);
    }
    // The query returns table names alone, so the schema half comes from the attributes: schema S
    // and row T give the name S, T. Without the attribute that half is empty.
    const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    std::vector<QualifiedName> tables;
    for (const TString &name : names)
        tables.push_back(QualifiedName({schema, name}));
    return MakeEnumerateTablesTupleSource(tables);
}

void CompositeProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    LogMessage(TLog::Information, TString(u"CompositeProtocol::ReadMetadataImpl: Begin ReadMetadataImpl"));
    ReadMetadataThroughSelect(*this, *CompositeDialect::Singleton(), attributes, records);
}
