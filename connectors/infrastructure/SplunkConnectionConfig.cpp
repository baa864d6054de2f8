/*
 * Presents the tables the connection enumerates as standard connections. One method lists their
 * leaf names, and the other enumerates again, finds the chosen leaf name and builds a relation on
 * that table over a cloned connection.
 */
#include "connectors/infrastructure/SplunkConnectionConfig.h"

#include "platform/cordata/NamespaceUtils.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/ConnectionFullName.h"

#include <algorithm>

DSConnectionConfig::ErrorCode SplunkConnectionConfig::EnumerateStandardConnections(std::vector<TString> &names)
{
    std::vector<TableInfo> tables;
    // A failed enumeration returns its code before any name is appended.
    const ErrorCode code = EnumerateTables(tables);
    if (code != ErrorCodeDone)
        return code;
    for (const TableInfo &table : tables)
        names.push_back(table.name.GetLeafValue());
    return ErrorCodeDone;
}

RefCntPtr<SQLRelation> SplunkConnectionConfig::GetStandardConnectionSQLRelation(
    const DataSource *dataSource, const TString &name)
{
    if (!dataSource)
        return nullptr;
    std::vector<TableInfo> tables;
    // A failed enumeration gives null here, while an enumeration that works but lacks the name
    // throws below.
    if (EnumerateTables(tables) != ErrorCodeDone)
        return nullptr;
    // Compares the same leaf value the list hands out; if two tables share it, the first
    // enumerated wins.
    const auto savedSearchIter = std::find_if(
        tables.begin(), tables.end(), [&name](const TableInfo &table) { return table.name.GetLeafValue() == name; });
    if (savedSearchIter == tables.end())
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"savedSearchIter != tables.end()"));
    const RefCntPtr<NewTableRelation> built =
        BuildNewTableRelation(CloneSQLConnection(*dataSource), GetName(), savedSearchIter->name);
    COR_CHECK_REFERENCE(built);
    return built->GetRelation();
}

RefCntPtr<SQLConnection> SplunkConnectionConfig::CloneSQLConnection(const DataSource &dataSource) const
{
    const RefCntPtr<DataConnection> connection = NamespaceUtils::GetConnection(dataSource, GetConnectionFullName());
    COR_CHECK_REFERENCE(connection);
    RefCntPtr<SQLConnection> sqlConn = connection->Clone().DynamicCast<SQLConnection>();
    if (!sqlConn)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"sqlConn"));
    // Called on the clone, so the new relation starts from a connection with none.
    sqlConn->SetRelation(nullptr);
    return sqlConn;
}
