/*
 * Turns the metadata records of a published data source into state of the connection. Both load
 * paths end in ProcessLayeredMetadata, which collects materialised calculations, applies the data
 * source record's settings, and then works on the data source document that record may carry. From
 * the document it takes dependencies on parameters, and it writes the connection's relation and
 * relation names into it before storing it back in the record. A missing or unreadable part ends
 * the processing there, and what was applied before stays.
 */
#include "dataserver/layered/SQLLayeredConnection.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/MetadataUtils.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/MetadataRecord.h"

#include <algorithm>

namespace {

constexpr const char16_t *kLayeredTagRelationNames = u"relation-names";
constexpr const char16_t *kLayeredTagRelationName = u"relation-name";
constexpr const char16_t *kLayeredAttrRelationValue = u"value";

// The capabilities a layered data source's record may set, in the order they are applied.
struct LayeredRecordCapability
{
    const char16_t *attribute;
    int capability;
};

constexpr LayeredRecordCapability kLayeredRecordCapabilities[] = {
    {u"CAP_QUERY_SORT_BY", 63},
    {u"CAP_64BIT_CALCULATIONS", 11},
    {u"CAP_EXTRACT_PRESERVE_STAR_SCHEMA", 290},
    {u"CAP_QUERY_COLLATION_RETURNED", 49},
    {u"CAP_QUERY_EMPTY_DOMAIN_TOP", 371},
    {u"CAP_QUERY_SUPPRESS_CHECK_DOMAIN_LITERALS_THRESHOLD", 370},
    {u"CAP_CREATE_TEMP_TABLES", 14},
    {u"CAP_QUERY_BLENDING_REMOTE_MAPPING_TABLES", 325},
    {u"CAP_QUERY_BLENDING_PREFER_LOCAL_MAPPING_TABLES", 326},
    {u"CAP_QUERY_BLENDING_ALWAYS_USE_LOCAL_MAPPING_TABLES", 327},
    {u"CAP_QUERY_EXTRACT_RANGES", 44},
    {u"CAP_SUPPORTS_SPLIT_FROM_LEFT", 367},
    {u"CAP_SUPPORTS_SPLIT_FROM_RIGHT", 368},
    {u"CAP_QUERY_SUPPORTS_LODJOINS", 366},
    {u"CAP_QUERY_USE_QUERY_FUSION", 369},
};

// Relies on the order of the enumeration: each class placed before Dimension counts as a field, so
// a new class put there would be treated as one too.
bool IsLayeredFieldRecord(const MetadataRecord &record)
{
    return static_cast<int32_t>(record.GetClass()) < static_cast<int32_t>(MetadataRecordClass::Dimension);
}

// The record's boolean; a value of another kind counts as false, as a record only writes booleans
// there.
bool LayeredRecordBool(const MetadataRecord &record, const TString &name)
{
    return record.GetBoolAttribute(name, false);
}

// The names the connection's relation is read under, as the connection element of a definition
// lists them after its relation.
void OutputLayeredRelationNames(XMLFormatter &output, const SQLConnection::RelationNames &names)
{
    // Without names no list element is written, rather than an empty one.
    if (names.empty())
        return;
    XMLFormatter::Indenter list(output, TString(kLayeredTagRelationNames));
    for (const auto &[relation, name] : names)
        output.OutputTag(TString(kLayeredTagRelationName),
            {{TString(XMLTokens::attrName), XMLFormatter::FormatQualifiedNameAttribute(relation)},
                {TString(kLayeredAttrRelationValue), XMLFormatter::FormatQualifiedNameAttribute(name)}});
}

} // namespace

