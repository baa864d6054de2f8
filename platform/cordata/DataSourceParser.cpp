#include "platform/cordata/DataSourceParser.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

namespace {

constexpr const char16_t *kAttrFormattedName = u"formatted-name";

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
    return element ? SQLRelationParser().BuildRelation(*element) : RefCntPtr<SQLRelation>();
}

void AttachRelation(DataConnection &connection, RefCntPtr<SQLRelation> relation)
{
    auto *sqlConnection = dynamic_cast<SQLConnection *>(&connection);
    if (!sqlConnection)
        Refuse(TFormatString(u"The connection of class %1 reads no relations.").arg(connection.GetClass()));
    sqlConnection->SetRelation(std::move(relation));
}

TString DataSourceName(const DOMElement &dataSource)
{
    TString name = dataSource.GetAttribute(TString(XMLTokens::attrName));
    if (name.isEmpty())
        name = dataSource.GetAttribute(TString(kAttrFormattedName));
    if (name.isEmpty())
        name = dataSource.GetAttribute(TString(XMLTokens::attrCaption));
    return name;
}

std::vector<RefCntPtr<DataConnection>> ReadLeaves(const DOMElement &federated)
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
        for (const RefCntPtr<DataConnection> &leaf : leaves)
            if (leaf->GetName() == leafName)
                Refuse(TFormatString(u"The named connection %1 appears twice.").arg(leafName));
        AttributeMap attributes = inner->GetAttributes();
        attributes[DataConnectionAttrs::attrName] = leafName;
        attributes[DataConnectionAttrs::attrLeafConnectionName] = leafName;
        const TString caption = child->GetAttribute(TString(XMLTokens::attrCaption));
        if (!caption.isEmpty())
            attributes[DataSourceAttrs::attrCaption] = caption;
        leaves.push_back(DataConnectionFactory(attributes));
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

RefCntPtr<DataSource> DataSourceParser::ParseElement(const DOMElement &dataSourceElement)
{
    const DOMElement *top = dataSourceElement.GetChild(TString(XMLTokens::tagConnection));
    if (!top)
        Refuse(TString(u"The data source has no connection."));
    const TString name = DataSourceName(dataSourceElement);
    const TString topClass = top->GetAttribute(TString(XMLTokens::attrClass));
    if (Connect::Registry::IsFederatedConnection(topClass)) {
        RefCntPtr<DataSource> federated = DataSource::MakeFederated(name, ReadLeaves(*top));
        RefCntPtr<SQLRelation> relation = FindRelation(*top, dataSourceElement);
        if (relation)
            CheckRelationConnections(*relation, *federated);
        federated->SetRelation(std::move(relation));
        return federated;
    }
    RefCntPtr<DataConnection> connection = DataConnectionFactory(top->GetAttributes());
    if (RefCntPtr<SQLRelation> relation = FindRelation(*top, dataSourceElement))
        AttachRelation(*connection, std::move(relation));
    return new DataSource(name, connection);
}

RefCntPtr<DataSource> DataSourceParser::Refresh(SimpleNamespaceEditor &editor, const RefCntPtr<DataSource> &dataSource,
    ValidatingConnector::Authenticator *, bool connect, const TString &newName, int validationMode, DsParserHelper *)
{
    COR_CHECK(dataSource);
    const TString name = newName.isEmpty() ? dataSource->GetName() : newName;
    RelationCloner cloner;
    // A copy of each connection with its current attributes, its relation carried over.
    const auto remake = [&cloner, validationMode](const DataConnection &old) {
        const AttributeMap attributes = old.GetConnectionInfo();
        if (validationMode == kValidateClasses && !DataConnectionImpls::Find(old.GetClass()))
            Refuse(TFormatString(u"The connection class %1 is not available.").arg(old.GetClass()));
        RefCntPtr<DataConnection> fresh = DataConnectionFactory(attributes);
        const auto *oldSql = dynamic_cast<const SQLConnection *>(&old);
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
        refreshed->SetRelation(cloner.Clone(dataSource->GetRelation()));
    } else {
        refreshed = new DataSource(name, remake(*dataSource->GetRootConnection()));
    }
    refreshed->SetModified(dataSource->IsModified());
    if (newName.isEmpty() || newName == dataSource->GetName())
        editor.RemoveDataSource(dataSource->GetName());
    editor.AddDataSource(refreshed);
    if (connect)
        refreshed->GetMutableRootConnection()->Connect(false);
    return refreshed;
}
