/*
 * Runs DB2 connections over ODBC, covering both the Linux, Unix and Windows servers and z/OS. At
 * connect time the connection finds out the platform, swaps in the z/OS dialect where needed and
 * then probes temporary-table support; the platform is remembered and used again when the default
 * collation is chosen. The protocol builds the connection string and lists schemas and tables,
 * turning to the SYSIBM catalogue when the ODBC listing is empty. BuildDB2Family,
 * RunTempTableProbes and WithoutHiddenSchemas are shared with the BigSQL classes.
 */
#include "connectors/db2/DB2Connection.h"

#include "connectors/db2/BigSQLDialect.h"
#include "connectors/db2/DB2Dialect.h"
#include "connectors/frame/DriverMatchers.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

namespace {

// When customized, this capability settles the platform without a probe: true stands for z/OS,
// false for Linux, Unix or Windows.
constexpr int kServerIsZOS = 360;
// True takes the accelerator as present and skips its query. False does not mean it is absent; the
// query is then run to find out.
constexpr int kAcceleratorKnown = 361;

// Gives every statement the connector sends from here the same flags, so change them in this one
// place.
RawQuery Probe(const TString &statement)
{
    return RawQuery(statement, false, false, false, true);
}

// Describes the single result column, at ordinal 0. Callers may pass a label of their own as the
// name, such as the name of the calling method.
MetadataRecord ProbeColumn(const char16_t *name, int32_t width, DataType type)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), width, type);
    column.SetOrdinal(0);
    return column;
}

// A text literal of SQL: every single quote doubled; a NUL ends no statement of ours.
TString QuotedLiteral(const TString &text)
{
    if (text.contains(u'\0'))
        throw DataSourceException(TString(u"A name holds a NUL character."), DataSourceExceptionTypes::kQueryCompile);
    // O'Neil becomes 'O''Neil', so a quote inside a name cannot end the literal early.
    TString quoted = text;
    quoted.replace(u"'", u"''");
    return TString(u"'") + quoted + u"'";
}

// Compares without regard to case. The system prefix hides any schema that begins with it,
// including one named exactly like it, while the session schema has to match as a whole.
bool IsHiddenSchema(const TString &schema)
{
    const TString prefix(DB2Constants::valueSystemSchemaPrefix);
    return schema.left(prefix.size()).CompareNoCase(prefix) == 0 ||
        schema.CompareNoCase(DB2Constants::valueSessionSchema) == 0;
}

} // namespace

// No server has been asked yet, so the plain DB2 dialect is only the starting point.
// GetDialectForVersion and RunConnectSteps choose a more fitting one later.
DB2Connection::DB2Connection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, DB2Dialect::Singleton(), DB2Constants::valueClassAttr,
          {{11, true}, {26, true}, {27, true}, {14, false}, {28, true}, {33, false}, {34, true}, {45, true}, {52, true},
              {63, true}, {66, true}, {73, true}, {78, true}, {79, true}, {74, false}, {75, false}, {88, false},
              {90, false}, {92, false}})
{ }

RefCntPtr<DataConnection> DB2Connection::CloneImpl() const
{
    return new DB2Connection(*this);
}

const BaseDialect *DB2Connection::GetDialectForVersion(const VersionNumber &version)
{
    // A server exactly at sVersion97 already gets the newer dialect. The z/OS dialect is not
    // chosen by version but by RunConnectSteps.
    if (version >= DB2Constants::sVersion97)
        return DB2Cobra97Dialect::Singleton();
    return DB2Dialect::Singleton();
}

AttributeMap DB2Connection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(
        attributes, {DataConnectionAttrs::attrNativeODBCProtocol});
}

void DB2Connection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    // Replaces whatever the caller's set held rather than adding to it.
    names = SQLODBCProtocol::ListAllowableCustomizations();
}

DataValue DB2Connection::GetServerTime() const
{
    // A COUNT without GROUP BY returns exactly one row, even over an empty table, so the time
    // expression is selected once.
    return ComputeServerTime(u"(SELECT COUNT(*) AS COL FROM SYSIBM.SYSTABLES) SERVERTIME");
}