// The two elements must be different: the child count is read again on each step, so copying an
// element into itself would never end.
void CopyElementChildren(DOMElement &target, const DOMElement &source)
{
    // An explicit stack: a published document may nest deeper than recursion allows. Each level's
    // children are appended in their order, after those the target already had.
    std::vector<std::pair<DOMElement *, const DOMElement *>> pending{{&target, &source}};
    while (!pending.empty()) {
        // Taking the last entry first does not disturb the order. For children a and b, both are
        // appended to the target in turn; b's children are then copied before a's, but each under
        // its own parent.
        const auto [into, from] = pending.back();
        pending.pop_back();
        for (size_t index = 0; index < from->GetChildCount(); ++index) {
            const DOMElement *child = from->GetChildAt(index);
            DOMElement *copy = into->AddNewChild(child->GetName());
            copy->SetAttributeList(child->GetAttributeList());
            copy->SetText(child->GetText());
            pending.emplace_back(copy, child);
        }
    }
}

// Works on the caller's list, so the rewritten data source document is what the caller sees.
void SQLLayeredConnection::LoadMetadata(std::list<MetadataRecord> &records)
{
    SQLConnection::LoadMetadata(records);
    ProcessLayeredMetadata(records);
}

void SQLLayeredConnection::LoadPersistedMetadata()
{
    SQLConnection::LoadPersistedMetadata();
    const std::shared_ptr<const MetadataList> metadata = GetConnectionMetadata();
    if (!metadata || metadata->empty())
        return;
    // The stored list is shared and constant, so a copy is processed and then installed in its
    // place, with the server flag it had.
    std::list<MetadataRecord> records(metadata->begin(), metadata->end());
    ProcessLayeredMetadata(records);
    SetConnectionMetadata(MakeMetadataConst(records), IsServerConnectionMetadata());
}

void SQLLayeredConnection::ProcessLayeredMetadata(std::list<MetadataRecord> &records)
{
    // Each load starts from none, so calculations of an earlier load do not linger.
    ClearMaterialisedCalcs();
    // Read before the calculations are added and put back after them, so that step leaves the
    // relation names as they were. The same copy is written into the document further down.
    const RelationNames names = GetRelationNames();
    const TString formulaAttribute(XMLTokens::attrFormula);
    for (const MetadataRecord &record : records) {
        if (IsLayeredFieldRecord(record) && record.HasAttribute(formulaAttribute))
            AddMaterialisedCalc(FieldName(record.GetLocalName()), record.GetStringAttribute(formulaAttribute));
    }
    SetRelationNames(names);

    const auto dataSourceRecord = std::find_if(records.begin(), records.end(),
        [](const MetadataRecord &record) { return record.GetClass() == MetadataRecordClass::DataSource; });
    if (dataSourceRecord == records.end())
        return;
    // Comes before the tests of the document, so capabilities, update time and variables take
    // effect even when the record carries no document or one that does not parse.
    ApplyDataSourceRecord(*dataSourceRecord);

    const TString datasourceAttribute(XMLTokens::attrDatasource);
    if (!dataSourceRecord->HasAttribute(datasourceAttribute))
        return;
    DOM document;
    if (!document.SetFromXMLString(dataSourceRecord->GetStringAttribute(datasourceAttribute), TString()))
        return;
    DOMElement *dataSource = document.GetElement(datasourceAttribute);
    if (!dataSource)
        return;
    // Receives the whole list while dataSourceRecord points into it. Insertions leave a list's
    // iterators valid, which a vector would not promise, and the record is written through that
    // iterator at the end.
    if (FeatureFlags::Get().IsOn(FeatureIds::kLayeredEnhancedMetadata))
        MetadataUtils::GenerateEnhancedMetadata(records, *dataSource);

    const TString parametersName = Parameter::GetDataSourceName();
    for (const DOMElement *dependencies : dataSource->GetChildren(TString(XMLTokens::tagDatasourceDependencies))) {
        // Dependencies on other data sources are passed over; the parameters' data source is the
        // one wanted.
        if (dependencies->GetAttribute(datasourceAttribute) != parametersName)
            continue;
        for (const DOMElement *column : dependencies->GetChildren(TString(XMLTokens::tagColumn))) {
            QualifiedName name = QualifiedName::ParseGlobal(column->GetAttribute(TString(XMLTokens::attrName)));
            // The column's name is given without its data source. A column named Limit becomes a
            // two-part name, the parameters' data source first and Limit second.
            name.PushRoot(parametersName);
            AddRelationDependency(FieldName(name));
        }
    }

    DOMElement *connection = dataSource->GetChild(TString(XMLTokens::tagConnection));
    if (!connection)
        return;
    // The relation can be written as text but is needed as elements, so it is formatted into a
    // temporary document, parsed, and its children are copied across.
    XMLStringFormatter relationText{TString(), TString()};
    {
        // This wrapper gives the text a single root element. The inner block ends its life before
        // the output is read, so the element is closed by then.
        XMLFormatter::Indenter element(relationText, connection->GetName(), connection->GetAttributeList());
        if (GetRelation())
            SQLRelationFormatter(relationText, true).OutputRelation(*GetRelation());
        OutputLayeredRelationNames(relationText, names);
    }
    DOM relationDocument;
    if (!relationDocument.SetFromXMLString(relationText.GetOutput(), TString()))
        return;
    // The children are added after those the connection element already has; the wrapper itself is
    // not copied.
    if (const DOMElement *written = relationDocument.GetDocumentElement())
        CopyElementChildren(*connection, *written);
    XMLStringFormatter rewritten{TString(), TString()};
    XMLFormatter::FormatDOM(rewritten, document, false, true);
    dataSourceRecord->SetAttribute(datasourceAttribute, DataValue(GetUnknownCollation(), rewritten.GetOutput()));
}

