/*
 * Holds the SAP HANA catalogue queries and the impersonation step that the ODBC and JDBC protocols
 * share; the functions keep no state and work on the protocol passed in. Most statements go
 * through RunCachedQuery, which asks the query cache before the connection, while the session ID
 * and the impersonation statement go to the connection directly because they concern this one
 * session. Names reach the SQL as quoted literals. Failures differ by task: key reading, synonym
 * mapping and the session ID log and carry on, whereas listings and impersonation let the
 * exception out.
 */
#include "connectors/hana/HanaProtocolHelpers.h"

#include "connectors/hana/HanaDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/TElapsedTimer.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <functional>
#include <set>

namespace {

namespace Attrs = DataConnectionAttrs;

constexpr int kCapabilitySynonyms = 21;
constexpr int kCapabilityKeepHiddenColumns = 300;
// Zero is a real capability number here, not a "none" value.
constexpr int kCapabilityImpersonation = 0;
constexpr std::uint32_t kImpersonationErrorText = 1724203736;
// The two exception types for a refusal: 1 when a context is already established, 3 when
// impersonation cannot be set up.
constexpr int kErrorLink = 1;
constexpr int kErrorConnect = 3;
constexpr const char16_t *kGeneratedViewsSchema = u"_SYS_BIC";

// A value between the statement's own single quotes: the HANA literal's quoting, where a NUL is
// refused (type 14) before anything is sent.
TString Literal(const TString &text)
{
    return HanaDialect::Singleton()->QuoteStringLiteral(text);
}

RawQuery CatalogueQuery(const TString &statement)
{
    // The first flag is false for these reading statements and true for the impersonation
    // statement, which is run as a command.
    return RawQuery(statement, false, false, false, true);
}

RefCntPtr<TupleSource> RunCatalogue(Protocol &protocol, const TString &statement)
{
    return HanaProtocolHelpers::RunCachedQuery(protocol, CatalogueQuery(statement), {});
}

TString Attribute(const AttributeMap &attributes, const char16_t *key)
{
    return LookupString(attributes, TString(key));
}

// The text of a value; empty for a special one.
TString TextOf(const DataValue &value)
{
    // The test comes first so that GetString is not called on a NULL; callers then treat NULL and
    // an empty text alike.
    return value.IsSpecial() ? TString() : value.GetString();
}

bool IsText(const DataValue &value)
{
    return value.GetStringIfText() != nullptr;
}

TString JoinedConditions(const char16_t *format, const std::vector<TString> &conditions)
{
    // With no conditions the keyword in the format vanishes too, so no bare WHERE or AND is left
    // behind. For "WHERE %1 \n" and the conditions a and b, the result is "WHERE a", a new line,
    // then "AND b".
    if (conditions.empty())
        return TString();
    return TFormatString(format).arg(JoinString(conditions, TString(u"\nAND ")));
}

void Warn(const char16_t *routine, const TString &text)
{
    // Routine and text are joined without a separator, so the texts passed in start with ": ".
    LogMessage(TLog::Warning, TString(routine) + text);
}

void Log(const char16_t *routine, const TString &text)
{
    LogMessage(TLog::Information, TString(routine) + text);
}

constexpr const char16_t *kImpersonation = u"HanaProtocolHelpers::EstablishImpersonationContext";

// Marked noreturn so that callers can go on after a failed test without a return. The specific
// reason goes to the log; the exception carries the general text and the type.
[[noreturn]] void RefuseImpersonation(const char16_t *text, int type)
{
    Log(kImpersonation, TString(text));
    DataConnectionAuthentication::ThrowImpersonationError(kImpersonationErrorText, type);
}

MetadataRecord KeyRecord(MetadataRecordClass recordClass, const TString &name)
{
    return MetadataRecord(recordClass, name, 0, DT_UNKNOWN);
}

// One kind of key: its routine, its word in the log lines, its statement (%1 the schema, %2 the
// table, both as literals) and the values a row needs.
struct KeyQuery
{
    const char16_t *routine;
    const char16_t *kind;
    const char16_t *statement;
    // The smallest row width accepted. The record makers index values without checking, so this
    // must be one more than their highest index: 6 for foreign keys, which read up to 5, and 3 for
    // primary keys.
    std::size_t valueCount;
};

// Appends a record per row; a failure is logged and the records read before it stay.
void ReadKeys(Protocol &protocol, const AttributeMap &attributes, std::vector<MetadataRecord> &records,
    const KeyQuery &query,
    const std::function<MetadataRecord(const Tuple &, const TString &, const TString &)> &makeRecord)
{
    Log(query.routine, TFormatString(u": Begin reading %1 keys for SAP Hana.").arg(query.kind));
    const TString schema = Attribute(attributes, Attrs::attrSchema);
    const TString table = Attribute(attributes, Attrs::attrTablename);
    // Keys are an extra to the column list, so a failing catalogue query costs the keys and not
    // the whole metadata read.
    try {
        const RefCntPtr<TupleSource> rows =
            RunCatalogue(protocol, TFormatString(query.statement).arg(Literal(schema)).arg(Literal(table)));
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            if (row->GetValueCount() >= query.valueCount)
                records.push_back(makeRecord(*row, schema, table));
        }
    } catch (const CorvaneException &failure) {
        Warn(query.routine,
            TFormatString(u": Error reading %1 keys for table %2.%3: %4")
                .arg(query.kind)
                .arg(schema)
                .arg(table)
                .arg(failure.CollateMessagesForLog()));
    }
}

} // namespace