void DB2Connection::SetAllowableCustomizations()
{
    ConnectorConnection::SetAllowableCustomizations();
    // Added to the base's list, not in place of it. The last two are the settings that DetectOS
    // and DetectZOSMedianSupport read.
    for (int capability : {309, 310, 311, 312, 313, 314, kServerIsZOS, kAcceleratorKnown})
        AddCustomizableCapability(capability);
}

QualifiedName DB2Connection::GenerateTempTableName(const TString &prefix, bool registerTable, const char16_t *) const
{
    // The schema passed by the caller is ignored, because DB2 keeps declared temporary tables in
    // the session schema. IsHiddenSchema keeps that same schema out of table listings.
    return ConnectorConnection::GenerateTempTableName(prefix, registerTable, DB2Constants::valueSessionSchema);
}

std::vector<FieldName> DB2Connection::IndexTableImpl(const QualifiedName &table, const TString &,
    const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields)
{
    // The index name handed in is dropped for a generated one. Only the leaf is used, without the
    // session schema, and registerTable is false because the name belongs to an index and not to a
    // table.
    return ConnectorConnection::IndexTableImpl(
        table, GenerateTempTableName(TString(), false, nullptr).GetLeafValue(), metadata, fields);
}

void DB2Connection::RunConnectSteps(const ProtocolRef &protocol)
{
    // The dialect has to be settled first: median support is added to the z/OS dialect, and the
    // temporary-table probes come last so that they run with the final dialect in place.
    if (DetectOS(protocol) == ZOS) {
        SetDialect(DB2ZOSDialect::Singleton(), ReplaceDialect);
        SetBaseDialect(DB2ZOSDialect::Singleton());
        DetectZOSMedianSupport();
    }
    RunTempTableProbes();
}

void DB2Connection::RunTempTableProbes()
{
    // The one-row count over a catalogue table gives the probe something to select from without
    // needing a user table.
    CheckSelectIntoCapability({}, TString(u"(SELECT COUNT(*) AS COL FROM SYSIBM.SYSTABLES) CHECKTEMP"));
    CheckCreateTempTableCapability();
}

int32_t DB2Connection::DetectOS(const ProtocolRef &protocol)
{
    // Looked at before the remembered value, so a customized setting wins even after an earlier
    // probe gave another answer.
    if (IsCapabilityCustomized(kServerIsZOS))
        m_serverOS = HasCapability(kServerIsZOS) ? ZOS : LUW;
    if (m_serverOS != Unknown)
        return m_serverOS;
    try {
        // A bare VALUES statement runs on Linux, Unix and Windows servers but is refused by z/OS.
        // The result is not read; only success or failure counts.
        protocol->RunQuery(Probe(TString(u"VALUES 1")), {ProbeColumn(u"DetectOS", 20, DT_INTEGER)});
        LogMessage(TLog::Information, TString(u"DB2 appears to be running on Linux, Unix, or Windows."));
        m_serverOS = LUW;
    } catch (const DataSourceException &failure) {
        // A lost link says nothing about the platform; the next connect asks again.
        if (failure.GetType() == DataSourceExceptionTypes::kLinkFailure)
            throw;
        LogMessage(TLog::Information, TString(u"DB2 appears to be running on Z/OS."));
        // Every data source failure other than a lost link ends here and is remembered, so later
        // calls do not probe again. After a lost link the platform stays Unknown.
        m_serverOS = ZOS;
    }
    return m_serverOS;
}

void DB2Connection::DetectZOSMedianSupport()
{
    // Only the success of the query matters, not its rows. Any data source failure, a lost link
    // included, leaves the z/OS dialect without the additional functions and lets the connect go
    // on.
    if (!HasCapability(kAcceleratorKnown)) {
        try {
            GetProtocol()->RunQuery(Probe(TString(u"SELECT * FROM SYSACCEL.SYSACCELERATEDTABLES")),
                {ProbeColumn(u"DB2Connection::DetectZOSMedianSupport", 20, DT_INTEGER)});
        } catch (const DataSourceException &) {
            LogMessage(TLog::Information, TString(u"No IDAA appliance detected. Using base DB2 z/OS dialect."));
            return;
        }
    }
    LogMessage(TLog::Information, TString(u"IDAA appliance detected. Adding support for additional functions."));
    DB2ZOSDialect::Singleton()->AddMedianSupport();
}

