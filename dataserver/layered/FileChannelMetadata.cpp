/*
 * Answers metadata requests for a served data source. A request naming a temp table is answered
 * from that table's column definitions; otherwise the records come from a build that runs once and
 * is kept in m_metadata under the layered class value. The build turns the data source's columns
 * into records first, noting which fields must vanish from the XML definition, and then appends
 * one data-source record. That last record carries the reduced definition, the dialect, the
 * collation, the capabilities and the flags for content that depends on the user or on transient
 * data.
 */
#include "dataserver/layered/FileChannel.h"

#include "platform/corcore/AppOptions.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DialectFormatter.h"
#include "platform/cordata/DialectPropertiesFormatter.h"
#include "platform/cordata/ExpressionColumnInfo.h"
#include "platform/cordata/FieldValidator.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/IdentityHelper.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/TransientDataHelper.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"

#include <optional>
#include <set>

namespace LayeredProtocolNs {

namespace {

constexpr const char16_t *kCollationAttr = u"collation";
// The first server version that gets the full dialect definition: WriteDialectAttributes sends it
// at 1.3.0 and 1.4.0, while 1.2.9 still gets class and version attributes.
const VersionNumber kDialectDefinitionVersion(1, 3, 0);

// Wraps text for a record attribute under the unknown collation, so the attribute claims no sort
// rules of its own.
DataValue TextValue(const TString &text)
{
    return DataValue(GetUnknownCollation(), text);
}

// Selects which of the connection's three capability questions HasCapability asks: HasCapability,
// AnyHaveCapability or AllHaveCapability.
enum class CapabilityScope { Own, Any, All };

// A capability the data-source record announces, when the data connection has it.
struct CapabilityAttribute
{
    const char16_t *name;
    int capability;
    CapabilityScope scope;
};

// Attributes set before the root connection's star-schema attribute. An entry is written as true
// or left out, so a reader must take a missing name as "not supported".
constexpr CapabilityAttribute kCapabilitiesBeforeRoot[] = {
    {u"CAP_QUERY_SUBQUERY_QUERY_CONTEXT", 69, CapabilityScope::Own},
    {u"CAP_QUERY_SUBQUERIES", 66, CapabilityScope::Own},
    {u"CAP_QUERY_SORT_BY", 63, CapabilityScope::All},
    {u"CAP_64BIT_CALCULATIONS", 11, CapabilityScope::All},
};
// Asked of the root connection rather than the data connection, which is why it stands outside the
// tables.
constexpr int kCapabilityPreserveStarSchema = 290;
constexpr CapabilityAttribute kCapabilitiesAfterRoot[] = {
    {u"CAP_QUERY_COLLATION_RETURNED", 49, CapabilityScope::All},
    {u"CAP_QUERY_EMPTY_DOMAIN_TOP", 371, CapabilityScope::Own},
    {u"CAP_QUERY_SUPPRESS_CHECK_DOMAIN_LITERALS_THRESHOLD", 370, CapabilityScope::Any},
    {u"CAP_QUERY_SUPPRESS_NULL_CHECK_QUERIES", 84, CapabilityScope::Any},
};
// Also a precondition for announcing remote mapping tables, so it is read once and reused there.
// This and the next constants stay out of the tables because they depend on the temp-table option
// and some are written as an explicit false.
constexpr int kCapabilityTempTables = 14;
constexpr int kCapabilityRemoteMappingTables = 325;
constexpr int kCapabilityPreferLocalMappingTables = 326;
constexpr int kCapabilityAlwaysLocalMappingTables = 327;
constexpr int kCapabilityExtractRanges = 44;
constexpr int kCapabilityQueryFusion = 369;
constexpr CapabilityAttribute kSplitCapabilities[] = {
    {u"CAP_SUPPORTS_SPLIT_FROM_LEFT", 367, CapabilityScope::All},
    {u"CAP_SUPPORTS_SPLIT_FROM_RIGHT", 368, CapabilityScope::All},
};
// Written as true or false, unlike the split entries, which are absent when unsupported.
constexpr int kCapabilityLodJoins = 366;

// Own leaves the switch and shares the final return, so a value is returned on each path.
bool HasCapability(const DataConnection &connection, int capability, CapabilityScope scope)
{
    switch (scope) {
    case CapabilityScope::Any:
        return connection.AnyHaveCapability(capability);
    case CapabilityScope::All:
        return connection.AllHaveCapability(capability);
    case CapabilityScope::Own:
        break;
    }
    return connection.HasCapability(capability);
}

// Walks the half-open range from begin up to, but not including, end and writes just the
// capabilities the connection has.
void WriteCapabilities(MetadataRecord &record, const DataConnection &connection, const CapabilityAttribute *begin,
    const CapabilityAttribute *end)
{
    for (const CapabilityAttribute *entry = begin; entry != end; ++entry)
        if (HasCapability(connection, entry->capability, entry->scope))
            record.SetAttribute(entry->name, DataValue(true));
}

// The definition as the client may see it: no connection details, no extract, no filters, no
// group that depends on who asks, and none of the fields the column records leave out.
void ReduceDocument(
    DOM &document, const DataSource &dataSource, const NamespaceEditor &names, const std::set<FieldName> &omitted)
{
    // Neither this element nor its connection child is tested for null here: ReadMetadataImpl
    // confirms that both exist before it calls.
    DOMElement *element = document.GetElement(TString(XMLTokens::attrDatasource));
    element->SetAttribute(XMLTokens::attrSourceVersion, element->GetAttribute(XMLTokens::attrVersion));
    DOMElement *connection = element->GetChild(TString(XMLTokens::tagConnection));
    // The connection element itself stays, emptied of attributes and children, so the definition
    // keeps its shape without saying how to connect.
    connection->ClearAttributes();
    connection->RemoveChildren();
    if (DOMElement *extract = element->GetChild(TString(XMLTokens::tagExtract)))
        element->RemoveChild(extract);
    element->RemoveChildren(TString(XMLTokens::tagFilter));
    for (DOMElement *group : element->GetChildren(TString(XMLTokens::tagGroup))) {
        // A group without a name cannot be matched to a column, so it is left in place.
        if (!group->HasAttribute(XMLTokens::attrName))
            continue;
        const FieldName name = FieldName::ParseLocal(group->GetAttribute(XMLTokens::attrName));
        const RefCntPtr<Column> column = dataSource.GetColumn(name);
        // Such a group is logged and stays in the document. The test also guards the dereference
        // of column in the user check below.
        if (!column || !column->IsCategoricalBin()) {
            LogMessage(TLog::Information,
                TString(u"FileChannel::ReadMetadataImpl: Warning: the data source does not contain a Group named '") +
                    name.GetLeafValue() + u"'");
            continue;
        }
        // Removes the group's element from the XML alone. Its column record is decided separately
        // in ReadMetadataImpl and can still go out, marked as user-dependent and without a
        // formula.
        if (IdentityHelper::FieldReferencesUser(names, *column))
            element->RemoveChild(group);
    }
    // Attribute text is parsed into a FieldName before the lookup, because the set holds parsed
    // names and not their written form.
    for (DOMElement *column : element->GetChildren(TString(XMLTokens::tagColumn)))
        if (omitted.count(FieldName::ParseLocal(column->GetAttribute(XMLTokens::attrName))) != 0)
            element->RemoveChild(column);
}

} // namespace

// Fills records either from a temp table or from the cached build. If neither form of a temp
// table's name is known it throws, and records is left as it was.
void FileChannel::ReadMetadata(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    const auto table = attributes.find(DataConnectionAttrs::attrTablename);
    // A missing table name and the layered class value both mean the data source as a whole; any
    // other value is taken as a temp table.
    if (table != attributes.end() && table->second != SQLLayeredConstants::valueClassAttr) {
        // Answered from the session's own definition: the channel may be another session's too.
        std::optional<std::vector<MetadataRecord>> columns =
            FindTempTableColumns(QualifiedName::ParseLocal(table->second));
        // The name is tried as a local qualified name first and as unquoted text second. An empty
        // optional means "not found"; a table found with zero columns is an answer and is not
        // looked up again.
        if (!columns)
            columns = FindTempTableColumns(QualifiedName::ParseUnquoted(table->second));
        if (!columns) {
            const TString message(u"Cannot read metadata for temp table");
            LogMessage(TLog::Information, message);
            throw DataSourceException(message, DataSourceExceptionTypes::kGeneral);
        }
        records = std::move(*columns);
        return;
    }
    ReadMetadataImpl();
    const auto m = m_metadata.find(SQLLayeredConstants::valueClassAttr);
    COR_CHECK(m != m_metadata.end());
    // Copied, not moved, since the cache entry has to serve later calls and the query paths.
    records = m->second;
}

// Builds the records once; later calls return at the first test. The cache entry is written by the
// last statement, so an exception on the way leaves no partial entry and the next call starts
// over.
void FileChannel::ReadMetadataImpl()
{
    if (m_metadata.count(SQLLayeredConstants::valueClassAttr) != 0)
        return;
    const RefCntPtr<DataSource> dataSource = LoadDataSource();
    // The set drops duplicate names and fixes the order: column records come out sorted by
    // FieldName, whatever order the data source lists them in.
    std::set<FieldName> names;
    for (const RefCntPtr<Column> &column : dataSource->GetColumns())
        names.insert(column->GetName());

    // The editor gives the validator and the reference checks their view of the names. Parameters
    // are added to it as well, so a formula that uses one can be resolved.
    MinTempNamespaceEditor editor;
    editor.AddDataSource(dataSource);
    if (m_paramDS)
        editor.AddDataSource(m_paramDS);
    const FieldValidator validator(editor);
    std::set<FieldName> omitted;
    const RefCntPtr<DataConnection> &dc = dataSource->GetDataConnection();
    COR_CHECK(dc);

    std::vector<MetadataRecord> records;
    for (const FieldName &name : names) {
        const RefCntPtr<Column> column = dataSource->GetColumn(name);
        // The result is discarded. The call comes first so that any collation it settles is in
        // place before the record is built and HasCollation is asked.
        if (column->GetDataType() == DT_STRING)
            (void)column->GetCollation(true);
        MetadataRecord record = dataSource->GetMetadataFromColumn(*dc, *column);
        if (column->HasCollation())
            record.SetCollation(column->GetCollation(true));
        const bool referencesUser = IdentityHelper::FieldReferencesUser(editor, *column);
        if (referencesUser)
            record.SetAttribute(DataConnectionAttrs::attrReferencesUser, DataValue(true));
        if (TransientDataHelper::FieldReferencesTransientData(editor, *column))
            record.SetAttribute(DataConnectionAttrs::attrReferencesTransientData, DataValue(true));

        // Database columns skip this whole block. Of the others, calculations, groups and bins go
        // on, while table calculations and remaining classes get no record.
        const ColumnClass columnClass = column->GetColumnClass();
        if (columnClass != kColumnClassDatabase) {
            const bool calculated = columnClass == kColumnClassCalculation || columnClass == kColumnClassGroup ||
                columnClass == kColumnClassBin;
            if (!calculated || column->IsTableCalc())
                continue;
            // The analysis exists just for columns with expression info. Without it info stays
            // empty, the validity and locality tests are passed over, and the column is kept.
            const std::optional<Expression::ColumnInfo> info = column->HasExprInfo()
                ? std::optional<Expression::ColumnInfo>(std::in_place, validator, *dataSource, *column)
                : std::nullopt;
            if (info && !info->IsValid()) {
                LogMessage(
                    TLog::Information, TString(u"Omitting invalid calculated field ") + column->GetCaption() + u".");
                continue;
            }
            if (info && info->IsLocal()) {
                LogMessage(
                    TLog::Information, TString(u"Omitting local calculated field ") + column->GetCaption() + u".");
                continue;
            }
            // Decides what the client learns of a calculated field. A user-dependent one goes out
            // without its formula; a group whose two-part name, data source then leaf, fails
            // validation goes out hidden; the rest carry their formula.
            if (referencesUser) {
                if (info && info->HasDimNodes()) {
                    LogMessage(TLog::Information,
                        TString(u"Omitting calculated field including LODCalc ") + column->GetCaption() + u".");
                    // This is the one skip that also takes the column out of the XML definition,
                    // through ReduceDocument. The invalid, local and table-calculation skips above
                    // drop the record alone.
                    omitted.insert(name);
                    continue;
                }
                record.SetFamilyName(TString());
            } else if (column->IsCategoricalBin() &&
                !validator.IsValidUniqueName(FieldName(QualifiedName({dataSource->GetName(), name.GetLeafValue()})))) {
                LogMessage(TLog::Information, TString(u"Omitting invalid group ") + column->GetCaption() + u".");
                record.SetHidden(true);
            } else {
                record.SetAttribute(XMLTokens::attrFormula, TextValue(column->GetFormula()));
            }
        }
        // To the client the served field's local name is the remote column. A field whose leaf
        // name is Profit gets Profit as remote name and, read back from it, as remote alias.
        record.SetRemoteName(record.GetLocalName().GetLeafValue());
        record.SetRemoteAlias(record.GetRemoteName());
        // A caption set by the user wins over the server's; with neither, the record's server
        // caption is left as built.
        if (column->HasUserCaption())
            record.SetServerCaption(column->GetUserCaption());
        else if (column->HasServerCaption())
            record.SetServerCaption(column->GetServerCaption());
        record.SetLayered(true);
        records.push_back(std::move(record));
    }

    MetadataRecord sourceRecord(MetadataRecordClass::DataSource, TString(), 0, DT_UNKNOWN);
    DOM document;
    // If the definition does not parse, or has no data source element or connection child, the XML
    // attribute is left out and the rest of the record is still sent.
    if (document.SetFromXMLString(GetDataSourceXML(), TString())) {
        DOMElement *element = document.GetElement(TString(XMLTokens::attrDatasource));
        if (element && element->GetChild(TString(XMLTokens::tagConnection))) {
            ReduceDocument(document, *dataSource, editor, omitted);
            XMLStringFormatter formatter{TString(), TString()};
            XMLFormatter::FormatDOM(formatter, document, false, true);
            sourceRecord.SetAttribute(XMLTokens::attrDatasource, TextValue(formatter.GetOutput()));
        }
    }

    sourceRecord.SetAttribute(SQLLayeredConstants::attrExtractActive, DataValue(dataSource->HasActiveExtract()));
    WriteDialectAttributes(sourceRecord);
    const Collation collation = GetCollation();
    sourceRecord.SetAttribute(kCollationAttr, TextValue(collation.GetName()));
    sourceRecord.SetAttribute(XMLTokens::attrCharset, DataValue(static_cast<int64_t>(collation.GetCharsetID())));
    WriteCapabilities(sourceRecord, *dc, std::begin(kCapabilitiesBeforeRoot), std::end(kCapabilitiesBeforeRoot));
    // The root connection may be null and is tested here, unlike dc, which was checked above.
    if (dataSource->GetMutableRootConnection() &&
        dataSource->GetMutableRootConnection()->HasCapability(kCapabilityPreserveStarSchema))
        sourceRecord.SetAttribute(u"CAP_EXTRACT_PRESERVE_STAR_SCHEMA", DataValue(true));
    WriteCapabilities(sourceRecord, *dc, std::begin(kCapabilitiesAfterRoot), std::end(kCapabilitiesAfterRoot));
    // With the option off, none of these attributes appear. With it on, temp tables and extract
    // ranges are written when present, while the mapping-table and fusion attributes are written
    // either way.
    if (corvane::appoptions::DataserverTempTablesEnabled()) {
        const bool tempTables = dc->HasCapability(kCapabilityTempTables);
        if (tempTables)
            sourceRecord.SetAttribute(u"CAP_CREATE_TEMP_TABLES", DataValue(true));
        // Remote mapping tables need temp tables to live in: a connection with capability 325 but
        // not 14 is announced as false.
        sourceRecord.SetAttribute(u"CAP_QUERY_BLENDING_REMOTE_MAPPING_TABLES",
            DataValue(tempTables && dc->HasCapability(kCapabilityRemoteMappingTables)));
        sourceRecord.SetAttribute(u"CAP_QUERY_BLENDING_PREFER_LOCAL_MAPPING_TABLES",
            DataValue(dc->AnyHaveCapability(kCapabilityPreferLocalMappingTables)));
        sourceRecord.SetAttribute(u"CAP_QUERY_BLENDING_ALWAYS_USE_LOCAL_MAPPING_TABLES",
            DataValue(dc->AnyHaveCapability(kCapabilityAlwaysLocalMappingTables)));
        if (dc->HasCapability(kCapabilityExtractRanges))
            sourceRecord.SetAttribute(u"CAP_QUERY_EXTRACT_RANGES", DataValue(true));
        sourceRecord.SetAttribute(u"CAP_QUERY_USE_QUERY_FUSION", DataValue(dc->HasCapability(kCapabilityQueryFusion)));
    }
    WriteCapabilities(sourceRecord, *dc, std::begin(kSplitCapabilities), std::end(kSplitCapabilities));
    sourceRecord.SetAttribute(SQLLayeredConstants::attrFastGetServerTime, DataValue(true));
    if (const DBVariablesRef &variables = dc->GetVariables(); variables && variables->GetVariableCount() > 0)
        sourceRecord.SetAttribute(DataConnectionAttrs::attrDatabaseVariables,
            TextValue(DBVariablesDataModelBuilder::ToXMLString(*variables, false)));
    sourceRecord.SetAttribute(u"CAP_QUERY_SUPPORTS_LODJOINS", DataValue(dc->AllHaveCapability(kCapabilityLodJoins)));
    if (dc->HasDataUpdateTime())
        sourceRecord.SetAttribute(DataConnectionAttrs::attrDataUpdateTime, TextValue(dc->GetDataUpdateTime().Format()));
    // An impersonating connection makes the data source user-dependent even when no filter
    // mentions the user.
    if (IdentityHelper::DataSourceFilterReferencesUser(*dataSource) ||
        DataConnectionAuthentication::HasImpersonateAuthMode(
            dataSource->GetRootConnection()->GetConnectionAttributes()))
        sourceRecord.SetAttribute(DataConnectionAttrs::attrReferencesUser, DataValue(true));
    if (TransientDataHelper::DataSourceFilterReferencesTransientData(*dataSource))
        sourceRecord.SetAttribute(DataConnectionAttrs::attrReferencesTransientData, DataValue(true));
    records.push_back(std::move(sourceRecord));
    // The data-source record is last in the list, after the columns. Storing under this key is
    // what makes the test at the top of the method succeed next time.
    m_metadata[SQLLayeredConstants::valueClassAttr] = std::move(records);
}

// Describes the dialect in the form the server version calls for. It reads m_ds and GetBaseDialect
// itself instead of taking them as arguments, so the data source must be loaded before the call.
void FileChannel::WriteDialectAttributes(MetadataRecord &record)
{
    if (!(GetServerVersion() < kDialectDefinitionVersion)) {
        FeatureFlags::AssertOn(FeatureIds::kDataServerProtocol13);
        COR_CHECK(m_ds);
        const RefCntPtr<DataConnection> &dc = m_ds->GetDataConnection();
        COR_CHECK(dc);
        XMLStringFormatter formatter{TString(), TString()};
        DialectFormatter(formatter).Format(*dc);
        record.SetAttribute(DialectFormatter::tagDialectDefinition, TextValue(formatter.GetOutput()));
        return;
    }
    const BaseDialect *dialect = GetBaseDialect();
    COR_CHECK(dialect);
    record.SetAttribute(DataConnectionAttrs::attrClass, TextValue(dialect->GetClass()));
    record.SetAttribute(XMLTokens::attrVersion, TextValue(dialect->GetVersion().GetAsString()));
    // For other classes, class and version are the whole answer. A generic ODBC dialect is a
    // detected one, so its properties have to be sent along as XML.
    if (dialect->GetClass() != GenericODBCConstants::valueClassAttr)
        return;
    // A dialect that reports the generic ODBC class must really be the detected type; the check
    // stops the call before a null pointer is used.
    const auto *odbcDialect = dynamic_cast<const GenericODBCDetectedDialect *>(dialect);
    COR_CHECK(odbcDialect);
    const GenericODBC::DialectProperties properties = odbcDialect->GetDialectProperties();
    XMLStringFormatter formatter{TString(), TString()};
    DialectPropertiesFormatter::OutputProperties(formatter, properties);
    record.SetAttribute(DialectPropertiesFormatter::tagDialect, TextValue(formatter.GetOutput()));
}

} // namespace LayeredProtocolNs
