#include "platform/cordata/DataClassFormatter.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/QualifiedName.h"

TString DataClassFormatter::FormatTableName(const QualifiedName &table, const AttributeMap &)
{
    return table.GetFullValue();
}

void DataClassFormatter::GetConnectionFiles(const IDataConnectionModel &, std::vector<TString> &, SaveType)
{ }

void DataClassFormatter::OutputConnection(
    DataConnectionFormatter &, const IDataConnectionModel &, const XMLOutputContext &)
{ }

void DataClassFormatter::ResolveConnection(DOMElement &)
{ }

void DataClassFormatter::NormaliseConnection(const DOMElement &connectionElement, AttributeMap &attributes)
{
    for (const auto &attribute : connectionElement.GetAttributeList())
        attributes[attribute.first] = attribute.second;
}