void DB2Connection::LoadDefaultCollation(const ProtocolRef &protocol, Collation &collation)
{
    // A collation that is already known is kept, and no query is sent.
    if (!(collation == GetUnknownCollation()))
        return;
    // The territory and system-table lookups are meant for Linux, Unix and Windows servers; any
    // other platform gets the binary collation at once. A lost link inside DetectOS leaves this
    // method as an exception.
    if (DetectOS(protocol) != LUW) {
        collation = GetBinaryCollation();
        return;
    }
    // The order matters: the territory is read only when the system table gave no answer, and
    // binary is the last resort.
    if (DetectCollationFromSystemTable(protocol, collation) || DetectTerritoryCollation(collation))
        return;
    collation = GetBinaryCollation();
}

bool DB2Connection::DetectCollationFromSystemTable(const ProtocolRef &protocol, Collation &collation)
{
    const TString function(u"DB2Connection::DetectCollationFromSystemTable");
    LogMessage(TLog::Warning, function + u": Attempting to check for binary collation from a system table.");
    try {
        const RefCntPtr<TupleSource> rows =
            protocol->RunQuery(Probe(TString(u"select collationname_orderby from syscat.tables where ownertype='U' and "
                                             u"collationname_orderby <> 'NOT_APPLICABLE'")),
                {ProbeColumn(function.data(), 20, DT_INTEGER)});
        // Starts as a NULL of string type, so an empty result takes the same path as a value that
        // is not text.
        DataValue value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, DT_STRING);
        if (rows && rows->HasMoreTuples())
            value = rows->NextTuple()->GetDataValue(0);
        if (const TString *name = value.GetStringIfText()) {
            // Only the first row is looked at, and only these two names decide. Any other
            // collation name returns false, which leaves the choice to the territory.
            if (*name == u"BINARY" || *name == u"IDENTITY") {
                collation = GetBinaryCollation();
                return true;
            }
        }
    } catch (const DataSourceException &) { }
    // Reached for an empty result, a value that is not text, another collation name and a failed
    // query alike. The collation is still untouched here.
    LogMessage(TLog::Warning, function + u": Unable to determine collation from system table.");
    return false;
}

bool DB2Connection::DetectTerritoryCollation(Collation &collation)
{
    // These defaults stand when the server is older than sVersion90 or a setting is not text. The
    // method then still succeeds, with the collation for US and country 1.
    TString territory(u"US");
    int32_t country = 1;
    try {
        if (GetServerVersion() >= DB2Constants::sVersion90) {
            const DataValue territoryValue = ReadDatabaseConfigValue(u"territory");
            if (const TString *text = territoryValue.GetStringIfText())
                territory = *text;
            const DataValue countryValue = ReadDatabaseConfigValue(u"country");
            if (const TString *text = countryValue.GetStringIfText()) {
                bool ok = false;
                // Parsed into a separate variable so that bad text cannot overwrite the default: "
                // 49 " gives 49, while "abc" leaves country at 1 and logs a warning.
                const int parsed = text->trimmed().toInt(&ok);
                if (ok)
                    country = parsed;
                else
                    LogMessage(
                        TLog::Warning, TString(u"DB2Connection: country \"") + *text + u"\" is no number; 1 is used.");
            }
        }
    } catch (const DataSourceException &) {
        LogMessage(TLog::Warning, TString(u"DB2Connection:  Unable to discover collation."));
        // A failure in either read gives up both values, even if the territory had been read
        // already, and the caller falls back to binary.
        return false;
    }
    collation = DB2Dialect::Singleton()->GetTerritoryCollation(territory, country);
    LogMessage(TLog::Information,
        TFormatString(u"Server territory \"%1\" country %2 recognized as %3")
            .arg(territory)
            .arg(TString::number(country))
            .arg(collation.GetDescription()));
    return true;
}