namespace HanaProtocolHelpers {

RefCntPtr<TupleSource> RunCachedQuery(
    Protocol &protocol, const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    const std::shared_ptr<const QueryCacheService> cache = QueryCacheService::Get();
    // Three cases go straight to the connection: a command, whose effect must really happen, an
    // external protocol server, and a process without a cache service.
    if (query.IsCommand() || AppConfig::GetInstance().GetIsExternalProtocolServer() || !cache)
        return protocol.RunQuery(query, columns);
    const AttributeMap attributes = protocol.GetConnectionInfo(false);
    unsigned count = 0;
    std::unique_ptr<ExternalCacheHint> hint;
    // The lookup is given count and hint, which are handed back to AddCachedNativeQuery after a
    // miss; the two calls belong together.
    if (RefCntPtr<TupleSource> cached =
            cache->GetCachedNativeQuery(attributes, query.GetQueryString(), 0, {}, count, hint))
        return cached;
    // Started after the lookup missed, so the stored time covers the query alone.
    const TElapsedTimer timer;
    const DateTime startTime = IProtocol::Now();
    RefCntPtr<TupleSource> rows = protocol.RunQuery(query, columns);
    if (!rows)
        return rows;
    // The caller gets the source returned by the cache, not rows, which has been handed over to
    // it.
    return cache->AddCachedNativeQuery(attributes, query.GetQueryString(), rows,
        static_cast<float>(timer.GetElapsedSeconds()), startTime, count, hint);
}

void EnumerateSchemas(Protocol &protocol, const AttributeMap &attributes, std::vector<TString> &names)
{
    const TString pattern = Attribute(attributes, Attrs::attrSchema);
    // The schema attribute is a pattern here, matched in any case: "sa%" becomes LIKE
    // UPPER('sa%'). Without one the WHERE clause is left out and every schema is listed.
    const TString filter = pattern.empty()
        ? TString()
        : TFormatString(u"WHERE UPPER(\"SCHEMA_NAME\") LIKE UPPER(%1) \n").arg(Literal(pattern));
    const RefCntPtr<TupleSource> rows =
        RunCatalogue(protocol, TFormatString(u"SELECT \"SCHEMA_NAME\" \nFROM \"SYS\".\"SCHEMAS\" \n%1").arg(filter));
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        // Rows without a text name are passed over. Names are appended, so what the vector already
        // held stays.
        if (row->GetValueCount() > 0 && IsText(row->GetDataValue(0)))
            names.push_back(row->GetDataValue(0).GetString());
    }
}

