/*
 * Builds a DataSource from a datasource element, or rebuilds one from its live state. ParseFile
 * and ParseText load a DOM and go through ParseDocument and ParseElement to SetFromDOMElement,
 * with no authenticator, an empty namespace and validation off. SetFromDOMElement makes the
 * connection or the federated leaves, sets the relation, reads the fields, and checks formulas
 * last, against the finished field list. Refresh copies connections, relations and fields from an
 * existing data source and only then changes the editor.
 */
#include "platform/cordata/DataSourceParser.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ColumnXML.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataConnectionParser.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/FieldValidator.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <memory>

namespace {

constexpr const char16_t *kAttrFormattedName = u"formatted-name";
constexpr const char16_t *kAttrEnabled = u"enabled";
// The connection attributes that name files, which a package's path renames apply to.
constexpr const char16_t *kFileAttributes[] = {DataConnectionAttrs::attrDirectory, DataConnectionAttrs::attrFilename};

// Does not return, so code after a failed check can use the checked pointer without a branch of
// its own.
[[noreturn]] void Refuse(const TString &message)
{
    throw DataSourceException(message, DataSourceExceptionTypes::kGeneral);
}

// The relation of a connection element: its own relation child, else the data source element's.
RefCntPtr<SQLRelation> FindRelation(const DOMElement &connection, const DOMElement &dataSource)
{
    const DOMElement *element = connection.GetChild(TString(XMLTokens::tagRelation));
    if (!element)
        element = dataSource.GetChild(TString(XMLTokens::tagRelation));
    // Null when neither element has one; callers take that as having no relation, not as an error.
    return element ? SQLRelationParser().BuildRelation(*element) : RefCntPtr<SQLRelation>();
}

// Expects a relation that is not null, which both callers test first. A connection that is not an
// SQLConnection is refused, so that its relation is not silently dropped.
void AttachRelation(DataConnection &connection, RefCntPtr<SQLRelation> relation)
{
    auto *sqlConnection = dynamic_cast<SQLConnection *>(&connection);
    if (!sqlConnection)
        Refuse(TFormatString(u"The connection of class %1 reads no relations.").arg(connection.GetClass()));
    sqlConnection->SetRelation(std::move(relation));
}

// An empty attribute counts as absent: name='' with caption='Sales' and no formatted-name gives
// Sales. With none of the three the name stays empty, which is not refused here.
TString DataSourceName(const DOMElement &dataSource)
{
    TString name = dataSource.GetAttribute(TString(XMLTokens::attrName));
    if (name.isEmpty())
        name = dataSource.GetAttribute(TString(kAttrFormattedName));
    if (name.isEmpty())
        name = dataSource.GetAttribute(TString(XMLTokens::attrCaption));
    return name;
}

// A connection of the element's attributes (the given ones replacing those of the same name) with
// what the authenticator supplies, read further by its class's connection parser. Both read the
// element as its class's resolver leaves it, in a copy: the caller's document stays as written.
RefCntPtr<DataConnection> MakeConnection(const DOMElement &written, const AttributeMap &overrides,
    ValidatingConnector::Authenticator *authenticator, int mode)
{
    std::unique_ptr<DOMElement> resolved;
    const auto resolver =
        DataSourceParserUtils::sResolveConnectionRegistry.Find(written.GetAttribute(TString(XMLTokens::attrClass)));
    if (resolver && *resolver) {
        resolved = written.Clone();
        (*resolver)(*resolved);
    }
    const DOMElement &element = resolved ? *resolved : written;
    // The order matters: overrides replace the element's attributes, and the authenticator comes
    // last, so it works on the final set with a leaf's name already in place.
    AttributeMap attributes = element.GetAttributes();
    for (const auto &[name, value] : overrides)
        attributes[name] = value;
    if (authenticator)
        authenticator->SupplyCredentials(attributes);
    // Taken from the merged attributes, since the resolver or an override may have changed the
    // class that was written.
    const TString connectionClass = LookupString(attributes, DataConnectionAttrs::attrClass);
    if (mode >= DataSourceParser::kValidateClasses && !DataConnectionImpls::Find(connectionClass))
        Refuse(TFormatString(u"The connection class %1 is not available.").arg(connectionClass));
    RefCntPtr<DataConnection> connection = DataConnectionFactory(attributes);
    // The parser gets the element, not the merged map, so overrides and supplied credentials reach
    // the connection only through the factory call above.
    if (const auto parser = DataConnectionParser::FindConnectionParser(connection->GetClass()))
        parser(element, *connection);
    return connection;
}

// Makes one connection for each named-connection child, in document order. The returned list is
// never empty: a missing or empty list is refused, as is an entry without a name.
std::vector<RefCntPtr<DataConnection>> ReadLeaves(
    const DOMElement &federated, ValidatingConnector::Authenticator *authenticator, int mode)
{
    const DOMElement *named = federated.GetChild(TString(XMLTokens::tagNamedConnections));
    if (!named)
        Refuse(TString(u"The federated connection has no named connections."));
    std::vector<RefCntPtr<DataConnection>> leaves;
    for (const DOMElement *child : named->GetChildren(TString(XMLTokens::tagNamedConnection))) {
        const TString leafName = child->GetAttribute(TString(XMLTokens::attrName));
        const DOMElement *inner = child->GetChild(TString(XMLTokens::tagConnection));
        if (leafName.isEmpty() || !inner)
            Refuse(TString(u"A named connection has no name or no connection."));
        // Names must be unique because the relation finds its leaf by name. Each entry is compared
        // with those before it, so 4 leaves take at most 0+1+2+3 = 6 comparisons.
        for (const RefCntPtr<DataConnection> &leaf : leaves)
            if (leaf->GetName() == leafName)
                Refuse(TFormatString(u"The named connection %1 appears twice.").arg(leafName));
        AttributeMap attributes;
        // The name belongs to the outer element, so it goes in as an override and replaces a name
        // the inner connection element may carry. An entry named a1 gets a1 for both attributes.
        attributes[DataConnectionAttrs::attrName] = leafName;
        attributes[DataConnectionAttrs::attrLeafConnectionName] = leafName;
        const TString caption = child->GetAttribute(TString(XMLTokens::attrCaption));
        if (!caption.isEmpty())
            attributes[DataSourceAttrs::attrCaption] = caption;
        leaves.push_back(MakeConnection(*inner, std::move(attributes), authenticator, mode));
    }
    if (leaves.empty())
        Refuse(TString(u"The federated connection has no named connections."));
    return leaves;
}

// Every table and query of a federated data source's relation names a leaf it has.
void CheckRelationConnections(const SQLRelation &relation, const DataSource &dataSource)
{
    ForEachReadRelation(relation, [&dataSource](const SQLRelation &read) {
        if (!dataSource.FindLeafConnection(read.GetConnectionName())) {
            Refuse(TFormatString(u"The relation names the connection \"%1\", which the data source does not have.")
                       .arg(read.GetConnectionName()));
        }
    });
}

// The fields, filters and extract of the data source element. A parameter is one of the owner
// when ownerName is not empty.
void ReadFields(const DOMElement &element, DataSource &dataSource, const TString &ownerName)
{
    for (const DOMElement *child : element.GetChildren(TString(XMLTokens::tagColumn))) {
        RefCntPtr<Column> column = ColumnXML::Read(*child, ownerName);
        if (dataSource.HasField(column->GetName()))
            Refuse(TFormatString(u"The field %1 is listed twice.").arg(column->GetName().GetFullValue()));
        dataSource.AddColumn(std::move(column));
    }
    for (const DOMElement *filter : element.GetChildren(TString(XMLTokens::tagFilter))) {
        const TString formula = filter->GetAttribute(TString(XMLTokens::attrFormula));
        if (formula.isEmpty())
            Refuse(TString(u"A filter of the data source has no formula."));
        dataSource.AddFilter(formula);
    }
    if (const DOMElement *extract = element.GetChild(TString(XMLTokens::tagExtract))) {
        // An extract element without the attribute means a disabled extract, while text that is
        // present has to parse. With no extract element the setter is not called and the data
        // source keeps its default.
        bool enabled = false;
        TString text;
        if (extract->TryGetAttribute(TString(kAttrEnabled), text) &&
            !XMLFormatter::ParseBooleanAttribute(text, enabled))
            Refuse(TString(u"The extract's \"enabled\" is neither true nor false."));
        dataSource.SetActiveExtract(enabled);
    }
}

// Every calculation and filter names only fields that exist.
void ValidateFields(const NamespaceEditor &editor, const RefCntPtr<DataSource> &dataSource)
{
    // A temporary namespace joins the editor's data sources with the new one, so formulas can name
    // the new fields while the editor stays untouched if validation fails.
    MinTempNamespaceEditor names;
    for (const RefCntPtr<DataSource> &other : editor.GetDataSources())
        names.AddDataSource(other);
    names.AddDataSource(dataSource);
    const FieldValidator validator(names);
    FieldName unknown;
    for (const RefCntPtr<Column> &column : dataSource->GetColumns()) {
        // Columns without an expression have no formula to check. The validator's unknown field is
        // read only after a formula has failed.
        if (column->HasExprInfo() && !validator.IsValidFormula(*dataSource, column->GetFormula(), &unknown))
            Refuse(TFormatString(u"The field %1 names the field %2, which does not exist.")
                       .arg(column->GetName().GetFullValue())
                       .arg(unknown.GetFullValue()));
    }
    for (const TString &filter : dataSource->GetFilters()) {
        if (!validator.IsValidFormula(*dataSource, filter, &unknown))
            Refuse(TFormatString(u"A filter names the field %1, which does not exist.").arg(unknown.GetFullValue()));
    }
}

// Clones each column under its own name, so the two data sources do not share column objects.
// Duplicates are not tested, so the target should have no fields yet.
void CopyFields(const DataSource &from, DataSource &to)
{
    for (const RefCntPtr<Column> &column : from.GetColumns())
        to.AddColumn(column->CloneAs(column->GetName()));
    for (const TString &filter : from.GetFilters())
        to.AddFilter(filter);
    to.SetActiveExtract(from.HasActiveExtract());
}

// The name serves twice: it names the data source and is the owner passed to ReadFields, which
// makes the columns parameters.
RefCntPtr<ParameterDataSource> ReadParameters(const DOMElement &element, const TString &name)
{
    RefCntPtr<ParameterDataSource> parameters(new ParameterDataSource(name));
    ReadFields(element, *parameters, name);
    return parameters;
}

// The data source of a parsed document; what names the document in messages is "what".
RefCntPtr<DataSource> ParseDocument(const DOM &dom, bool parsed, const char16_t *what)
{
    if (!parsed)
        Refuse(TFormatString(u"The data source %1 cannot be read: %2")
                   .arg(TString(what))
                   .arg(dom.GetConcatenatedErrors()));
    const DOMElement *dataSource = dom.GetElement(TString(XMLTokens::tagDatasource));
    if (!dataSource)
        Refuse(TFormatString(u"The data source %1 holds no data source.").arg(TString(what)));
    return DataSourceParser::ParseElement(*dataSource);
}

} // namespace