DataValue DB2Connection::ReadDatabaseConfigValue(const char16_t *name) const
{
    MetadataRecord column(MetadataRecordClass::Column, TString(u"VALUE"), 0, DT_STRING);
    column.SetOrdinal(0);
    // This query runs while the default collation is still being worked out, so the column is
    // marked as having an unknown one.
    column.SetCollation(GetUnknownCollation());
    // The name is one of ours, never the user's.
    const RefCntPtr<TupleSource> rows = GetProtocol()->RunQuery(
        Probe(TString(u"select value from sysibmadm.dbcfg where name = '") + name + u"'"), {column});
    // A setting without a row comes back as NULL, which makes the caller keep its default. A
    // failing query is not caught here but in DetectTerritoryCollation.
    DataValue value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, DT_STRING);
    if (rows && rows->HasMoreTuples())
        value = rows->NextTuple()->GetDataValue(0);
    LogMessage(TLog::Information, TString(u"server variable \"") + name + u"\" = " + DataValueFormatter::Format(value));
    return value;
}

DB2ODBCProtocol::DB2ODBCProtocol(const AttributeMap &attributes) : ConnectorProtocol(attributes, &DB2DSBuilder)
{
    UseGuardedDestructor(u"DB2ODBCProtocol::~DB2ODBCProtocol");
    // Set after the base constructor has run. BigSQLProtocol is constructed through here too and
    // so gets the same two capabilities.
    SetCapabilities({{151, true}, {57, true}});
    LogConnection();
}

RefCntPtr<IProtocol> DB2ODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new DB2ODBCProtocol(attributes);
}

void DB2ODBCProtocol::InitSession()
{
    // The base goes first, so that the two capabilities below have the last word over anything it
    // sets.
    ConnectorProtocol::InitSession();
    SetCapability(234, true);
    SetCapability(233, true);
}

TString DB2ODBCProtocol::MatchDriver(std::set<TString> installed, TString)
{
    // The requested name is ignored; the choice rests on the installed names and the DB2 prefixes
    // alone.
    return DriverMatchers::MatchByPrefixes(installed, DriverMatchers::DB2DriverPrefixes());
}

void DB2ODBCProtocol::BuildDB2Family(
    AttributeMap &attributes, std::vector<TString> &parts, std::vector<const char16_t *> keys, const TString &driver)
{
    // Checked before any part is formed, with the class attribute passed along to say which
    // connector asked for the driver.
    DriverMatchers::RequireInstalledDriver(
        driver, TString(u"IBM DB2"), LookupString(attributes, DataConnectionAttrs::attrClass));
    // The key list comes from the calling builder, which is how DB2 and BigSQL differ in the
    // attributes they accept while sharing the keywords below.
    ODBCDSBuilder builder(attributes, std::move(keys));
    builder.SetDriver(driver);
    builder.SetFromAttribute(TString(u"Database"), DataConnectionAttrs::attrDatabase);
    builder.SetFromAttribute(TString(u"Hostname"), DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(TString(u"Port"), DataConnectionAttrs::attrPort);
    builder.SetFromAttribute(TString(u"Uid"), DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(TString(u"Pwd"), DataConnectionAttrs::attrPassword);
    // Fixed rather than taken from an attribute, since the server is addressed by host name and
    // port.
    builder.Set(TString(u"Protocol"), TString(u"TCPIP"));
    // The caller's parts are touched only here, after all keywords are set.
    builder.Build(parts);
}

void DB2ODBCProtocol::DB2DSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // The source charset and the isolation level are listed as accepted attributes, but
    // BuildDB2Family sets no keyword of its own for them. The first half of the match is the
    // driver name.
    BuildDB2Family(attributes, parts,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrPort,
            DataConnectionAttrs::attrNativeODBCProtocol, DataConnectionAttrs::attrSourceCharset,
            DataConnectionAttrs::attrIsolationLevel},
        ODBCProtocol::MatchDriverForBitness<DB2ODBCProtocol>(TString()).first);
}

void DB2ODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    ProviderCallbacks::NormalizeConnectionInfo<&DB2DSBuilder>(attributes);
}

DriverBitness DB2ODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return ProviderCallbacks::DetectDriverBitness<DB2ODBCProtocol>(attributes);
}

void DB2ODBCProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    ConnectorProtocol::EnumerateSchemas(attributes, names);
    // The catalogue is asked only when the ODBC listing left the list empty. The query takes
    // schemas from ordinary tables, so a schema that owns only views is not found, and the
    // attributes do not narrow it.
    if (!names.empty())
        return;
    const RefCntPtr<TupleSource> rows = RunQuery(
        Probe(TString(u"SELECT DISTINCT \"CREATOR\"\nFROM \"SYSIBM\".\"SYSTABLES\"\nWHERE \"TYPE\"='T'\nORDER BY "
                      u"\"CREATOR\" ASC")),
        {});
    while (rows && rows->HasMoreTuples()) {
        if (const TString *creator = rows->NextTuple()->GetDataValue(0).GetStringIfText())
            names.push_back(*creator);
    }
}

