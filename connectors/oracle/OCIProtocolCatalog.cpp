// The catalogue of the Oracle protocol: schemas, tables, views and synonyms from the dictionary
// views, column metadata through the describe call, and foreign keys, also those seen through
// synonyms. Every value a statement embeds is a string literal of the Oracle dialect.
#include "connectors/oracle/OCIProtocol.h"

#include "connectors/oracle/OCIQueryTask.h"
#include "connectors/oracle/OCITupleSource.h"
#include "connectors/oracle/ORAResults.h"
#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>
#include <set>

namespace {

constexpr std::uint32_t kReadingMetadataCaption = 56960494;
// The constructor sets these to true, true and false: synonyms are listed, their owners count as
// schemas, and foreign keys are read. All three are among the capabilities that a data source's
// customisations may override.
constexpr int kCapabilityListSynonyms = 315;
constexpr int kCapabilitySynonymOwners = 316;
constexpr int kCapabilityNoForeignKeys = 317;

// These texts are sent without formatting, so the doubled percent signs reach the server; in LIKE
// they match the same as a single one. The synonym statement must stay last, because
// EnumerateSchemas leaves it out by running only the first two. Each text ends in a space so that
// a further AND condition can be appended.
constexpr const char16_t *kSchemaStatements[] = {
    u"SELECT DISTINCT OWNER FROM ALL_ALL_TABLES WHERE TABLE_NAME NOT LIKE '%%$%%' AND TABLE_NAME NOT LIKE '%%/%%' "
    u"AND TABLE_NAME NOT LIKE '#Corvane%%' AND TABLE_NAME NOT LIKE '#Tsid%%' AND TABLE_NAME NOT LIKE '#T%%sid%%' ",
    u"SELECT DISTINCT OWNER FROM ALL_VIEWS WHERE VIEW_NAME NOT LIKE '%%$%%' AND VIEW_NAME NOT LIKE '%%/%%' AND "
    u"VIEW_NAME NOT LIKE '#Corvane%%' AND VIEW_NAME NOT LIKE '#Tsid%%' AND VIEW_NAME NOT LIKE '#T%%sid%%' ",
    u"SELECT DISTINCT OWNER FROM ALL_SYNONYMS WHERE SYNONYM_NAME NOT LIKE '%%$%%' AND SYNONYM_NAME NOT LIKE '%%/%%' "
    u"AND SYNONYM_NAME NOT LIKE '#Corvane%%' AND SYNONYM_NAME NOT LIKE '#Tsid%%' AND SYNONYM_NAME NOT LIKE "
    u"'#T%%sid%%' ",
};

constexpr const char16_t *kCountTemplate = u"SELECT COUNT(*) as CountValue FROM (%1)";
// The last three placeholders form one complete condition, either a name comparison or 1 = 1. The
// WHERE clause is therefore never empty, and each later filter can start with AND.
constexpr const char16_t *kTableTemplate = u"SELECT OWNER, %1 FROM %2\nWHERE %3 %4 %5\n";
constexpr const char16_t *kSynonymTemplate = u"SELECT OWNER, SYNONYM_NAME FROM ALL_SYNONYMS WHERE %1 %2 %3";
// The first placeholder is the column and recurs in each condition; the others are name prefixes.
// With TABLE_NAME and "#Corvane", names that start with #Corvane are left out, and the first
// condition drops names that contain a dollar sign.
constexpr const char16_t *kNameFilter = u"\nAND %1 NOT LIKE '%%$%%'\nAND %1 NOT LIKE '%2%%' \nAND %1 NOT LIKE '%3%%' "
                                        u"\nAND %1 NOT LIKE '%4%%' ";

// The owner must match exactly, so only a synonym in the named schema is found. A public synonym
// belongs to PUBLIC and is not found through another schema's name.
constexpr const char16_t *kSynonymTarget =
    u"SELECT TABLE_OWNER, TABLE_NAME, DB_LINK FROM ALL_SYNONYMS WHERE OWNER=%1 AND SYNONYM_NAME=%2";
constexpr const char16_t *kViewCheck = u"SELECT VIEW_NAME FROM ALL_VIEWS WHERE OWNER=%1 AND  VIEW_NAME=%2";
// Only the column descriptions are wanted, so a single row at most is asked for.
constexpr const char16_t *kLinkedMetadataQuery = u"SELECT * FROM %1 WHERE ROWNUM <= 1";
// The referencing and referenced columns of the table's foreign keys, the referenced table's owner
// last: a key may point into another schema (R_OWNER), and a same-named constraint there is not it.
constexpr const char16_t *kForeignKeys =
    u"SELECT B.COLUMN_NAME AS B_COLUMN_NAME,\n     B.TABLE_NAME AS B_TABLE_NAME,\n     C.COLUMN_NAME AS "
    u"C_COLUMN_NAME,\n     C.POSITION AS POSITION,\n     C.CONSTRAINT_NAME AS CONSTRAINT_NAME,\n     B.OWNER AS "
    u"B_OWNER\n   FROM SYS.ALL_CONSTRAINTS A\n     INNER JOIN SYS.ALL_CONS_COLUMNS B ON ((A.R_CONSTRAINT_NAME = "
    u"B.CONSTRAINT_NAME) AND (A.R_OWNER = B.OWNER))\n     INNER JOIN SYS.ALL_CONS_COLUMNS C ON ((A.CONSTRAINT_NAME = "
    u"C.CONSTRAINT_NAME) AND (A.OWNER = C.OWNER) AND (A.TABLE_NAME = C.TABLE_NAME) AND (B.POSITION = "
    u"C.POSITION))\n   WHERE ((A.OWNER = %1)  AND (A.TABLE_NAME = %2) )\n";
// ReadForeignKeysImpl reads the columns by position: 0 to 2 are the referenced column, the
// referenced table and the local column, 3 is the position within the key and 5 the referenced
// owner. A change to the select list has to keep these places.
constexpr std::size_t kForeignKeyColumns = 6;
constexpr const char16_t *kKeySynonyms =
    u"SELECT SYNONYM_NAME, DB_LINK FROM ALL_SYNONYMS WHERE OWNER=%1 AND TABLE_NAME=%2 AND TABLE_OWNER=%3";
constexpr const char16_t *kKeyPrefix = u"_tfk_";
// A numbered name is cut to this length less the digits, then gets an underscore and the number.
// For 7 that is 28 + 1 + 1 characters and for 999 it is 26 + 1 + 3, so it has at most 30 before
// mangling, the classic Oracle limit for identifiers.
constexpr int kLongestKeyBase = 29;
constexpr int kKeyNameAttempts = 999;

TString TextAt(OCIWrapper::ORAResults &results, std::size_t column)
{
    return results.IsNull(column) ? TString() : TString(results.GetString(column));
}

// A statement of the dictionary answered with fewer columns than it selects.
void CheckColumns(const OCIWrapper::ORAResults &results, std::size_t count, const TString &sql)
{
    if (results.GetColumns().size() < count)
        throw DataSourceException(
            u"The Oracle dictionary answered with too few columns: " + sql, DataSourceExceptionTypes::kGeneral);
}

// The first column of the current row as a number, as the client fetched it.
double NumberAt(OCIWrapper::ORAResults &results, const DBNumeric::NumberParser &parser)
{
    // A null counts as 0, so it adds nothing to the total in EnumerateTablesImpl.
    if (results.IsNull(0))
        return 0;
    switch (results.GetColumns()[0].bindType) {
    case 3:
        return results.GetInt(0);
    case 22:
        return results.GetDouble(0);
    case 68:
        return results.GetUInt(0);
    default: {
        // Any other bind type is read as text and parsed; a result the parser marks as special
        // also counts as 0.
        const DataValue value = parser.Utf16ToDouble(TString(results.GetString(0)));
        return value.IsSpecial() ? 0 : value.GetReal();
    }
    }
}

// Meant for numbers from 1 up: 9 gives 1, 10 gives 2 and 999 gives 3.
int DigitsOf(int number)
{
    int digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

} // namespace

TString OCIProtocol::Quote(const TString &text)
{
    // GetDialect throws until a base dialect is set, so catalogue calls that quote a value cannot
    // run before that.
    return GetDialect()->QuoteStringLiteral(text);
}

void OCIProtocol::EnumerateSchemas(const AttributeMap &attributes, std::vector<TString> &names)
{
    EnsureSession();
    const TString schema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    // The schema is used as a LIKE pattern, so a percent sign or underscore in it acts as a
    // wildcard. An empty schema adds no condition and owners of all names are read.
    const TString schemaCondition = schema.empty() ? TString() : u"AND OWNER LIKE " + Quote(schema);
    const std::size_t statementCount = HasCapability(kCapabilitySynonymOwners) ? 3 : 2;
    // An owner may turn up in more than one statement, for tables and again for views; the set
    // keeps it once.
    std::set<TString> owners;
    for (std::size_t index = 0; index < statementCount; ++index) {
        const TString sql = TString(kSchemaStatements[index]) + schemaCondition;
        RefCntPtr<OCIWrapper::ORAResults> results = RunCatalogQuery(sql);
        CheckColumns(*results, 1, sql);
        while (results->Next()) {
            if (!results->IsNull(0))
                owners.insert(TString(results->GetString(0)));
        }
    }
    // The owners are added to what the caller already had in the vector, and the whole vector is
    // then sorted, earlier entries included.
    names.insert(names.end(), owners.begin(), owners.end());
    std::sort(names.begin(), names.end());
}

RefCntPtr<TupleSource> OCIProtocol::EnumerateTables(const AttributeMap &attributes)
{
    std::vector<QualifiedName> names;
    EnumerateTablesImpl(attributes, names, false);
    return MakeEnumerateTablesTupleSource(names);
}

std::int64_t OCIProtocol::CountTables(const AttributeMap &attributes)
{
    // With countOnly set the names are never filled, so this vector only satisfies the signature.
    std::vector<QualifiedName> scratch;
    return EnumerateTablesImpl(attributes, scratch, true);
}

std::uint32_t OCIProtocol::EnumerateTablesImpl(
    const AttributeMap &attributes, std::vector<QualifiedName> &names, bool countOnly)
{
    EnsureSession();
    const bool includeSystem =
        LookupString(attributes, ProtocolQueryAttributes::attrIncludeSystemTables).EqualsNoCase(u"true");
    const TString pattern = LookupString(attributes, DataConnectionAttrs::attrTablename);
    // The pattern is quoted even when it is empty, so this method needs a dialect in any case.
    const TString quotedPattern = Quote(pattern);
    const auto schemaFound = attributes.find(DataConnectionAttrs::attrSchema);
    // A schema attribute that is present but empty is not the same as a missing one: only a
    // missing attribute lets the search run across schemas.
    const bool hasSchema = schemaFound != attributes.end();
    const TString schema = hasSchema ? schemaFound->second : TString();

    // The filters are appended after the templates are formatted: a quoted name may hold "%1".
    TString ownerFilter;
    TString synonymFilter;
    if (!hasSchema) {
        if (!includeSystem)
            ownerFilter = TFormatString(u" NOT IN (%1)").arg(OracleConstants::excludeSchemas);
    } else {
        // For schema SCOTT with HR as the current schema and system tables included, tables and
        // views are filtered by OWNER IN ('SCOTT','HR'), while synonyms are taken from SCOTT
        // alone.
        TString owners = Quote(schema);
        if (includeSystem && !schema.EqualsNoCase(m_currentSchema))
            owners += u"," + Quote(m_currentSchema);
        ownerFilter = u" IN (" + owners + u")";
        synonymFilter = u"\nAND OWNER=" + Quote(schema);
    }
    TString tableFilter = ownerFilter.empty() ? TString() : u"\nAND OWNER " + ownerFilter;
    // Without a schema, synonyms fall back to the owner filter of the tables. That filter is
    // itself empty when system tables are included, so no owner is left out then.
    TString synonymTail = !synonymFilter.empty() ? synonymFilter : tableFilter;
    TString nameFilter;
    if (!includeSystem) {
        // Synonyms for objects of the excluded schemas are hidden too, unless the requested schema
        // itself appears in that list; its synonyms are then kept.
        if (hasSchema && !schema.empty() &&
            !TString(OracleConstants::excludeSchemas).contains(schema, TString::CaseSensitive))
            synonymTail += TFormatString(u" AND TABLE_OWNER NOT IN (%1)").arg(OracleConstants::excludeSchemas);
        nameFilter = kNameFilter;
    }
    const auto formatNameFilter = [&](const char16_t *column) -> TString {
        if (nameFilter.empty())
            return TString();
        return TFormatString(nameFilter).arg(column).arg(u"#Corvane").arg(u"#Tsid:").arg(u"#T%sid:");
    };
    const auto wrap = [&](const TString &sql) {
        return countOnly ? TString(TFormatString(kCountTemplate).arg(sql)) : sql;
    };

    std::vector<TString> statements;
    for (const auto &[column, view] : {std::pair{u"TABLE_NAME", u"ALL_ALL_TABLES"}, {u"VIEW_NAME", u"ALL_VIEWS"}}) {
        TFormatString table(kTableTemplate);
        table.arg(column).arg(view);
        // Without a pattern the condition becomes 1 = 1, which is true for each row and leaves the
        // selection to the filters appended below.
        if (pattern.empty())
            table.arg(u"1").arg(u"=").arg(u"1");
        else
            table.arg(column).arg(u"like").arg(quotedPattern);
        // The count is wrapped around the finished statement, filters included, so counting and
        // listing apply the same conditions.
        statements.push_back(wrap(TString(table) + tableFilter + formatNameFilter(column)));
    }
    if (HasCapability(kCapabilityListSynonyms)) {
        TFormatString synonym(kSynonymTemplate);
        if (pattern.empty())
            synonym.arg(u"1").arg(u"=").arg(u"1");
        else
            synonym.arg(u"SYNONYM_NAME").arg(u"like").arg(quotedPattern);
        statements.push_back(wrap(TString(synonym) + synonymTail + formatNameFilter(u"TABLE_NAME")));
    }

    if (countOnly) {
        const DBNumeric::NumberParser parser(m_localeDB);
        // The counts of the separate statements are simply added, whereas the listing below
        // collects its names in a set.
        double total = 0;
        for (const TString &sql : statements) {
            RefCntPtr<OCIWrapper::ORAResults> results = RunCatalogQuery(sql);
            CheckColumns(*results, 1, sql);
            // A statement without a row adds nothing. The value is cut to a whole number before it
            // is added.
            if (results->Next())
                total += static_cast<double>(static_cast<std::int64_t>(NumberAt(*results, parser)));
        }
        return static_cast<std::uint32_t>(total);
    }
    std::set<QualifiedName> found;
    for (const TString &sql : statements) {
        RefCntPtr<OCIWrapper::ORAResults> results = RunCatalogQuery(sql);
        CheckColumns(*results, 2, sql);
        while (results->Next()) {
            // A row that lacks its owner or its name cannot form a qualified name and is passed
            // over.
            if (!results->IsNull(0) && !results->IsNull(1))
                found.insert(QualifiedName({TString(results->GetString(0)), TString(results->GetString(1))}));
        }
    }
    // Unlike EnumerateSchemas, this replaces what the caller's vector held. The names come out in
    // the set's order, without duplicates.
    names.assign(found.begin(), found.end());
    return static_cast<std::uint32_t>(names.size());
}

// One step is resolved: if APP.EMP is a synonym for HR.EMPLOYEES, the result is HR and EMPLOYEES,
// and a target that is itself a synonym is not followed further. viaLink is reset first, so the
// caller's old value does not matter.
std::pair<TString, TString> OCIProtocol::ResolveLocalSynonym(const TString &schema, const TString &table, bool &viaLink)
{
    viaLink = false;
    const TString sql = TFormatString(kSynonymTarget).arg(Quote(schema)).arg(Quote(table));
    RefCntPtr<OCIWrapper::ORAResults> results = RunCatalogQuery(sql);
    CheckColumns(*results, 3, sql);
    if (!results->Next())
        return {schema, table};
    // A target behind a database link cannot be looked up in the local dictionary under its own
    // name. The synonym's name is returned instead, and viaLink tells the caller that nothing was
    // resolved.
    if (!results->IsNull(2)) {
        viaLink = true;
        return {schema, table};
    }
    return {TextAt(*results, 0), TextAt(*results, 1)};
}

void OCIProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    EnsureSession();
    const TString requestedSchema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    const TString requestedTable = LookupString(attributes, DataConnectionAttrs::attrTablename);
    RefCntPtr<OCIWrapper::ORASchemaInfo> describer = m_session->MakeSchemaInfo();
    bool viaLink = false;
    const auto [schema, table] = ResolveLocalSynonym(requestedSchema, requestedTable, viaLink);
    std::vector<TString> components;
    // An empty schema is left out of the components, so the quoted name consists of the table
    // alone.
    if (!schema.empty())
        components.push_back(schema);
    components.push_back(table);
    const TString objectName = GetDialect()->QuoteQualifiedName(QualifiedName(components));
    if (viaLink) {
        // Over a database link only a query can tell the columns; the link has no keys to read.
        const RawQuery query(TFormatString(kLinkedMetadataQuery).arg(objectName), false, false, false, true);
        // The query names the synonym itself, since ResolveLocalSynonym returned the requested
        // name, and the server follows the link.
        ReadMetadata(query, records);
        return;
    }
    const TString sql = TFormatString(kViewCheck).arg(Quote(schema)).arg(Quote(table));
    // Any row means that the resolved object is a view, which the describe call has to be told.
    const bool isView = RunCatalogQuery(sql)->Next();
    std::vector<OCIWrapper::ORAColumnInfo> columns;
    describer->Describe(columns, objectName.c_str(), isView);
    for (const OCIWrapper::ORAColumnInfo &column : columns)
        records.push_back(MakeMetadataRecord(column, m_collation));
    // Keys are looked up under the resolved name, while the attributes still carry the requested
    // one for the records. They are appended after the columns.
    ReadForeignKeysImpl(attributes, records, schema, table);
}

