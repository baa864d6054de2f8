// The SAP HANA connection's variables: their definitions from the modelling catalogue's variable
// view, and the values a user may pick for each.
#include "connectors/hana/HanaConnection.h"
#include "connectors/hana/HanaDialect.h"
#include "connectors/hana/HanaProtocolHelpers.h"
#include "connectors/hana/VariableViewRecord.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

namespace {

namespace Attrs = DataConnectionAttrs;
namespace RecordAttrs = MetadataRecordAttributes;

// The statements below ask for variables through this capability: without it a view name that
// yields nothing is not looked up as a public synonym, and EnumerateVariables answers null
// straight away.
constexpr int kVariableCapabilitySynonyms = 21;
constexpr int kVariableCapabilityExpressionQuery = 298;
constexpr int kVariableCapabilityDescriptions = 305;
constexpr std::uint32_t kIntervalOperatorText = 2085596779;
// Must equal the number of expressions in kVariableViewColumnlist, the MAP call counting as one.
// ReadRecord addresses cells by fixed positions 0 to 16 and skips 3, so a column added, dropped or
// moved has to change the list, this count and those positions together; a row of another width
// ends the reading.
constexpr std::size_t kVariableViewColumns = 17;
// Goes into TOP of kAttributeValueStatement. As that statement sorts by its first column, a larger
// set is cut to the lowest values, and with a label column it is the distinct pairs of value and
// label that are counted, so a value with two labels takes two places.
constexpr int kAttributeValueLimit = 5000;

// %1 is the column list and %2 the literal of the view's full name. The catalogue keeps package
// and view apart, so they are joined for the comparison: CATALOG_NAME sales and CUBE_NAME ORDERS
// match the table leaf 'sales/ORDERS'. ORDER is quoted because it is a reserved word, and with
// DISTINCT it must also be in the select list.
constexpr const char16_t *kVariableViewStatement =
    u"SELECT DISTINCT %1\nFROM _SYS_BI.BIMC_VARIABLE_VIEW\nWHERE (CATALOG_NAME || '/' || CUBE_NAME) = %2\n"
    u"ORDER BY \"ORDER\"";
constexpr const char16_t *kExpressionDefaultStatement =
    u"MDX SELECT VARIABLE_NAME, DEFAULT_VALUE\nFROM BIMC_VARIABLE_VIEW\n"
    u"WHERE (CATALOG_NAME || '/' || CUBE_NAME) = %1 AND IS_EXPRESSION = 1";
// %1 is a comma-separated run of finished string literals, each of the form object, slash,
// property. An empty run would leave "in ()", which is not valid SQL, so GetLabelColumns returns
// before formatting when it has no keys.
constexpr const char16_t *kLabelColumnStatement =
    u"SELECT DISTINCT COLUMNOBJECT_NAME, PROPERTY_NAME, COLUMN_NAME\nFROM _SYS_BI.BIMC_PROPERTIES\n"
    u"WHERE COLUMN_FLAG = 'Dimension Description Attribute'\nAND PROPERTY_TYPE = 4\n"
    u"AND (COLUMNOBJECT_NAME || '/' || PROPERTY_NAME) in (%1)";
// %2 and %3 are literals, %5 the quoted attribute: the attribute stands once as a value and once
// as a name, each quoted as it stands. %4 is the entity as the catalogue names it.
constexpr const char16_t *kDefaultLabelPart =
    u"SELECT MIN(cast(%1 as varchar)) as LABELCOLUMN, %2 as valueEntity, %3 as valueAttribute \nFROM %4 \n"
    u"WHERE %5 = %6 ";
constexpr const char16_t *kStaticListStatement =
    u"SELECT \"NAME\", \"DESCRIPTION\"\nFROM _SYS_BI.BIMC_VARIABLE_VALUE\n"
    u"WHERE (CATALOG_NAME || '/' || CUBE_NAME || '/' || VARIABLE_NAME) = %1\nORDER BY \"ORDER\" ASC";
// %3 is written as it stands, so the caller must pass an already quoted reference or one that
// IsHanaObjectReference accepted. %4 is the input-parameter clause, which has to follow the table
// directly.
constexpr const char16_t *kAttributeValueStatement = u"SELECT TOP %1 DISTINCT %2\nFROM %3 %4\nORDER BY 1";
// Finds which input parameters of the view %1 are filled from the analysed view %2. Each row names
// either a constant or a source variable, and EnumerateVariableMappedVariables looks at the
// constant first.
constexpr const char16_t *kMappingStatement =
    u"SELECT SOURCE_VARIABLE_NAME, TARGET_VARIABLE_NAME, TARGET_PLACEHOLDER_NAME, CONSTANT_VALUE\n"
    u"FROM _SYS_BI.BIMC_VARIABLE_MAPPING\nWHERE TARGET_VIEW = %1\nAND (CATALOG_NAME || '/' || CUBE_NAME ) = %2\n"
    u"AND MAPPING_TYPE= 'VALUE_ENTITY'";

// The variable view's columns in the order the reader takes them; column 16 holds the model
// element only where there is no placeholder.
constexpr const char16_t *kVariableViewColumnList =
    u"\"CATALOG_NAME\", \"CUBE_NAME\", \"VARIABLE_NAME\", \"COLUMN_TYPE\", \"COLUMN_TYPE_D\", \"COLUMN_SQL_TYPE\", "
    u"\"VALUE_TYPE\", \"VALUE_ATTRIBUTE\", \"SELECTION_TYPE\", \"MULTILINE\", \"MANDATORY\", \"ORDER\", "
    u"\"DESCRIPTION\", \"DEFAULT_VALUE\", \"VALUE_ENTITY\", "
    u"MAP(\"PLACEHOLDER_NAME\", NULL, \"MODEL_ELEMENT_NAME\", NULL) \"MODEL_ELEMENT_NAME\", \"PLACEHOLDER_NAME\"";

// Quoting in this file goes through the one shared dialect and so does not depend on the
// connection's own dialect; only FormatInputParameterClause asks the connection for that.
const HanaDialect &VariableDialect()
{
    return *HanaDialect::Singleton();
}

TString VariableLiteral(const TString &text)
{
    return VariableDialect().QuoteStringLiteral(text);
}

TString VariableQuoted(const TString &name)
{
    return VariableDialect().QuoteIdentifier(name);
}

// The one door for the statements this file builds. Callers test the returned source for null
// before they read from it, and a failure reaches them as an exception.
RefCntPtr<TupleSource> RunVariableQuery(Protocol &protocol, const TString &statement)
{
    return HanaProtocolHelpers::RunCachedQuery(protocol, RawQuery(statement, false, false, false, true), {});
}

// Null both when the connection has no protocol to offer and when what it offers is not a
// Protocol. The callers take null as "nothing can be read" and return an empty or null result, not
// an error.
Protocol *VariableProtocol(const DataConnection &connection)
{
    return dynamic_cast<Protocol *>(connection.GetProtocolIfAvailable());
}

// The two texts are joined without a separator, so the message has to bring its own leading colon
// and blank.
void WarnLine(const char16_t *function, const TString &text)
{
    LogMessage(TLog::Warning, TString(function) + text);
}

void InfoLine(const char16_t *function, const TString &text)
{
    LogMessage(TLog::Information, TString(function) + text);
}

// A cell beyond the end of the row reads as empty text, which lets callers ask for optional
// columns without checking the width first.
TString ValueText(const Tuple &row, std::size_t index)
{
    return index < row.GetValueCount() ? row.GetDataValue(index).GetString() : TString();
}

// A special value, such as a null, reads as empty text, so callers need to test for emptiness
// only.
TString AttributeText(const Database_Variable_DataModel &variable, const char16_t *key)
{
    const DataValue value = variable.GetAttribute(TString(key));
    return value.IsSpecial() ? TString() : value.GetString();
}

// The view a value entity defaults to: the analysed view itself under "_SYS_BIC".
TString AnalysedViewReference(const TString &catalogName, const TString &cubeName)
{
    // The slash belongs inside the second identifier: catalog sales and cube ORDERS give
    // "_SYS_BIC"."sales/ORDERS", two quoted parts and not three.
    return VariableQuoted(TString(u"_SYS_BIC")) + u"." + VariableQuoted(catalogName + u"/" + cubeName);
}

// owner names what the entity belongs to: "variable" and its name, or "attribute" and its name.
void WarnEntity(const char16_t *function, const char16_t *owner, const TString &name, const TString &entity)
{
    WarnLine(function,
        TFormatString(u": Warning: the value entity of the %1 '%2' is not an object reference; its values are not "
                      u"read: %3")
            .arg(owner)
            .arg(name)
            .arg(entity));
}

// The protocol's expression queries are on for this query only, whatever they were before.
class ExpressionQueryScope
{
public:
    // Holds a reference, so the protocol must outlive the scope. The destructor switches the
    // capability off on every way out, also when the query throws.
    explicit ExpressionQueryScope(Protocol &protocol) : m_protocol(protocol)
    {
        m_protocol.SetCapability(kVariableCapabilityExpressionQuery, true);
    }
    ~ExpressionQueryScope() { m_protocol.SetCapability(kVariableCapabilityExpressionQuery, false); }
    ExpressionQueryScope(const ExpressionQueryScope &) = delete;
    ExpressionQueryScope &operator=(const ExpressionQueryScope &) = delete;

private:
    Protocol &m_protocol;
};

// Maps a variable's name to its evaluated default; when a name comes twice, the later row wins. A
// failure is logged and not passed on: the map then holds what was read up to that point, and
// ReadRecord keeps the catalogue's own default text for the names that are not in it.
std::map<TString, TString> GetExpressionDefaultValueMap(Protocol &protocol, const TString &tableName)
{
    std::map<TString, TString> defaults;
    // Stands before the try block so that the capability stays on while the rows are fetched, not
    // just while the statement is sent.
    const ExpressionQueryScope scope(protocol);
    try {
        const RefCntPtr<TupleSource> rows =
            RunVariableQuery(protocol, TFormatString(kExpressionDefaultStatement).arg(VariableLiteral(tableName)));
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            defaults[ValueText(*row, 0)] = ValueText(*row, 1);
        }
    } catch (const CorvaneException &error) {
        WarnLine(u"(anonymous namespace)::GetExpressionDefaultValueMap",
            TString(u": Error Getting default value for Expression type variables: ") + error.CollateMessagesForLog());
    }
    return defaults;
}