RefCntPtr<TupleSource> EnumerateTables(Protocol &protocol, const AttributeMap &attributes)
{
    const TString schema = Attribute(attributes, Attrs::attrSchema);
    const TString table = Attribute(attributes, Attrs::attrTablename);
    // One list of conditions for each kind of object, because the name columns differ: TABLE_NAME,
    // VIEW_NAME and SYNONYM_NAME.
    std::vector<TString> tables, views, synonyms;
    if (!schema.empty()) {
        const TString literal = Literal(schema);
        // The schema must match exactly, case included, unlike in EnumerateSchemas; the table name
        // further down is a LIKE pattern in any case.
        tables.push_back(TFormatString(u"\"SCHEMA_NAME\" = %1").arg(literal));
        views.push_back(TFormatString(u"\"SCHEMA_NAME\" = %1").arg(literal));
        // Compares the schema of the object behind the synonym, since the synonyms themselves are
        // restricted to 'PUBLIC' and would match no other schema.
        synonyms.push_back(TFormatString(u"\"T\".\"SCHEMA_NAME\" = %1").arg(literal));
    }
    if (!table.empty()) {
        const TString literal = Literal(table);
        tables.push_back(TFormatString(u"UPPER(\"TABLE_NAME\") LIKE UPPER(%1)").arg(literal));
        views.push_back(TFormatString(u"UPPER(\"VIEW_NAME\") LIKE UPPER(%1)").arg(literal));
        synonyms.push_back(TFormatString(u"UPPER(\"S\".\"SYNONYM_NAME\") LIKE UPPER(%1)").arg(literal));
    }
    // Views whose name ends in "/olap" are left out. As this condition is added unconditionally,
    // the list for views is not empty.
    views.push_back(TString(u"\"VIEW_NAME\" NOT LIKE '%/olap'"));

    TString synonymPart;
    // Two halves, one for synonyms of tables and one for synonyms of views, with the same
    // conditions put in both places of %1. The schema column is NULL, which marks the row as a
    // synonym for the loop below.
    if (protocol.HasCapability(kCapabilitySynonyms))
        synonymPart =
            TFormatString(u"UNION  \nSELECT \"S\".\"SYNONYM_NAME\", NULL \nFROM \"SYS\".\"TABLES\" \"T\", "
                          u"\"SYS\".\"SYNONYMS\" \"S\" \nWHERE \"S\".\"OBJECT_SCHEMA\" = \"T\".\"SCHEMA_NAME\" "
                          u"\nAND \"S\".\"OBJECT_TYPE\" = 'TABLE' \nAND \"S\".\"OBJECT_NAME\" = "
                          u"\"T\".\"TABLE_NAME\" \nAND \"S\".\"SCHEMA_NAME\" = 'PUBLIC' \nAND "
                          u"\"S\".\"IS_VALID\" = 'TRUE' \n%1UNION \nSELECT \"S\".\"SYNONYM_NAME\", NULL "
                          u"\nFROM \"SYS\".\"VIEWS\" \"T\", \"SYS\".\"SYNONYMS\" \"S\" \nWHERE "
                          u"VIEW_TYPE<>'HIERARCHY' \nAND \"S\".\"OBJECT_SCHEMA\" = \"T\".\"SCHEMA_NAME\" "
                          u"\nAND \"S\".\"OBJECT_TYPE\" = 'VIEW' \nAND \"S\".\"OBJECT_NAME\" = "
                          u"\"T\".\"VIEW_NAME\" \nAND \"S\".\"SCHEMA_NAME\" = 'PUBLIC' \nAND "
                          u"\"S\".\"IS_VALID\" = 'TRUE' \n%1")
                .arg(JoinedConditions(u"AND %1 \n", synonyms));
    // The tables' part has no fixed WHERE, so its conditions bring one; the views' part already
    // has the HIERARCHY test and continues with AND. Plain UNION also removes rows equal in both
    // name and schema.
    const TString statement = TFormatString(
        u"SELECT \"TABLE_NAME\", \"SCHEMA_NAME\" \nFROM \"SYS\".\"TABLES\" \n%1UNION \nSELECT "
        u"\"VIEW_NAME\", \"SCHEMA_NAME\" \nFROM \"SYS\".\"VIEWS\" \nWHERE \"VIEW_TYPE\"<>'HIERARCHY' \n%2%3")
                                  .arg(JoinedConditions(u"WHERE %1 \n", tables))
                                  .arg(JoinedConditions(u"AND %1 \n", views))
                                  .arg(synonymPart);

    std::vector<QualifiedName> names;
    const RefCntPtr<TupleSource> rows = RunCatalogue(protocol, statement);
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row->GetValueCount() < 2)
            continue;
        const TString name = TextOf(row->GetDataValue(0));
        const DataValue &owner = row->GetDataValue(1);
        // A synonym gets a one-part name. When its columns are read later the schema is empty, and
        // FilterHiddenColumns resolves it through MapPublicSynonym.
        if (owner.IsSpecial())
            names.push_back(QualifiedName({name}));
        else
            names.push_back(QualifiedName({owner.GetString(), name}));
    }
    // Built from the collected names, so an empty catalogue or a null source gives a source over
    // an empty list.
    return Protocol::MakeEnumerateTablesTupleSource(names);
}