void OCIProtocol::ReadMetadataImpl(const RawQuery &query, std::vector<MetadataRecord> &records)
{
    EnsureSession();
    Protocol::LogCommand(query.GetQueryString(), AttributeMap());
    // The statement is run on a task as in RunQueryImpl, but only the column descriptions of its
    // result are used; no row is read here.
    RefCntPtr<OCIExecuteQueryTask> task(
        new OCIExecuteQueryTask(m_session->Prepare(query.GetQueryString(), query.IsCommand()), this));
    AsyncTaskSvc::ExecuteTaskWithProgress(LookupTStr(kReadingMetadataCaption), task, 0);
    const RefCntPtr<OCIWrapper::ORAResults> results = task->GetResults();
    // Without a result set there are no columns to describe, and records stays as it was.
    if (!results)
        return;
    for (const OCIWrapper::ORAColumnInfo &column : results->GetColumns())
        records.push_back(MakeMetadataRecord(column, m_collation));
}

void OCIProtocol::ReadForeignKeys(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    EnsureSession();
    bool viaLink = false;
    const auto [schema, table] = ResolveLocalSynonym(LookupString(attributes, DataConnectionAttrs::attrSchema),
        LookupString(attributes, DataConnectionAttrs::attrTablename), viaLink);
    // viaLink is not consulted: for a linked synonym the resolved name equals the requested one,
    // and the lookup runs with that.
    ReadForeignKeysImpl(attributes, records, schema, table);
}