RefCntPtr<DataSource> DataSourceParser::ParseFile(const TPath &path)
{
    DOM dom;
    const bool parsed = dom.SetFromXMLFile(path);
    return ParseDocument(dom, parsed, u"file");
}

RefCntPtr<DataSource> DataSourceParser::ParseText(std::string_view utf8Document)
{
    DOM dom;
    const bool parsed = dom.SetFromXMLBytes(utf8Document);
    return ParseDocument(dom, parsed, u"document");
}

RefCntPtr<DataSource> DataSourceParser::ParseFile(const TPath &path, const std::map<TString, TString> &pathRenames)
{
    DOM dom;
    dom.SetPathRenames(pathRenames);
    if (!dom.SetFromXMLFile(path))
        return ParseDocument(dom, false, u"file");
    // Renaming has to come before parsing, because a connection is made from the attribute values
    // its element has at that moment.
    if (DOMElement *dataSource = dom.GetElement(TString(XMLTokens::tagDatasource)))
        ApplyPathRenames(dom, *dataSource);
    return ParseDocument(dom, true, u"file");
}

// The empty namespace is enough, because kValidateNone never looks at it. Neither class
// availability nor field names in formulas are checked on this path.
RefCntPtr<DataSource> DataSourceParser::ParseElement(const DOMElement &dataSourceElement)
{
    MinTempNamespaceEditor names;
    return SetFromDOMElement(dataSourceElement, names, nullptr, kValidateNone);
}