RefCntPtr<TupleSource> QueryViewType(Protocol &protocol, const AttributeMap &attributes)
{
    // The caller needs only to know whether a row comes back: one does if the view is of type OLAP
    // or CALC. Both names are compared exactly.
    return RunCatalogue(protocol,
        TFormatString(u"SELECT VIEW_TYPE FROM SYS.VIEWS WHERE VIEW_NAME = %1 AND SCHEMA_NAME = %2 AND VIEW_TYPE IN "
                      u"('OLAP', 'CALC')")
            .arg(Literal(Attribute(attributes, Attrs::attrTablename)))
            .arg(Literal(Attribute(attributes, Attrs::attrSchema))));
}

bool MapPublicSynonym(Protocol &protocol, const TString &synonym, TString &schema, TString &object)
{
    try {
        const RefCntPtr<TupleSource> rows = RunCatalogue(protocol,
            TFormatString(u"SELECT S.OBJECT_SCHEMA, S.OBJECT_NAME\nFROM SYS.SYNONYMS S\nWHERE S.OBJECT_TYPE IN "
                          u"('TABLE','VIEW')\nAND S.SCHEMA_NAME = 'PUBLIC'\nAND S.IS_VALID = 'TRUE'\nAND "
                          u"S.SYNONYM_NAME = %1")
                .arg(Literal(synonym)));
        if (!rows || !rows->HasMoreTuples())
            return false;
        // Only the first row is used. A synonym that maps to nothing usable, with a short row or a
        // NULL or blank part, counts as not mapped.
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row->GetValueCount() < 2)
            return false;
        const TString mappedSchema = TextOf(row->GetDataValue(0)).trim();
        if (mappedSchema.empty())
            return false;
        const TString mappedObject = TextOf(row->GetDataValue(1)).trim();
        if (mappedObject.empty())
            return false;
        // Written only when both parts are known, so after a false result the caller's strings are
        // as they were.
        schema = mappedSchema;
        object = mappedObject;
        return true;
    } catch (const CorvaneException &failure) {
        Warn(u"HanaProtocolHelpers::MapPublicSynonym",
            TFormatString(u": Error mapping public synonym to table or view: %1").arg(failure.CollateMessagesForLog()));
        return false;
    }
}

