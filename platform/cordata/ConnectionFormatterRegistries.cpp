#include "platform/cordata/ConnectionFormatterRegistries.h"

#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/IDataConnectionModel.h"
#include "platform/cordata/ValidatingConnector.h"

ClassRegistry<ConnectionPropertyFormatter::DataFormatter> ConnectionPropertyFormatter::sDataFormatters;
ClassRegistry<ConnectionPropertyFormatter::TableNameFormatter> ConnectionPropertyFormatter::sTableNameFormatters;
ClassRegistry<DataConnectionFormatter::ConnectionFilesGetter> DataConnectionFormatter::sGetConnectionFiles;
ClassRegistry<DataConnectionFormatter::Formatter> DataConnectionFormatter::sFormatters;
ClassRegistry<DataSourceDOMCompare::Normaliser> DataSourceDOMCompare::sNormaliseConnectionRegistry;

AttributeMap DataConnectionFormatter::DocumentAttributes(const IDataConnectionModel &connection)
{
    AttributeMap attributes = connection.GetConnectionAttributes();
    ValidatingConnector::ExtractKeychainAttributes(attributes);
    return attributes;
}

void DataConnectionFormatter::OpenConnection(
    const IDataConnectionModel &connection, const XMLOutputContext &context, const AttributeMap &extra)
{
    AttributeMap attributes = DocumentAttributes(connection);
    for (const auto &[name, value] : extra)
        attributes[name] = value;
    m_output.OpenElement(TString(XMLTokens::tagConnection), XMLFormatter::SortedAttributes(attributes));
    const auto formatter = sFormatters.Find(connection.GetClass());
    if (formatter && *formatter)
        (*formatter)(*this, connection, context);
}