// One row for each selection type: the literal operators, whether the interval operator's text is
// added after them, and whether single values and ranges may be picked.
struct SelectionOperators
{
    const char16_t *selectionType;
    std::vector<const char16_t *> operators;
    bool interval;
    bool single;
    bool range;
};

const SelectionOperators kSelectionOperators[] = {
    {RecordAttrs::valueDBVariablesSelectionTypeSingle, {u"="}, false, true, false},
    {RecordAttrs::valueDBVariablesSelectionTypeRange, {u"=", u">", u">=", u"<", u"<="}, true, true, true},
    {RecordAttrs::valueDBVariablesSelectionTypeInterval, {}, true, false, true},
};

// A range variable, for example, gets its five comparison operators and then the interval text,
// six in all, while an interval variable gets the interval text alone. A type that is not in the
// table matches nothing, and the variable keeps the settings it was created with.
void SetSelectionOperators(Database_Variable_DataModel &variable, const TString &selectionType)
{
    for (const SelectionOperators &entry : kSelectionOperators) {
        if (selectionType != entry.selectionType)
            continue;
        std::vector<TString> operators(entry.operators.begin(), entry.operators.end());
        // The interval operator is a looked-up text and not a literal, so it is fetched at each
        // call and cannot stand in the constant table.
        if (entry.interval)
            operators.push_back(LookupTStr(kIntervalOperatorText));
        variable.SetOps(std::move(operators));
        variable.SetSingleValuesSupported(entry.single);
        variable.SetRangeValuesSupported(entry.range);
        return;
    }
}

