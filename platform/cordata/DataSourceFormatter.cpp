/*
 * Writes a data source as one XML element holding its connection, relation, fields, filters,
 * extract mark and, last, the parameters its formulas refer to. OpenConnection leaves the
 * connection element open, so OutputDataSource can nest the named leaves and the relation in it
 * and then closes it itself; opens and closes must stay paired along each branch. The parameters
 * data source is written without connection or dependencies. OutputDependencies finds that data
 * source through the NamespaceEditor.
 */
#include "platform/cordata/DataSourceFormatter.h"

#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ColumnXML.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/FieldValidator.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

#include <set>

namespace {

constexpr const char16_t *kAttrExtractEnabled = u"enabled";

// The attributes the parser gives a federated leaf from its named-connection element.
constexpr const char16_t *kLeafAttributes[] = {
    DataConnectionAttrs::attrName, DataConnectionAttrs::attrLeafConnectionName, DataSourceAttrs::attrCaption};

} // namespace

DataSourceFormatter::DataSourceFormatter(
    const NamespaceEditor &names, XMLDomFormatter &output, const XMLOutputContext &context)
    : m_names(names), m_output(output), m_context(context)
{ }

void DataSourceFormatter::OutputDataSourceFile(const DataSource &dataSource)
{
    // The data source must be the document's root element, so nothing may be open yet.
    COR_CHECK(m_output.GetOpenElementCount() == 0);
    OutputDataSource(dataSource);
}

void DataSourceFormatter::OutputDataSource(const DataSource &dataSource)
{
    m_output.OpenElement(TString(XMLTokens::tagDatasource),
        {{TString(XMLTokens::attrName), dataSource.GetName()},
            {TString(XMLTokens::attrVersion), m_context.GetTargetDocumentVersion().GetAsString()}});
    DataConnectionFormatter connections(m_output);
    const RefCntPtr<SQLRelation> relation = dataSource.GetEffectiveRelation();
    // Both conditions are needed: a data source that has this name but a connection class is still
    // written with its connection.
    const bool isParameters =
        dataSource.GetName() == Parameter::GetDataSourceName() && dataSource.GetRootConnection()->GetClass().isEmpty();
    if (dataSource.IsFederated()) {
        // The root's class is given explicitly here; the leaves below are written with their own.
        connections.OpenConnection(*dataSource.GetRootConnection(), m_context,
            {{TString(XMLTokens::attrClass), Connect::Registry::GetClassForFederatedConnection()}});
        m_output.OpenElement(TString(XMLTokens::tagNamedConnections));
        dataSource.ForEachLeafConnection([this, &connections](const DataConnection &leaf) {
            XMLDomFormatter::AttributeList named{{TString(XMLTokens::attrName), leaf.GetName()}};
            const TString caption = leaf.GetConnectionAttribute(DataSourceAttrs::attrCaption);
            if (!caption.isEmpty())
                named.emplace_back(TString(XMLTokens::attrCaption), caption);
            m_output.OpenElement(TString(XMLTokens::tagNamedConnection), named);
            // Works on a copy of the attributes, as the leaf is const and must keep its name and
            // caption. Those already stand on the named-connection element.
            AttributeMap leafAttributes = leaf.GetConnectionAttributes();
            for (const char16_t *name : kLeafAttributes)
                leafAttributes.erase(TString(name));
            // A copy of the leaf itself, so that its class writer sees the connection it writes
            // (an SQL connection, its variables), not a plain one of its attributes.
            const RefCntPtr<DataConnection> written = leaf.Clone();
            written->UpdateConnectionInfo(leafAttributes);
            connections.OpenConnection(*written, m_context);
            // The first close ends the leaf's connection element, the second its named-connection
            // element.
            m_output.CloseElement();
            m_output.CloseElement();
        });
        // Ends the list of named connections only. The root's connection element stays open, so
        // that the relation lands inside it as it does for a single connection.
        m_output.CloseElement();
    } else if (!isParameters) {
        connections.OpenConnection(*dataSource.GetRootConnection(), m_context);
    }
    if (!isParameters) {
        if (relation) {
            SQLRelationFormatter(m_output, !m_context.GetExcludeConnectionMetadata()).OutputRelation(*relation);
        }
        // Closes the connection element opened in either branch above. For the parameters data
        // source none was opened, and a close here would end the datasource element before its
        // fields are written.
        m_output.CloseElement();
    }
    for (const RefCntPtr<Column> &column : dataSource.GetColumns())
        ColumnXML::Write(m_output, *column);
    for (const TString &filter : dataSource.GetFilters())
        m_output.OutputTag(TString(XMLTokens::tagFilter), {{TString(XMLTokens::attrFormula), filter}});
    if (dataSource.HasActiveExtract())
        m_output.OutputTag(
            TString(XMLTokens::tagExtract), {{TString(kAttrExtractEnabled), TString(XMLTokens::valueTrue)}});
    // The parameters data source holds the parameters itself, so it lists none as dependencies.
    if (!isParameters)
        OutputDependencies(dataSource);
    m_output.CloseElement();
}

// Works in two passes: it gathers the parameter names used in formulas, then walks the parameters
// data source and writes the fields that match. The output therefore follows that data source's
// order, not the order of use, and a parameter used several times is written once.
void DataSourceFormatter::OutputDependencies(const DataSource &dataSource)
{
    const TString parametersName = Parameter::GetDataSourceName();
    const RefCntPtr<DataSource> parameters = m_names.FindDataSource(parametersName);
    if (!parameters)
        return;
    // Only the parameters the data source's calculations and filters name.
    std::set<TString> named;
    const auto collect = [&named, &parametersName](const TString &formula) {
        for (const FieldName &reference : FieldValidator::ReferencedFields(formula)) {
            // A reference of two parts, such as [X].[Rate], counts when X is the parameters data
            // source's name, and Rate is kept. A lone [Rate] has one part and is passed over.
            if (reference.GetCount() == 2 && reference.GetRootValue() == parametersName)
                named.insert(reference.GetLeafValue());
        }
    };
    for (const RefCntPtr<Column> &column : dataSource.GetColumns())
        collect(column->GetFormula());
    for (const TString &filter : dataSource.GetFilters())
        collect(filter);
    bool opened = false;
    for (const RefCntPtr<Column> &parameter : parameters->GetColumns()) {
        // A name used in a formula that matches no parameter is left out without an error.
        if (!parameter->IsParameter() || !named.count(parameter->GetName().GetLeafValue()))
            continue;
        // Opened at the first match, so a data source that uses no parameters gets no empty
        // element. The same flag decides whether there is an element to close after the loop.
        if (!opened)
            m_output.OpenElement(
                TString(XMLTokens::tagDatasourceDependencies), {{TString(XMLTokens::attrDatasource), parametersName}});
        opened = true;
        ColumnXML::Write(m_output, *parameter);
    }
    if (opened)
        m_output.CloseElement();
}