RefCntPtr<DataSource> DataSourceParser::SetFromDOMElement(const DOMElement &dataSourceElement, NamespaceEditor &editor,
    ValidatingConnector::Authenticator *authenticator, int validationMode)
{
    const TString name = DataSourceName(dataSourceElement);
    const DOMElement *top = dataSourceElement.GetChild(TString(XMLTokens::tagConnection));
    // Only an element without a connection takes this path; one with the parameters name and a
    // connection is read as an ordinary data source.
    if (!top && name == Parameter::GetDataSourceName())
        return ReadParameters(dataSourceElement, name);
    if (!top)
        Refuse(TString(u"The data source has no connection."));
    const TString topClass = top->GetAttribute(TString(XMLTokens::attrClass));
    RefCntPtr<DataSource> dataSource;
    if (Connect::Registry::IsFederatedConnection(topClass)) {
        // The leaves have to exist before the relation is checked, because its connection names
        // are looked up among them.
        dataSource = DataSource::MakeFederated(name, ReadLeaves(*top, authenticator, validationMode));
        RefCntPtr<SQLRelation> relation = FindRelation(*top, dataSourceElement);
        if (relation)
            CheckRelationConnections(*relation, *dataSource);
        dataSource->SetRelation(std::move(relation));
    } else {
        RefCntPtr<DataConnection> connection = MakeConnection(*top, AttributeMap(), authenticator, validationMode);
        if (RefCntPtr<SQLRelation> relation = FindRelation(*top, dataSourceElement))
            AttachRelation(*connection, std::move(relation));
        dataSource = new DataSource(name, connection);
    }
    ReadFields(dataSourceElement, *dataSource, TString());
    // Runs after ReadFields, since a calculation may name a field listed after it. The test is for
    // equality, so a mode of 2 gets the class check but not this one.
    if (validationMode == kValidateFields)
        ValidateFields(editor, dataSource);
    return dataSource;
}