// Turns a finished record into a variable. The record's data type, collation, precision, scale and
// label fields must be filled in beforehand, because the default value is parsed with them here
// and is not parsed again later.
DBVariableRef MakeVariableFromRecord(const VariableViewRecord &record)
{
    const auto text = [&record](const TString &value) { return DataValue(record.collation, value); };
    DBVariableRef variable = CreateDatabaseVariable();
    variable->SetVariableName(FieldName::ParseUnquoted(record.variableName));
    variable->SetDescription(record.description);
    variable->SetSchema(record.schema);
    // The identity is made of schema, catalog, cube, variable and relation, so the same view used
    // by two relations yields two separate variables. EnumerateVariableMappedVariables builds the
    // same identity to find a variable again; the parts and their order must stay equal in both
    // places.
    variable->SetVariableGUID(DBVariablesDataModelBuilder::GenerateVariableGUID(
        record.schema, record.catalogName, record.cubeName, record.variableName, record.relationName));
    variable->SetAttribute(TString(RecordAttrs::attrDBVariablesValueType), text(record.valueType));
    variable->SetAttribute(TString(RecordAttrs::attrDBVariablesSelectionType), text(record.selectionType));
    SetSelectionOperators(*variable, record.selectionType);
    variable->SetDataType(record.dataType);
    variable->SetCollation(record.collation);
    variable->SetPrecision(record.precision);
    variable->SetScale(record.scale);
    variable->SetIsMandatory(record.mandatory != 0);
    variable->SetMultipleValues(record.multiLine != 0);
    // An empty list is the mark for "not fetched yet": EnumerateVariableSelectionValues goes by
    // the item count to decide whether it has to query.
    variable->SetSelectionItems({});
    // Set only when there is one, unlike the attributes below, which are written even when their
    // text is empty.
    if (!record.placeholderName.empty())
        variable->SetAttribute(TString(XMLTokens::attrDBVarPlaceholderName), text(record.placeholderName));
    const std::pair<const char16_t *, TString> attributes[] = {
        {RecordAttrs::attrDBVariablesCatalogName, record.catalogName},
        {RecordAttrs::attrDBVariablesCubeName, record.cubeName},
        {XMLTokens::attrDBVarValueAttribute, record.valueAttribute},
        {XMLTokens::attrDBVarModelElementName, record.modelElementName},
        {RecordAttrs::attrDBVariablesValueEntity, record.valueEntity},
        {RecordAttrs::attrDBVariablesColumnTypeD, record.columnTypeD},
        {RecordAttrs::attrDBVariablesColumnSQLType, record.columnSqlType},
    };
    for (const auto &[key, value] : attributes)
        variable->SetAttribute(TString(key), text(value));
    variable->SetAttribute(TString(RecordAttrs::attrDBVariablesOrder), DataValue(static_cast<int64_t>(record.order)));
    variable->SetAttribute(TString(XMLTokens::attrDBVarRelationName), text(record.relationName));
    variable->SetAttribute(TString(RecordAttrs::attrDBVariableLabelColumn), text(record.labelColumn));
    // Without a default text the variable gets neither a default nor a current value. With one,
    // the default is set first, since the current value is then built from the variable itself.
    if (!record.defaultValue.empty()) {
        variable->SetDefaultValue(
            {ParseVariableValue(record.defaultValue, record.dataType, record.collation, record.precision, record.scale),
                record.defaultLabel});
        variable->AddCurrentValue(DBVariablesDataModelBuilder::NewDefaultValueDataModel(*variable));
    }
    return variable;
}