void OCIProtocol::ReadForeignKeysImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records,
    const TString &resolvedSchema, const TString &resolvedTable)
{
    if (HasCapability(kCapabilityNoForeignKeys))
        return;
    const TString requestedSchema = LookupString(attributes, DataConnectionAttrs::attrSchema);
    const TString requestedTable = LookupString(attributes, DataConnectionAttrs::attrTablename);
    // The dictionary knows the constraints by the real table, hence the resolved names here. The
    // records below use the requested names instead: for APP.EMP standing for HR.EMPLOYEES, keys
    // of HR.EMPLOYEES are reported as keys of APP.EMP.
    const TString sql = TFormatString(kForeignKeys).arg(Quote(resolvedSchema)).arg(Quote(resolvedTable));
    OCITupleSource rows(RunCatalogQuery(sql), {}, m_collation, m_localeDB);
    if (rows.GetColumnCount() < kForeignKeyColumns)
        throw DataSourceException(
            u"The Oracle dictionary answered with too few columns: " + sql, DataSourceExceptionTypes::kGeneral);
    // The set lives for one call, so key names are made unique among the keys of one table only.
    std::set<TString> namesInUse;
    while (rows.HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows.NextTuple();
        const TString referencedColumn = row->GetDataValue(0).GetString();
        const TString referencedTable = row->GetDataValue(1).GetString();
        const TString localColumn = row->GetDataValue(2).GetString();
        const DataValue position = row->GetDataValue(3);
        const TString referencedOwner = row->GetDataValue(5).GetString();
        const QualifiedName local({requestedSchema, requestedTable, localColumn});
        AddForeignKeyRecord(records, local, QualifiedName({referencedOwner, referencedTable, referencedColumn}),
            MakeUniqueKeyName(requestedTable, referencedTable, kKeyPrefix, namesInUse), position);

        // The referenced table may also be reachable through synonyms in the requested schema.
        // Each of them gets a record of its own, so the relation is also known under the synonym's
        // name.
        const TString synonymSql = TFormatString(kKeySynonyms)
                                       .arg(Quote(requestedSchema))
                                       .arg(Quote(referencedTable))
                                       .arg(Quote(referencedOwner));
        RefCntPtr<OCIWrapper::ORAResults> synonyms = RunCatalogQuery(synonymSql);
        CheckColumns(*synonyms, 2, synonymSql);
        while (synonyms->Next()) {
            // A synonym with a database link points to a remote object that merely has the same
            // owner and name, so it is not the referenced table.
            if (!synonyms->IsNull(1))
                continue;
            const TString synonym = TextAt(*synonyms, 0);
            AddForeignKeyRecord(records, local, QualifiedName({requestedSchema, synonym, referencedColumn}),
                MakeUniqueKeyName(requestedTable, synonym, kKeyPrefix, namesInUse), position);
        }
    }
}

