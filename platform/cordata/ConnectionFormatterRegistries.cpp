/*
 * Lists a connection's properties for display and writes its connection element into a document.
 * OpenConnection hands the element to the writer registered for the connection's class, or builds
 * it from DocumentAttributes when there is no such writer or the caller passes extra attributes.
 * Either route leaves one element open on the output, which the caller must close.
 */
#include "platform/cordata/ConnectionFormatterRegistries.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/IDataConnectionModel.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/ValidatingConnector.h"

#include <optional>

ClassRegistry<ConnectionPropertyFormatter::DataFormatter> ConnectionPropertyFormatter::sDataFormatters;
ClassRegistry<ConnectionPropertyFormatter::TableNameFormatter> ConnectionPropertyFormatter::sTableNameFormatters;
ClassRegistry<DataConnectionFormatter::ConnectionFilesGetter> DataConnectionFormatter::sGetConnectionFiles;
ClassRegistry<DataConnectionFormatter::Formatter> DataConnectionFormatter::sFormatters;
ClassRegistry<DataSourceDOMCompare::Normaliser> DataSourceDOMCompare::sNormaliseConnectionRegistry;
ClassRegistry<DataSourceParserUtils::ConnectionResolver> DataSourceParserUtils::sResolveConnectionRegistry;

AttributeMap DataConnectionFormatter::DocumentAttributes(const IDataConnectionModel &connection)
{
    // Both removals below work on this copy, so the connection keeps its keychain attributes and
    // its full extras.
    AttributeMap attributes = connection.GetConnectionAttributes();
    ValidatingConnector::ExtractKeychainAttributes(attributes);
    ConnectionSecrets::RemoveFromExtras(attributes);
    return attributes;
}

TString ConnectionPropertyFormatter::FormatRelationProperty(const IDataConnectionModel &connection)
{
    const auto *sqlConnection = dynamic_cast<const SQLConnection *>(&connection);
    if (!sqlConnection || !sqlConnection->GetRelation())
        return TString();
    TString names;
    ForEachReadRelation(*sqlConnection->GetRelation(), [&names](const SQLRelation &read) {
        // The separator goes in front of a name once something is listed: reads named A and B give
        // "A, B".
        if (!names.isEmpty())
            names += u", ";
        const auto *table = dynamic_cast<const SQLTableRelation *>(&read);
        names += table ? table->GetTableName().GetFullValue() : read.GetName();
    });
    return names;
}

void ConnectionPropertyFormatter::AddProperty(StringId label, StringId value)
{
    AddProperty(label, LookupTStr(value));
}

void DataConnectionFormatter::OpenConnection(
    const IDataConnectionModel &connection, const XMLOutputContext &context, const AttributeMap &extra)
{
    // The extra attributes restate the element (a federated root's class); the class writer would not see them.
    std::optional<Formatter> formatter;
    if (extra.empty())
        formatter = sFormatters.Find(connection.GetClass());
    // The look-up may give no entry or a null function pointer; either one falls through to the
    // plain element below.
    if (formatter && *formatter) {
        const int openBefore = m_output.GetOpenElementCount();
        (*formatter)(*this, connection, context);
        // A class writer must leave one element more open than it found: with 2 open before, 3
        // must be open here. Otherwise the caller's closing call would end the wrong element.
        COR_CHECK(m_output.GetOpenElementCount() == openBefore + 1);
        return;
    }
    AttributeMap attributes = DocumentAttributes(connection);
    // Extras are assigned after the removals in DocumentAttributes, so they win over equal names
    // and are written exactly as the caller gave them.
    for (const auto &[name, value] : extra)
        attributes[name] = value;
    OutputSQLConnection(attributes, true);
}

void DataConnectionFormatter::OutputSQLConnection(const AttributeMap &attributes, bool open)
{
    if (open)
        m_output.OpenElement(TString(XMLTokens::tagConnection), XMLFormatter::SortedAttributes(attributes));
    else
        m_output.OutputTag(TString(XMLTokens::tagConnection), XMLFormatter::SortedAttributes(attributes));
}

void DataConnectionFormatter::OutputMDXConnection(const AttributeMap &attributes)
{
    OutputSQLConnection(attributes, true);
}

void DataConnectionFormatter::OutputDOMElement(const DOMElement &connectionElement)
{
    // The caller goes on to fill and close a connection element, so the root's name is checked
    // before anything is written.
    COR_CHECK(connectionElement.GetName() == XMLTokens::tagConnection);
    m_output.OpenElement(connectionElement.GetName(), connectionElement.GetAttributeList());
    if (!connectionElement.GetText().isEmpty())
        m_output.OutputText(connectionElement.GetText());
    for (const DOMElement *child : connectionElement.GetChildren())
        m_output.OutputDOMElement(*child);
}