// One row of the variable view, in the column order of kVariableViewColumnList.
VariableViewRecord ReadRecord(const Tuple &row, const std::map<TString, TString> &expressionDefaults)
{
    // Unlike ValueText this does not check the row's width; it relies on the caller having
    // compared the row with kVariableViewColumns.
    const auto number = [&row](std::size_t index) { return static_cast<int32_t>(row.GetDataValue(index).GetInt()); };
    VariableViewRecord record;
    record.catalogName = ValueText(row, 0);
    record.cubeName = ValueText(row, 1);
    record.variableName = ValueText(row, 2);
    record.columnTypeD = ValueText(row, 4);
    record.columnSqlType = ValueText(row, 5);
    record.valueType = ValueText(row, 6);
    record.valueAttribute = ValueText(row, 7);
    record.selectionType = ValueText(row, 8);
    record.multiLine = number(9);
    record.mandatory = number(10);
    record.order = number(11);
    record.description = ValueText(row, 12);
    record.defaultValue = ValueText(row, 13);
    record.valueEntity = ValueText(row, 14);
    record.modelElementName = ValueText(row, 15);
    record.placeholderName = ValueText(row, 16);
    // An evaluated expression replaces the catalogue's text, also when it evaluated to empty text,
    // in which case the variable ends up without a default.
    if (FeatureFlags::Get().IsOn(FeatureIds::kHanaExpressionDefaults)) {
        const auto evaluated = expressionDefaults.find(record.variableName);
        if (evaluated != expressionDefaults.end())
            record.defaultValue = evaluated->second;
    }
    return record;
}

// The label query's keys, the defaults map and the later lookup all take the entity from here.
// They are matched as plain text, so each has to use the very same spelling, whether the entity is
// named in the record or is the analysed view.
TString LabelEntity(const VariableViewRecord &record)
{
    return record.valueEntity.empty() ? AnalysedViewReference(record.catalogName, record.cubeName) : record.valueEntity;
}

// The held variables with the values a layered connection handed over (a variables collection's
// text from outside: a malformed one is refused).
DBVariablesRef WithModifiedValues(const DBVariablesRef &held, const TString &modifiedValues)
{
    // Missing variables become an empty collection, so the result can be dereferenced. Without
    // handed-over values the held collection itself comes back, not a copy, so a caller must copy
    // a variable before changing it.
    const DBVariablesRef variables = held ? held : MakeNewVariablesCollection();
    if (modifiedValues.empty())
        return variables;
    return DBVariablesDataModelBuilder::UpdateVariableValues(
        *variables, *DBVariablesDataModelBuilder::FromXMLString(modifiedValues));
}

// Label maps carry the suffix on the attribute, while the map of defaults is keyed by the bare
// attribute; this converts from the second form to the first.
HanaConnection::LabelKey LabelKeyOf(const TString &entity, const TString &attribute)
{
    return {entity, attribute + HanaConstants::selectionListLabelSuffix};
}

} // namespace

// Puts the table's name parts and the relation into a copy of the connection's attributes and
// leaves the work to the overload below. The connection's own attributes are not changed.
RefCntPtr<const Database_VariablesCollection_DataModel> HanaConnection::EnumerateVariables(
    const QualifiedName &table, const TString &relationName)
{
    AttributeMap attributes = GetConnectionInfo();
    attributes[Attrs::attrSchema] = table.GetRootValue();
    attributes[Attrs::attrTablename] = table.GetLeafValue();
    attributes[HanaConstants::attrDBVarRelationName] = relationName;
    const RefCntPtr<const Database_VariablesCollection_DataModel> result = EnumerateVariables(attributes);
    // An empty relation name makes this a plain read that leaves the held variables alone.
    // Otherwise the merged collection is complete before SetVariables replaces the held one, which
    // matters because held is a reference to what the connection holds.
    if (!relationName.empty() && result) {
        const DBVariablesRef &held = GetVariables();
        SetVariables(DBVariablesDataModelBuilder::MergeVariables(
            *result, held ? held->GetVariables() : std::vector<DBVariableRef>()));
    }
    return result;
}