RefCntPtr<TupleSource> QueryDimensionView(Protocol &protocol, const QualifiedName &view)
{
    // Uses the last part of the name alone, without the schema. It is compared with both spellings
    // of a generated view: catalogue "sales" and cube "ORDERS" match "sales/ORDERS" as well as
    // "sales::ORDERS".
    return RunCatalogue(protocol,
        TFormatString(u" MDX SELECT COLUMN_NAME, COLUMN_CAPTION, DIMENSION_UNIQUE_NAME, MEASURE_AGGREGATOR, DESC_NAME "
                      u"FROM BIMC_DIMENSION_VIEW WHERE ((CATALOG_NAME || '/' || CUBE_NAME) = %1 OR (CATALOG_NAME || "
                      u"'::' || CUBE_NAME) = %1)")
            .arg(Literal(view.GetLeafValue())));
}

void FilterHiddenColumns(Protocol &protocol, const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    if (protocol.HasCapability(kCapabilityKeepHiddenColumns))
        return;
    // A copy, because a resolved synonym replaces the schema and table below, while the callers go
    // on to read keys with the original attributes.
    AttributeMap copy = attributes;
    TString schema = Attribute(copy, Attrs::attrSchema);
    TString table = Attribute(copy, Attrs::attrTablename);
    // Without a schema the table may be a public synonym. Filtering goes on only if it leads into
    // the schema of generated views; otherwise the records stay untouched.
    if (schema.empty()) {
        TString mappedSchema, mappedObject;
        if (!MapPublicSynonym(protocol, table, mappedSchema, mappedObject) || mappedSchema != kGeneratedViewsSchema)
            return;
        schema = mappedSchema;
        table = mappedObject;
        // QueryViewType reads both names from the map and not from the local variables, so the
        // copy has to be updated as well.
        copy[Attrs::attrSchema] = schema;
        copy[Attrs::attrTablename] = table;
    }
    const RefCntPtr<TupleSource> viewType = QueryViewType(protocol, copy);
    // This exit protects ordinary tables and views: they have no entry in the dimension view, so
    // the visible set would be empty and their columns would be removed.
    if (!viewType || !viewType->HasMoreTuples())
        return;

    std::set<TString> visible;
    const RefCntPtr<TupleSource> rows = QueryDimensionView(protocol, QualifiedName({schema, table}));
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row->GetValueCount() < 5)
            break;
        const TString *column = row->GetDataValue(0).GetStringIfText();
        if (column)
            visible.insert(*column);
        const TString *description = row->GetDataValue(4).GetStringIfText();
        // The description column named in DESC_NAME has to stay visible too. The comparison only
        // saves a second insert of the same name.
        if (description && (!column || *description != *column))
            visible.insert(*description);
    }

    std::vector<MetadataRecord> kept;
    kept.reserve(records.size());
    for (MetadataRecord &record : records) {
        // Only Column records can be hidden, and "row.count" stays although the dimension view may
        // not list it. The comparison is by exact remote name.
        const bool hidden = record.GetClass() == MetadataRecordClass::Column &&
            visible.count(record.GetRemoteName()) == 0 && record.GetRemoteName() != u"row.count";
        if (!hidden) {
            kept.push_back(std::move(record));
            continue;
        }
        Warn(u"HanaProtocolHelpers::FilterHiddenColumns",
            TFormatString(u": removing '%1' '%2'")
                .arg(record.GetRemoteName())
                .arg(record.GetLocalName().GetFullValue()));
    }
    // The kept records were moved out one by one, so the old vector holds emptied entries and must
    // be replaced as a whole. Their order is unchanged.
    records = std::move(kept);
}