RefCntPtr<TupleSource> DB2ODBCProtocol::WithoutHiddenSchemas(const RefCntPtr<TupleSource> &rows)
{
    // Rows are (catalog, schema, table, type): the schema decides, whether the driver reports a
    // catalog or not.
    std::vector<QualifiedName> kept;
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        std::vector<TString> components;
        // Leading NULLs are dropped, while later ones are kept as empty text so that the parts
        // hold their places. (NULL, SALES, ORDERS) gives two parts, and (DB, NULL, ORDERS) gives
        // three with an empty middle. The type column is not read.
        for (std::size_t column = 0; column < 3; ++column) {
            if (const TString *part = row->GetDataValue(column).GetStringIfText())
                components.push_back(*part);
            else if (!components.empty())
                components.push_back(TString());
        }
        // Read from the row and not from the components, where the schema moves to the front when
        // the catalog is NULL.
        const TString *schema = row->GetDataValue(1).GetStringIfText();
        if (components.empty() || (schema && IsHiddenSchema(*schema)))
            continue;
        kept.emplace_back(std::move(components));
    }
    return MakeEnumerateTablesTupleSource(kept);
}

RefCntPtr<TupleSource> DB2ODBCProtocol::EnumerateTables(const AttributeMap &attributes)
{
    AttributeMap copy = attributes;
    copy.erase(DataConnectionAttrs::attrTablename);
    RefCntPtr<TupleSource> rows = ConnectorProtocol::EnumerateTables(copy);
    // Emptiness is tested before hidden schemas are removed, so a driver that reports only hidden
    // tables does not trigger the SQL fallback.
    if (!rows || !rows->HasMoreTuples())
        rows = EnumerateTablesViaSQL(copy);
    return WithoutHiddenSchemas(rows);
}

RefCntPtr<TupleSource> DB2ODBCProtocol::EnumerateTablesViaSQL(const AttributeMap &attributes)
{
    TString statement(u"SELECT \"CREATOR\", \"NAME\"\nFROM \"SYSIBM\".\"SYSTABLES\"\nWHERE \"TYPE\"='T'");
    const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    // Without a schema the listing covers all creators. The comparison is an equality, so a % in
    // the name is no wildcard; a schema O'NEIL adds AND "CREATOR"='O''NEIL'.
    if (!schema.empty())
        statement += TString(u" AND \"CREATOR\"=") + QuotedLiteral(schema);
    const RefCntPtr<TupleSource> rows = RunQuery(Probe(statement), {});
    std::vector<QualifiedName> tables;
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        const TString *creator = row->GetDataValue(0).GetStringIfText();
        const TString *name = row->GetDataValue(1).GetStringIfText();
        // A row lacking text in either column is skipped, as it could not form a two-part name.
        if (creator && name)
            tables.push_back(QualifiedName({*creator, *name}));
    }
    return MakeEnumerateTablesTupleSource(tables);
}

int DB2ODBCProtocol::GetIsolationLevelViaSQL()
{
    return IsolationLevelOf(RunQuery(Probe(TString(u"VALUES CURRENT ISOLATION;")), {}));
}

int DB2ODBCProtocol::IsolationLevelOf(const RefCntPtr<TupleSource> &rows)
{
    if (!rows || !rows->HasMoreTuples()) {
        LogMessage(TLog::Warning, TString(u"DB2ODBCProtocol::GetIsolationLevelViaSQL : Query returned no tuples "));
        return 0;
    }
    const DataValue value = rows->NextTuple()->GetDataValue(0);
    const TString *text = value.GetStringIfText();
    // Trimmed because ParseIsolationLevel compares the whole text: "UR " becomes UR and gives
    // ReadUncommitted, while a value of blanks matches no level and gives Unspecified. A value
    // that is not text gives 0, as an empty result does.
    return text ? BigSQLDialect::ParseIsolationLevel(text->trimmed()) : 0;
}