// Reads the view's rows into records, completes them with labels if that feature is on, and builds
// the variables. The schema is not part of the catalogue query, but it is required because it goes
// into each variable and its identity.
RefCntPtr<const Database_VariablesCollection_DataModel> HanaConnection::EnumerateVariables(
    const AttributeMap &attributes)
{
    constexpr const char16_t *function = u"HanaConnection::EnumerateVariables";
    Protocol *protocol = VariableProtocol(*this);
    const TString table = LookupString(attributes, Attrs::attrTablename);
    const TString schema = LookupString(attributes, Attrs::attrSchema);
    if (!protocol || table.empty() || schema.empty())
        return nullptr;
    const TString relationName = LookupString(attributes, HanaConstants::attrDBVarRelationName);
    const TString statement =
        TFormatString(kVariableViewStatement).arg(kVariableViewColumnList).arg(VariableLiteral(table));

    DBVariablesRef result;
    try {
        const RefCntPtr<TupleSource> rows = RunVariableQuery(*protocol, statement);
        // Read before the row loop, because ReadRecord needs the evaluated defaults for the first
        // row already.
        const std::map<TString, TString> expressionDefaults = GetExpressionDefaultValueMap(*protocol, table);
        if (rows && rows->HasMoreTuples()) {
            DBVariablesRef variables = MakeNewVariablesCollection();
            std::vector<TString> labelKeys;
            LabelMap defaults;
            std::vector<VariableViewRecord> records;
            while (rows->HasMoreTuples()) {
                const RefCntPtr<Tuple> row = rows->NextTuple();
                // A row of unexpected width ends the loop, since its cells could not be told apart
                // by position; the variables read before it are kept.
                if (row->GetValueCount() != kVariableViewColumns)
                    break;
                VariableViewRecord record = ReadRecord(*row, expressionDefaults);
                record.collation = GetDefaultCollation();
                record.schema = schema;
                record.relationName = relationName;
                // The type has to be settled before a variable is made from the record, as the
                // default text is parsed by it. The default text also serves as its own label
                // until a description is found.
                record.ResolveDataType();
                record.defaultLabel = record.defaultValue;
                // With the feature off, each variable is finished within the loop and no label
                // query runs. With it on, the records are collected first, so that one query for
                // label columns and one for default texts serve all of them instead of two for
                // each variable.
                if (!FeatureFlags::Get().IsOn(FeatureIds::kHanaVariableLabels)) {
                    DBVariableRef variable = MakeVariableFromRecord(record);
                    DBVariablesDataModelBuilder::SetOverrideDescription(
                        *variable, HasCapability(kVariableCapabilityDescriptions));
                    variables->AddVariable(std::move(variable));
                    continue;
                }
                const TString entity = LabelEntity(record);
                // For entity E and attribute REGION the key is the literal 'E/REGION' followed by
                // the suffix, the same shape that kLabelColumnStatement builds from object and
                // property name.
                labelKeys.push_back(
                    VariableLiteral(entity + u"/" + record.valueAttribute + HanaConstants::selectionListLabelSuffix));
                if (!record.defaultValue.empty()) {
                    // The entity is later written into FROM without quoting, so only an object
                    // reference may enter the map. A variable that is passed over here still gets
                    // built and shows its default text as the label.
                    if (IsHanaObjectReference(entity))
                        defaults[{entity, record.valueAttribute}] = record.defaultValue;
                    else
                        WarnEntity(function, u"variable", record.variableName, entity);
                }
                records.push_back(std::move(record));
            }
            if (FeatureFlags::Get().IsOn(FeatureIds::kHanaVariableLabels)) {
                const bool overrideDescription = HasCapability(kVariableCapabilityDescriptions);
                // The label columns come first because the second query selects from them; a
                // default whose attribute has no label column is not queried at all.
                const LabelMap labelColumns = GetLabelColumns(labelKeys);
                const LabelMap labels = GetDefaultValueDescription(labelColumns, defaults);
                for (VariableViewRecord &record : records) {
                    const LabelKey key = LabelKeyOf(LabelEntity(record), record.valueAttribute);
                    if (const auto column = labelColumns.find(key); column != labelColumns.end())
                        record.labelColumn = column->second;
                    if (const auto label = labels.find(key); label != labels.end())
                        record.defaultLabel = label->second;
                    DBVariableRef variable = MakeVariableFromRecord(record);
                    DBVariablesDataModelBuilder::SetOverrideDescription(*variable, overrideDescription);
                    variables->AddVariable(std::move(variable));
                }
            }
            result = variables;
        }
    } catch (const CorvaneException &error) {
        // The result is assigned only after the last row is done, so a failure gives no variables
        // and never half a list. Control still goes on to the synonym attempt below.
        WarnLine(function, TString(u": Error Reading variables: ") + error.CollateMessagesForLog());
        result = nullptr;
    }
    if (result)
        return result;

    // No variables under this name: it may be a public synonym of the view (one retry, marked).
    if (!HasCapability(kVariableCapabilitySynonyms) ||
        !LookupString(attributes, HanaConstants::attrSynonymEnumDBVars).empty())
        return nullptr;
    TString synonymSchema, synonymTable;
    if (!HanaProtocolHelpers::MapPublicSynonym(*protocol, table, synonymSchema, synonymTable))
        return nullptr;
    // The copy keeps the relation name, so the variables found are bound to the same relation, but
    // they carry the synonym target's schema. The added mark makes the second call stop before
    // this point, which limits the recursion to one step even if a synonym leads to another.
    AttributeMap retry = attributes;
    retry[Attrs::attrSchema] = synonymSchema;
    retry[Attrs::attrTablename] = synonymTable;
    retry[HanaConstants::attrSynonymEnumDBVars] = u"true";
    return EnumerateVariables(retry);
}