void ReadForeignKeys(Protocol &protocol, const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    ReadKeys(protocol, attributes, records,
        {u"HanaProtocolHelpers::ReadForeignKeys", u"foreign",
            u"SELECT COLUMN_NAME, REFERENCED_SCHEMA_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME, "
            u"REFERENCED_CONSTRAINT_NAME, POSITION\nFROM \"REFERENTIAL_CONSTRAINTS\"\nWHERE SCHEMA_NAME = %1 AND "
            u"TABLE_NAME = %2",
            6},
        [](const Tuple &row, const TString &schema, const TString &table) {
            // One record for each column of a key, named after the constraint: a key over two
            // columns gives two records with the same name, told apart by their ordinal.
            MetadataRecord key = KeyRecord(MetadataRecordClass::ForeignKey, TextOf(row.GetDataValue(4)));
            key.SetLocalName(QualifiedName({schema, table, TextOf(row.GetDataValue(0))}));
            // The referenced column as schema, table and column, in the same three-part form as
            // the local name, so that the two ends can be paired.
            key.SetParentName(
                QualifiedName({TextOf(row.GetDataValue(1)), TextOf(row.GetDataValue(2)), TextOf(row.GetDataValue(3))}));
            key.SetOrdinal(static_cast<int32_t>(row.GetDataValue(5).GetInt()));
            return key;
        });
}

void ReadPrimaryKeys(Protocol &protocol, const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    ReadKeys(protocol, attributes, records,
        {u"HanaProtocolHelpers::ReadPrimaryKeys", u"primary",
            u"SELECT COLUMN_NAME, POSITION, CONSTRAINT_NAME\nFROM \"CONSTRAINTS\"\nWHERE SCHEMA_NAME = %1 AND "
            u"TABLE_NAME = %2\nAND IS_PRIMARY_KEY = 'TRUE'",
            3},
        [](const Tuple &row, const TString &schema, const TString &table) {
            MetadataRecord key = KeyRecord(MetadataRecordClass::PrimaryKey, TextOf(row.GetDataValue(2)));
            // The local name is the column alone and the table goes into the parent name, unlike
            // in a foreign key record, where the local name has all three parts.
            key.SetLocalName(QualifiedName({TextOf(row.GetDataValue(0))}));
            key.SetParentName(QualifiedName({schema, table}));
            key.SetOrdinal(static_cast<int32_t>(row.GetDataValue(1).GetInt()));
            // A primary key column cannot hold NULL, so this is known without looking at the data.
            key.SetContainsNull(false);
            return key;
        });
}

DataValue QueryCurrentSessionId(Protocol &protocol)
{
    constexpr const char16_t *routine = u"HanaProtocolHelpers::QueryCurrentSessionId";
    // NULL stands for "not known" throughout: no row, a value of another type, several rows or an
    // exception all end with it, and the caller has to test for it.
    DataValue result = DataValue::MakeNull(DT_INTEGER);
    try {
        const std::vector<MetadataRecord> columns = {
            MetadataRecord(MetadataRecordClass::Column, TString(u"CONNECTION_ID"), 20, DT_INTEGER)};
        // Goes to the connection and not through RunCatalogue: the cache could return the ID of
        // another session that had the same attributes.
        const RefCntPtr<TupleSource> rows = protocol.RunQuery(
            CatalogueQuery(TString(u"SELECT CONNECTION_ID FROM M_CONNECTIONS WHERE OWN = 'TRUE'")), columns);
        if (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            if (row->GetValueCount() > 0 && !row->GetDataValue(0).IsSpecial() &&
                row->GetDataValue(0).GetDataType() == DT_INTEGER)
                result = row->GetDataValue(0);
            // With a second row it is unclear which session is this one, so the value already
            // taken is dropped instead of guessed.
            if (rows->HasMoreTuples()) {
                result = DataValue::MakeNull(DT_INTEGER);
                LogMessage(TLog::Information,
                    TFormatString(
                        u"%1: Warning: Session ID query returned more than one row, but only one was expected.")
                        .arg(routine));
            }
        }
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Information,
            TFormatString(u"%1: Unexpected exception when trying to determine the session ID. Exception was: %2")
                .arg(routine)
                .arg(failure.CollateMessagesForLog()));
        result = DataValue::MakeNull(DT_INTEGER);
    }
    if (result.IsSpecial())
        LogMessage(TLog::Information, TFormatString(u"%1: Unable to determine the current session ID.").arg(routine));
    return result;
}

