/*
 * Hands out the account's warehouse names, from the kept copy when it has entries and otherwise by
 * one extended query over the connection's protocol.
 */
#include "connectors/infrastructure/SnowflakeConnectionConfig.h"

#include "platform/corcore/Tuple.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/TupleSource.h"

DSConnectionConfig::ErrorCode SnowflakeConnectionConfig::EnumerateWarehouses(std::vector<TString> &names)
{
    // Checked before the connection test, so a list once found is still answered after a
    // disconnect.
    if (!m_warehouses.empty()) {
        names = m_warehouses;
        return ErrorCodeDone;
    }
    names.clear();
    if (!IsConnected())
        return ErrorCodeNotConnected;
    const RefCntPtr<IProtocol> protocol = GetConnectionProtocol();
    AttributeMap query = GetConnectionAttributes();
    query.erase(DataConnectionAttrs::attrWarehouse);
    query[ProtocolQueryAttributes::attrQueryType] = ProtocolQueryAttributes::valueQT_EnumerateWarehouses;
    std::vector<TString> found;
    const RefCntPtr<TupleSource> rows = protocol->ExtendedQuery(query);
    while (rows && rows->HasMoreTuples()) {
        if (const RefCntPtr<Tuple> row = rows->NextTuple())
            found.push_back(row->GetDataValue(0).GetString());
    }
    // The rows gather in a local list, so an exception midway leaves the kept copy untouched; the
    // copy comes before the move that empties it.
    names = found;
    m_warehouses = std::move(found);
    return ErrorCodeDone;
}