RefCntPtr<DataSource> DataSourceParser::CreateParametersFromDependencies(
    NamespaceEditor &, const DOMElement &dataSourceElement, ValidatingConnector::Authenticator *)
{
    const TString name = Parameter::GetDataSourceName();
    // The first matching element wins and later ones with the same name are ignored. Its columns
    // go through the same reader as a complete parameters data source.
    for (const DOMElement *dependencies :
        dataSourceElement.GetChildren(TString(XMLTokens::tagDatasourceDependencies))) {
        if (dependencies->GetAttribute(TString(XMLTokens::attrDatasource)) == name)
            return ReadParameters(*dependencies, name);
    }
    return nullptr;
}

void DataSourceParser::ApplyPathRenames(const DOM &document, DOMElement &dataSourceElement)
{
    // A list of pending elements replaces recursion, so deep nesting does not use up the call
    // stack. The order of visits does not matter, as each element is changed on its own; named
    // leaves are reached like the top connection.
    std::vector<DOMElement *> pending{&dataSourceElement};
    while (!pending.empty()) {
        DOMElement *element = pending.back();
        pending.pop_back();
        if (element->GetName() == XMLTokens::tagConnection) {
            for (const char16_t *name : kFileAttributes) {
                TString value;
                if (element->TryGetAttribute(TString(name), value))
                    element->SetAttribute(TString(name), document.ApplyPathRenames(value));
            }
        }
        for (DOMElement *child : element->GetChildren())
            pending.push_back(child);
    }
}