// Applies the settings of the data source record, where an absent attribute leaves the present
// setting alone.
void SQLLayeredConnection::ApplyDataSourceRecord(const MetadataRecord &record)
{
    for (const LayeredRecordCapability &row : kLayeredRecordCapabilities) {
        const TString attribute(row.attribute);
        // Capability 371 starts off at construction: a record that says true turns it on, one that
        // says false or lacks the attribute leaves it off.
        if (record.HasAttribute(attribute))
            SetCapability(row.capability, LayeredRecordBool(record, attribute));
    }
    const TString referencesUser(DataConnectionAttrs::attrReferencesUser);
    // Works in one direction: false does not clear a value the connection already has.
    if (record.HasAttribute(referencesUser) && LayeredRecordBool(record, referencesUser))
        SetConnectionAttribute(referencesUser, TString(XMLTokens::valueTrue));
    const TString fastServerTime(SQLLayeredConstants::attrFastGetServerTime);
    // Taken both ways, unlike the attribute above. It decides whether ComputeServerTime asks over
    // a single empty row or over the table.
    if (record.HasAttribute(fastServerTime))
        m_fastGetServerTime = LayeredRecordBool(record, fastServerTime);
    const TString updateTime(DataConnectionAttrs::attrDataUpdateTime);
    if (record.HasAttribute(updateTime)) {
        DateTime parsed;
        // Text that does not parse keeps the update time known so far.
        if (ParseDUT(record.GetStringAttribute(updateTime), parsed))
            m_dataUpdateTime.SetDatetime(parsed);
    }
    const TString variablesAttribute(DataConnectionAttrs::attrDatabaseVariables);
    if (!record.HasAttribute(variablesAttribute))
        return;
    const AttributeMap &attributes = GetConnectionAttributes();
    // Variables set on the connection itself win over the published ones. A connect-time answer is
    // then neither used nor removed.
    if (!LookupString(attributes, variablesAttribute).isEmpty())
        return;
    const TString promptResponseName(SQLLayeredConstants::attrConnectPromptResponse);
    TString text;
    // Presence decides, not content: an empty answer still keeps the published defaults out, and
    // the test below then leaves the variables unchanged.
    if (attributes.count(promptResponseName) != 0) {
        // The answer given at connect time stands for the published defaults, once.
        text = LookupString(attributes, promptResponseName);
        // The text was copied out first, since attributes refers to the connection's own map.
        RemoveConnectionAttribute(promptResponseName);
    } else {
        text = record.GetStringAttribute(variablesAttribute);
    }
    if (!text.isEmpty())
        SetVariables(DBVariablesDataModelBuilder::FromXMLString(text));
}
