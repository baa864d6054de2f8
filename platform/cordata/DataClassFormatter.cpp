/*
 * Default, stateless handling of a connection's display rows, table name and XML element, where
 * the empty functions are valid answers: no files to report and no paths to rewrite.
 */
#include "platform/cordata/DataClassFormatter.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/QualifiedName.h"

void DataClassFormatter::FormatProperties(
    ConnectionPropertyFormatter &properties, const IDataConnectionModel &connection)
{
    properties.AddProperty(PropertyLabels::kTable, ConnectionPropertyFormatter::FormatRelationProperty(connection));
}

TString DataClassFormatter::FormatTableName(const QualifiedName &table, const AttributeMap &)
{
    return table.GetFullValue();
}

void DataClassFormatter::GetConnectionFiles(const IDataConnectionModel &, std::vector<TString> &, SaveType)
{ }

void DataClassFormatter::OutputConnection(
    DataConnectionFormatter &formatter, const IDataConnectionModel &connection, const XMLOutputContext &)
{
    // The writer leaves the element open for the caller, as every registered writer must.
    formatter.OutputSQLConnection(DataConnectionFormatter::DocumentAttributes(connection), true);
}

void DataClassFormatter::ResolveConnection(DOMElement &)
{ }

// Merges rather than replaces: entries the element does not mention survive. With server=a and
// port=1 in the map and only server=b on the element, the result is server=b and port=1.
void DataClassFormatter::NormaliseConnection(const DOMElement &connectionElement, AttributeMap &attributes)
{
    for (const auto &attribute : connectionElement.GetAttributeList())
        attributes[attribute.first] = attribute.second;
}