void OCIProtocol::AddForeignKeyRecord(std::vector<MetadataRecord> &records, const QualifiedName &local,
    const QualifiedName &parent, const TString &key, const DataValue &position)
{
    MetadataRecord record(MetadataRecordClass::ForeignKey, key, 0, DT_UNKNOWN);
    record.SetLocalName(local);
    record.SetParentName(parent);
    // The ordinal is the column's place within its key, which the dictionary delivers as a number
    // and the record holds as an integer.
    record.SetOrdinal(static_cast<int32_t>(position.GetReal()));
    records.push_back(std::move(record));
}

TString OCIProtocol::MakeUniqueKeyName(
    const TString &table, const TString &referenced, const TString &prefix, std::set<TString> &namesInUse)
{
    const SQLDialect *dialect = GetDialect();
    // Table ORDERS and referenced table CUSTOMERS give "_tfk_ORDERS_CUSTOMERS" before mangling. If
    // that is taken, the next try is "_tfk_ORDERS_CUSTOMERS_1"; the base is shortened only when
    // the whole would become too long.
    TString name = dialect->MangleIdentifier(TFormatString(u"%1%2_%3").arg(prefix).arg(table).arg(referenced));
    name.TrimLeft();
    TString chosen = name;
    if (namesInUse.count(name)) {
        // The lowest free number wins. The search ends at 999, after which the unnumbered name is
        // returned.
        for (int number = 1; number <= kKeyNameAttempts; ++number) {
            const TString candidate = dialect->MangleIdentifier(
                TFormatString(u"%1_%2")
                    .arg(name.left(static_cast<TString::size_type>(kLongestKeyBase - DigitsOf(number))))
                    .arg(TString::number(number)));
            // The mangled form is compared, because that is the form stored in the set.
            if (!namesInUse.count(candidate)) {
                chosen = candidate;
                break;
            }
        }
    }
    // The name is recorded here, so a caller only has to pass the same set again to keep later
    // names distinct.
    namesInUse.insert(chosen);
    return chosen;
}