// Does not catch query failures; EnumerateVariables does so for its own call. The keys must be
// quoted literals, since they are joined into the statement as they are.
HanaConnection::LabelMap HanaConnection::GetLabelColumns(const std::vector<TString> &keys)
{
    LabelMap columns;
    Protocol *protocol = VariableProtocol(*this);
    if (keys.empty() || !protocol)
        return columns;
    const RefCntPtr<TupleSource> rows =
        RunVariableQuery(*protocol, TFormatString(kLabelColumnStatement).arg(JoinString(keys, TString(u","))));
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        const TString property = ValueText(*row, 1);
        const TString column = ValueText(*row, 2);
        // A property that is its own column plus the suffix has no separate text. For REGION plus
        // the suffix, the column REGION is dropped because it would only repeat the value, while
        // REGION_TEXT is kept.
        if (!column.empty() && property != column + HanaConstants::selectionListLabelSuffix)
            columns[{ValueText(*row, 0), property}] = column;
    }
    return columns;
}

// Builds one SELECT for each default and joins them with UNION, so all texts come back in a single
// query. On failure the labels gathered so far are returned, and the caller falls back to the
// default's own text.
HanaConnection::LabelMap HanaConnection::GetDefaultValueDescription(
    const LabelMap &labelColumns, const LabelMap &defaults)
{
    constexpr const char16_t *function = u"HanaConnection::GetDefaultValueDescription";
    LabelMap labels;
    try {
        std::vector<TString> parts;
        for (const auto &[key, defaultValue] : defaults) {
            const auto &[entity, attribute] = key;
            const auto column = labelColumns.find(LabelKeyOf(entity, attribute));
            // Nothing to look up when there is no label column or when it is the value attribute
            // itself.
            if (column == labelColumns.end() || column->second == attribute)
                continue;
            if (!IsHanaObjectReference(entity)) {
                WarnEntity(function, u"attribute", attribute, entity);
                continue;
            }
            // Each part returns its entity and attribute as literals, because the rows of a UNION
            // come in no fixed order and must be matched to their default by content. MIN reduces
            // several matching rows to one text, and the cast gives the parts a common column
            // type.
            parts.push_back(TFormatString(kDefaultLabelPart)
                                .arg(VariableQuoted(column->second))
                                .arg(VariableLiteral(entity))
                                .arg(VariableLiteral(attribute))
                                .arg(entity)
                                .arg(VariableQuoted(attribute))
                                .arg(VariableLiteral(defaultValue)));
        }
        Protocol *protocol = VariableProtocol(*this);
        if (parts.empty() || !protocol)
            return labels;
        const RefCntPtr<TupleSource> rows = RunVariableQuery(*protocol, JoinString(parts, TString(u"\nUNION\n")));
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            // Stored under the suffixed key, so EnumerateVariables can use one key for both the
            // label column and the label.
            labels[LabelKeyOf(ValueText(*row, 1), ValueText(*row, 2))] = ValueText(*row, 0);
        }
    } catch (const CorvaneException &error) {
        WarnLine(function, TString(u": Error getting default value description: ") + error.CollateMessagesForLog());
    }
    return labels;
}

// Fills the caller's variable and then the held collection. Query failures are logged and
// swallowed, so the caller sees a variable with its former items instead of an exception.
void HanaConnection::EnumerateVariableSelectionValues(DBVariableRef &variable)
{
    constexpr const char16_t *function = u"HanaConnection::EnumerateVariableSelectionValues";
    try {
        const TString valueType = AttributeText(*variable, RecordAttrs::attrDBVariablesValueType);
        const TString catalogName = AttributeText(*variable, RecordAttrs::attrDBVariablesCatalogName);
        const TString cubeName = AttributeText(*variable, RecordAttrs::attrDBVariablesCubeName);
        const TString variableName = variable->GetVariableName().GetRootValue();
        if (valueType == RecordAttrs::valueDBVariablesValueTypeStaticList) {
            // A static list does not depend on other variables, so once there are items they are
            // not fetched again.
            if (variable->GetSelectionItemCount() != 0)
                return;
            variable->SetSelectionItems(EnumerateStaticListValues(catalogName, cubeName, variableName,
                variable->GetDataType(), GetDefaultCollation(), variable->GetPrecision(), variable->GetScale()));
        } else if (valueType == RecordAttrs::valueDBVariablesValueTypeAttributeValue) {
            const TString modified = AttributeText(*variable, RecordAttrs::attrDBVariablesModifiedValues);
            const TString key = AttributeText(*variable, RecordAttrs::attrDBVariableSelectionValuesKey);
            // Attribute values can change with the other variables' values, so the items are
            // reused only if they were fetched under the same handed-over text. Items fetched with
            // text A and asked for again with text B are read anew, and B becomes the key.
            if (variable->GetSelectionItemCount() != 0 && modified == key)
                return;
            const TString valueEntity = AttributeText(*variable, RecordAttrs::attrDBVariablesValueEntity);
            // Checked here so that a bad entity ends in a warning that names the variable;
            // EnumerateAttributeValues would throw for it.
            if (!valueEntity.empty() && !IsHanaObjectReference(valueEntity)) {
                WarnEntity(function, u"variable", variableName, valueEntity);
                return;
            }
            const std::vector<AliasedDataValue> items =
                EnumerateAttributeValues(AttributeText(*variable, RecordAttrs::attrDBVariableLabelColumn),
                    AttributeText(*variable, XMLTokens::attrDBVarValueAttribute), valueEntity,
                    AttributeText(*variable, XMLTokens::attrDBVarRelationName), catalogName, cubeName,
                    variable->GetDataType(), GetDefaultCollation(), variable->GetPrecision(), variable->GetScale(),
                    modified);
            variable->SetSelectionItems(items);
            // Written only after the fetch has succeeded. If that throws, the old key remains,
            // still differs from the new text, and the next call tries again.
            variable->SetAttribute(
                TString(RecordAttrs::attrDBVariableSelectionValuesKey), DataValue(variable->GetCollation(), modified));
        }
        // Reached for other value types too, which are written back without a query. The updated
        // collection is built before SetVariables replaces the one held refers to.
        const DBVariablesRef &held = GetVariables();
        if (held)
            SetVariables(DBVariablesDataModelBuilder::UpdateVariable(*held, *variable));
    } catch (const CorvaneException &error) {
        WarnLine(function, TString(u": Error Reading variable values: ") + error.CollateMessagesForLog());
    }
}