RefCntPtr<DataSource> DataSourceParser::Refresh(SimpleNamespaceEditor &editor, const RefCntPtr<DataSource> &dataSource,
    ValidatingConnector::Authenticator *, bool connect, const TString &newName, int validationMode, DsParserHelper *)
{
    // The replacement is built completely before the editor is touched, so a refusal on the way
    // leaves the old data source in place.
    COR_CHECK(dataSource);
    const TString name = newName.isEmpty() ? dataSource->GetName() : newName;
    // Parameters have no connection to remake, so this branch copies the columns and returns
    // before the class check, field validation and connecting.
    if (dynamic_cast<const ParameterDataSource *>(dataSource.get())) {
        RefCntPtr<ParameterDataSource> parameters(new ParameterDataSource(name));
        for (const RefCntPtr<Column> &column : dataSource->GetColumns()) {
            if (const auto *parameter = dynamic_cast<const Parameter *>(column.get()))
                parameters->AddParameter(parameter->Clone(*parameters));
            else
                parameters->AddColumn(column->CloneAs(column->GetName()));
        }
        if (newName.isEmpty() || newName == dataSource->GetName())
            editor.RemoveDataSource(dataSource->GetName());
        editor.AddDataSource(parameters);
        return parameters;
    }
    RelationCloner cloner;
    // A copy of each connection with its current attributes, its relation carried over.
    const auto remake = [&cloner, validationMode](const DataConnection &old) {
        // Works from the attributes alone: with no element at hand, the class's resolver and
        // connection parser do not run again, and the authenticator is not asked.
        const AttributeMap attributes = old.GetConnectionInfo();
        if (validationMode >= kValidateClasses && !DataConnectionImpls::Find(old.GetClass()))
            Refuse(TFormatString(u"The connection class %1 is not available.").arg(old.GetClass()));
        RefCntPtr<DataConnection> fresh = DataConnectionFactory(attributes);
        const auto *oldSql = dynamic_cast<const SQLConnection *>(&old);
        // Only a connection that had a relation gets one, which meets AttachRelation's need for a
        // non-null pointer.
        if (oldSql && oldSql->GetRelation())
            AttachRelation(*fresh, cloner.Clone(oldSql->GetRelation()));
        return fresh;
    };
    RefCntPtr<DataSource> refreshed;
    if (dataSource->IsFederated()) {
        std::vector<RefCntPtr<DataConnection>> leaves;
        static_cast<const DataSource &>(*dataSource).ForEachLeafConnection([&](const DataConnection &leaf) {
            leaves.push_back(remake(leaf));
        });
        refreshed = DataSource::MakeFederated(name, std::move(leaves));
        // A federated relation is held by the data source and not by a leaf, so remaking the
        // leaves does not carry it over.
        refreshed->SetRelation(cloner.Clone(dataSource->GetRelation()));
    } else {
        refreshed = new DataSource(name, remake(*dataSource->GetRootConnection()));
    }
    refreshed->SetModified(dataSource->IsModified());
    CopyFields(*dataSource, *refreshed);
    if (validationMode == kValidateFields)
        ValidateFields(editor, refreshed);
    // Under an unchanged name the old data source is removed before the new one is added. Under a
    // new name both stay: refreshing Sales as Sales2 leaves the two in the editor.
    if (newName.isEmpty() || newName == dataSource->GetName())
        editor.RemoveDataSource(dataSource->GetName());
    editor.AddDataSource(refreshed);
    // Connecting comes last, when the editor already holds the new data source; a failure here
    // does not bring the old one back.
    if (connect)
        refreshed->GetMutableRootConnection()->Connect(false);
    return refreshed;
}