void EstablishImpersonationContext(Protocol &protocol)
{
    const AttributeMap attributes = protocol.GetConnectionInfo(false);
    if (!DataConnectionAuthentication::MustImpersonate(attributes))
        return;
    // Other ways of impersonating, such as the SAML modes, do their work in the connection string
    // and need no statement here.
    if (Attribute(attributes, Attrs::attrWorkgroupAuthMode) != DataConnectionAuthentication::valueAuthModeDBImpersonate)
        return;
    const DataValue id = QueryCurrentSessionId(protocol);
    if (id.IsSpecial() || id.GetDataType() != DT_INTEGER)
        RefuseImpersonation(u": Unable to determine the connection ID for the current session.", kErrorConnect);
    const TString idText = TFormatString(u"%1").arg(static_cast<long long>(id.GetInt()));
    // From here on, each missing condition ends in an exception, because going on would run the
    // user's queries under the connection's own account.
    if (!AppConfig::GetInstance().IsServer())
        RefuseImpersonation(u": Impersonation is only supported on Server.", kErrorConnect);
    if (!protocol.HasCapability(kCapabilityImpersonation))
        RefuseImpersonation(u": Impersonation is not enabled for SAP HANA.", kErrorConnect);
    // Comes before the user name is read, so that the statement is not built from attributes that
    // fail the check.
    DataConnectionAuthentication::ValidateImpersonationAttributes(attributes);

    const TString user = Attribute(attributes, Attrs::attrImpersonateUser);
    const auto *sqlDialect = dynamic_cast<const SQLDialect *>(protocol.GetBaseDialect());
    COR_CHECK(sqlDialect);
    const TString statement = sqlDialect->FormatExecuteAsUser(user, idText);
    // An empty statement is the dialect's way of saying that it has no impersonation.
    if (statement.empty())
        RefuseImpersonation(u": We have an SAP HANA dialect which does not support impersonation.", kErrorConnect);
    // Tested before the statement is sent: a session takes on a user once, and a second attempt is
    // refused with the type for a broken link instead of changing the user.
    if (protocol.IsImpersonationContextEstablished())
        RefuseImpersonation(u": We have already established the impersonation context and cannot establish it again "
                            u"for this session. Attempting to disconnect.",
            kErrorLink);
    try {
        protocol.RunQuery(RawQuery(statement, true, false, false, true), {});
    } catch (const DataSourceException &failure) {
        Log(kImpersonation, TString(u": Failed to establish impersonation execution context."));
        // The type of the original failure is kept, so callers can still tell the cases apart,
        // while the text becomes the general impersonation message.
        DataConnectionAuthentication::ThrowImpersonationError(kImpersonationErrorText, failure.GetType());
    }
    // Set only after the statement went through; after a failure the session does not count as
    // impersonated.
    protocol.SetImpersonationContextEstablished(true);
    Log(kImpersonation, TString(u": Successfully established impersonation execution context."));
}

bool IsSAMLImpersonation(const TString &workgroupAuthMode)
{
    // Decides in HanaProtocol::AddServerCredentials whether the password attribute is a Base64
    // assertion to decode or a plain password sent with a UID.
    return workgroupAuthMode == DataConnectionAuthentication::valueAuthModeSAMLImpersonateClient ||
        workgroupAuthMode == DataConnectionAuthentication::valueAuthModeSAMLImpersonatePublisher;
}

} // namespace HanaProtocolHelpers