std::vector<AliasedDataValue> HanaConnection::EnumerateStaticListValues(const TString &catalogName,
    const TString &cubeName, const TString &variableName, DataType type, const Collation &collation, int8_t precision,
    int8_t scale)
{
    std::vector<AliasedDataValue> items;
    Protocol *protocol = VariableProtocol(*this);
    if (!protocol)
        return items;
    const RefCntPtr<TupleSource> rows = RunVariableQuery(*protocol,
        TFormatString(kStaticListStatement).arg(VariableLiteral(catalogName + u"/" + cubeName + u"/" + variableName)));
    std::size_t failures = 0;
    TString firstFailure, firstFailureType;
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        // Blank names are left out, and a blank description is replaced by the name, so each item
        // has a text to show.
        const TString name = ValueText(*row, 0).trimmed();
        if (name.empty())
            continue;
        TString label = ValueText(*row, 1).trimmed();
        if (label.empty())
            label = name;
        DataValue value = ParseVariableValue(name, type, collation, precision, scale);
        // The increment runs for every value that did not convert, while the example is taken from
        // the first alone. Three bad values thus give one warning with the count 3, and the items
        // stay in the list with their labels.
        if (value.IsSpecial() && failures++ == 0) {
            firstFailure = name;
            firstFailureType = LookupEnumName(DataValueFormatter::sDataTypeEncodings, type);
        }
        items.push_back({std::move(value), std::move(label)});
    }
    if (failures > 0)
        WarnLine(u"HanaConnection::EnumerateStaticListValues",
            TFormatString(u": Warning: Type conversion error encountered for %1 selection values. Example: can't "
                          u"convert '%2' to %3")
                .arg(static_cast<long long>(failures))
                .arg(firstFailure)
                .arg(firstFailureType));
    return items;
}

// Reads from the value entity if there is one, else from the analysed view itself. The two differ
// in where the input parameters come from: the entity's are worked out from the model's mappings,
// the analysed view's are the held variables with any handed-over values applied.
std::vector<AliasedDataValue> HanaConnection::EnumerateAttributeValues(const TString &labelColumn,
    const TString &valueAttribute, const TString &valueEntity, const TString &relationName, const TString &catalogName,
    const TString &cubeName, DataType type, const Collation &collation, int8_t precision, int8_t scale,
    const TString &modifiedValues)
{
    std::vector<AliasedDataValue> items;
    if (valueAttribute.empty())
        return items;
    TString table;
    TString clause;
    if (!valueEntity.empty()) {
        // The entity goes into the statement as text, not as a quoted name, so this check must
        // stay ahead of any use of it.
        if (!IsHanaObjectReference(valueEntity))
            throw DataSourceException(
                TFormatString(u"The value entity is not an object reference: %1").arg(valueEntity));
        table = valueEntity;
        clause = FormatInputParameterClause(relationName, table,
            EnumerateVariableMappedVariables(valueEntity, relationName, catalogName, cubeName, modifiedValues));
    } else {
        table = AnalysedViewReference(catalogName, cubeName);
        if (modifiedValues.empty()) {
            clause = FormatInputParameterClause(relationName, table, GetVariables());
        } else {
            LogMessage(TLog::Information,
                TString(
                    u"HanaConnection::EnumerateAttributeValues: modified variable values from layered connection: ") +
                    modifiedValues);
            clause =
                FormatInputParameterClause(relationName, table, WithModifiedValues(GetVariables(), modifiedValues));
        }
    }
    // The value must stay the first column: the statement sorts by position 1, and the loop below
    // reads cell 0 as the value and cell 1 as the label.
    TString columns = VariableQuoted(valueAttribute);
    if (!labelColumn.empty())
        columns += u", " + VariableQuoted(labelColumn);
    Protocol *protocol = VariableProtocol(*this);
    if (!protocol)
        return items;
    const RefCntPtr<TupleSource> rows = RunVariableQuery(*protocol,
        TFormatString(kAttributeValueStatement)
            .arg(static_cast<long long>(kAttributeValueLimit))
            .arg(columns)
            .arg(table)
            .arg(clause));
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        // A row without a usable value cannot be picked and is left out, even when it has a label.
        if (row->GetValueCount() == 0 || row->GetDataValue(0).IsSpecial())
            continue;
        const DataValue &first = row->GetDataValue(0);
        TString label;
        if (row->GetValueCount() > 1 && !row->GetDataValue(1).IsSpecial())
            label = row->GetDataValue(1).GetString();
        // Text is parsed into the variable's type, while a value that already has another type is
        // kept as the server gave it. A text cell 0010 without a label is thus parsed for the
        // value, but is still shown as 0010.
        if (const TString *text = first.GetStringIfText()) {
            if (label.empty())
                label = *text;
            items.push_back({ParseVariableValue(*text, type, collation, precision, scale), label});
            continue;
        }
        if (label.empty())
            label = first.GetString();
        items.push_back({first, label});
    }
    return items;
}

