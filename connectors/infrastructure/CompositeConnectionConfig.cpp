/*
 * Serves the catalog list from m_catalogs once it has been filled, and maps the chosen database to
 * the catalog attribute, dropping what depended on the previous one.
 */
#include "connectors/infrastructure/CompositeConnectionConfig.h"

#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

DSConnectionConfig::ErrorCode CompositeConnectionConfig::EnumerateDatabases(std::vector<TString> &names)
{
    if (!m_catalogs.empty()) {
        names = m_catalogs;
        return ErrorCodeDone;
    }
    names.clear();
    // Added before the connection check, so the caller can offer it in either case. As long as the
    // protocol only appends, the kept list is never empty, and a server without catalogs is asked
    // just once.
    names.push_back(TString(CompositeConstants::valueNoCatalog));
    if (!IsConnected())
        return ErrorCodeNotConnected;
    const RefCntPtr<IProtocol> protocol = GetConnectionProtocol();
    protocol->EnumerateDatabases(GetConnectionAttributes(), names);
    m_catalogs = names;
    return ErrorCodeDone;
}

TString CompositeConnectionConfig::DatabaseName() const
{
    return GetConnectionAttribute(CompositeConstants::attrCatalog);
}

void CompositeConnectionConfig::SetDatabaseName(AttributeMap &attributes, const TString &name)
{
    attributes[CompositeConstants::attrCatalog] = name;
    attributes.erase(DataConnectionAttrs::attrSchema);
    ClearSchemaCache();
    ClearTableCache();
}

void CompositeConnectionConfig::ClearDatabaseCache()
{
    m_catalogs.clear();
    TableConnectionConfig::ClearDatabaseCache();
}