// Gives one variable for each mapping row that can be resolved, named for the value entity's view
// instead of the analysed one. A failure is logged and leaves what was mapped before it.
DBVariablesRef HanaConnection::EnumerateVariableMappedVariables(const TString &valueEntity, const TString &relationName,
    const TString &catalogName, const TString &cubeName, const TString &modifiedValues)
{
    constexpr const char16_t *function = u"HanaConnection::EnumerateVariableMappedVariables";
    DBVariablesRef result = MakeNewVariablesCollection();
    try {
        Protocol *protocol = VariableProtocol(*this);
        if (!protocol)
            return result;
        const RefCntPtr<TupleSource> rows = RunVariableQuery(*protocol,
            TFormatString(kMappingStatement)
                .arg(VariableLiteral(valueEntity))
                .arg(VariableLiteral(catalogName + u"/" + cubeName)));
        const Collation collation = GetDefaultCollation();
        // The analysed view's variables with the values handed over, made at the first variable
        // mapping.
        DBVariablesRef current;
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            const TString source = ValueText(*row, 0);
            const TString target = ValueText(*row, 1);
            const TString placeholder = ValueText(*row, 2);
            const TString constant = ValueText(*row, 3);
            // A constant takes precedence, and the row's source variable is then not looked at.
            // The new variable gets the relation name because the clause is formed from the
            // variables bound to that relation.
            if (!constant.empty()) {
                DBVariableRef mapped = CreateDatabaseVariable();
                mapped->SetAttribute(TString(XMLTokens::attrDBVarPlaceholderName), DataValue(collation, placeholder));
                mapped->SetAttribute(TString(XMLTokens::attrDBVarRelationName), DataValue(collation, relationName));
                mapped->SetVariableName(FieldName::ParseUnquoted(placeholder));
                // A mapped variable is the input parameter it fills, one each.
                mapped->SetVariableGUID(placeholder);
                mapped->SetDataType(DT_STRING);
                mapped->SetMultipleValues(false);
                mapped->SetDefaultValue({ParseVariableValue(constant, DT_STRING, collation, -1, -1), constant});
                mapped->AddCurrentValue(DBVariablesDataModelBuilder::NewDefaultValueDataModel(*mapped));
                result->AddVariable(std::move(mapped));
                continue;
            }
            // Repeats the identity made in MakeVariableFromRecord, here with the schema from the
            // connection's attributes; a variable is found only when all five parts agree.
            const TString guid = DBVariablesDataModelBuilder::GenerateVariableGUID(
                GetConnectionAttribute(Attrs::attrSchema), catalogName, cubeName, source, relationName);
            if (!current)
                current = WithModifiedValues(GetVariables(), modifiedValues);
            const DBVariableRef found = DBVariablesDataModelBuilder::FindVariable(guid, *current);
            // A mapping without its source variable is noted and passed over, so that parameter
            // does not appear in the clause while the others still do.
            if (!found) {
                InfoLine(function,
                    TFormatString(u": Error finding the mapping input parameter for : %1/%2/%3 ")
                        .arg(catalogName)
                        .arg(cubeName)
                        .arg(source));
                continue;
            }
            // Works on a copy, because the collection may be the held one and renaming its
            // variable would break the analysed view's own parameters. The copy takes the target's
            // name and placeholder and the source's current values.
            DBVariableRef copy = DBVariablesDataModelBuilder::CopyVariableDataModel(*found);
            copy->SetAttribute(TString(XMLTokens::attrDBVarPlaceholderName), DataValue(collation, placeholder));
            copy->SetVariableName(FieldName::ParseUnquoted(target));
            copy->SetVariableGUID(placeholder);
            copy->SetCurrentValues(found->GetCurrentValues());
            result->AddVariable(std::move(copy));
        }
    } catch (const CorvaneException &error) {
        WarnLine(function, TString(u": Error reading variable mapping info: ") + error.CollateMessagesForLog());
    }
    return result;
}

// Takes the relation name unquoted and quotes it here, while the table reference must already be
// finished SQL text. The dialect is the connection's own and not the shared one used above.
TString HanaConnection::FormatInputParameterClause(
    const TString &relationName, const TString &tableReference, const DBVariablesRef &variables) const
{
    if (!variables)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"variables"));
    const auto *dialect = dynamic_cast<const HanaDialect *>(GetDialect());
    if (!dialect)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"dialect"));
    return dialect->FormatFromClauseWithVariables(dialect->QuoteIdentifier(relationName), tableReference, variables);
}
