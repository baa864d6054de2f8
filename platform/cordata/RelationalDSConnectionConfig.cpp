/*
 * Answers what a relational connection dialog asks: lists of databases, schemas and tables, the
 * chosen names, and the relations that read tables. The three lists share one path: AnswerCached
 * checks the connection, asks the protocol on the first call, keeps the result and hands out a
 * copy. The setters write into the caller's attribute map and drop the lists that depended on the
 * former choice, so a later enumeration asks the server again. Standard connections and warehouses
 * have plain default answers here. The relation methods read the data source's relation, or give a
 * connection a new one.
 */
#include "platform/cordata/RelationalDSConnectionConfig.h"

#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/JoinDescription.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordata/SQLRelationEditor.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>

namespace {

// The name of an enumerated table from its row (catalog, schema, table, type): the parts that are
// not NULL.
QualifiedName TableNameOfRow(const Tuple &row)
{
    // The parts go in from catalog to table, so the table name stays the leaf. A row (NULL, "dbo",
    // "Orders", "TABLE") gives the two-part name dbo.Orders; the type in column 3 is left to
    // EnumerateTables.
    std::vector<TString> components;
    for (std::size_t column = 0; column < 3; ++column) {
        const DataValue &part = row.GetDataValue(column);
        if (!part.IsNull())
            components.push_back(part.GetString());
    }
    return QualifiedName(std::move(components));
}

} // namespace

RelationalDSConnectionConfig::NewTableRelation::NewTableRelation(
    RefCntPtr<SQLConnection> connection, RefCntPtr<SQLRelation> relation)
    : m_connection(std::move(connection)), m_relation(std::move(relation))
{ }

RelationalDSConnectionConfig::NewTableRelation::~NewTableRelation() = default;

RelationalDSConnectionConfig::RelationalDSConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name)
{ }

RelationalDSConnectionConfig::~RelationalDSConnectionConfig() = default;

DSConnectionConfig::ErrorCode RelationalDSConnectionConfig::EnumerateStandardConnections(std::vector<TString> &)
{
    // The list is left untouched. RelationForStandardConnection passes an empty one, so with this
    // answer it refuses every name once the configuration is connected.
    return IsConnected() ? ErrorCodeDone : ErrorCodeNotConnected;
}

DSConnectionConfig::ErrorCode RelationalDSConnectionConfig::EnumerateWarehouses(std::vector<TString> &names)
{
    names.clear();
    return IsConnected() ? ErrorCodeDone : ErrorCodeNotConnected;
}

template<typename Item, typename Fetch>
DSConnectionConfig::ErrorCode RelationalDSConnectionConfig::AnswerCached(
    std::optional<std::vector<Item>> &cache, std::vector<Item> &items, const Fetch &fetch)
{
    // Emptied before the connection check, so a caller that is refused, or whose fetch throws, is
    // not left with entries of an earlier call.
    items.clear();
    if (!IsConnected())
        return ErrorCodeNotConnected;
    // An empty optional means "not asked yet", while an empty vector is an answer: a source
    // without schemas is not asked a second time.
    if (!cache) {
        // Filled only once the whole list came: a failure keeps nothing.
        std::vector<Item> found;
        fetch(found);
        cache = std::move(found);
    }
    items = *cache;
    return ErrorCodeDone;
}

DSConnectionConfig::ErrorCode RelationalDSConnectionConfig::EnumerateDatabases(std::vector<TString> &names)
{
    return AnswerCached(m_databases, names, [this](std::vector<TString> &found) {
        GetConnectionProtocol()->EnumerateDatabases(GetConnectionAttributes(), found);
    });
}

DSConnectionConfig::ErrorCode RelationalDSConnectionConfig::EnumerateSchemas(std::vector<TString> &names)
{
    return AnswerCached(m_schemas, names, [this](std::vector<TString> &found) {
        GetConnectionProtocol()->EnumerateSchemas(GetConnectionAttributes(), found);
    });
}

DSConnectionConfig::ErrorCode RelationalDSConnectionConfig::EnumerateTables(std::vector<TableInfo> &tables)
{
    return AnswerCached(m_tables, tables, [this](std::vector<TableInfo> &found) {
        const RefCntPtr<TupleSource> rows = GetConnectionProtocol()->EnumerateTables(GetConnectionAttributes());
        // A null source counts as no tables, and that empty list is cached like any other. A null
        // row is skipped.
        while (rows && rows->HasMoreTuples()) {
            if (const RefCntPtr<Tuple> row = rows->NextTuple())
                found.push_back({TableNameOfRow(*row), row->GetDataValue(3).GetString()});
        }
    });
}

TString RelationalDSConnectionConfig::DatabaseName() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrDatabase);
}

TString RelationalDSConnectionConfig::WarehouseName() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrWarehouse);
}

void RelationalDSConnectionConfig::SetDatabaseName(AttributeMap &attributes, const TString &name)
{
    attributes[DataConnectionAttrs::attrDatabase] = name;
    // Schemas and tables were listed under the former database, so both go. The list of databases
    // does not depend on which one is chosen and stays.
    ClearSchemaCache();
    ClearTableCache();
}

void RelationalDSConnectionConfig::SetWarehouseName(AttributeMap &attributes, const TString &name)
{
    // A change of warehouse leaves all three cached lists in place.
    attributes[DataConnectionAttrs::attrWarehouse] = name;
}

void RelationalDSConnectionConfig::SetSchemaName(AttributeMap &attributes, const TString &name)
{
    attributes[DataConnectionAttrs::attrSchema] = name;
    // The schema list still holds after another schema is chosen; the tables were listed for the
    // former one.
    ClearTableCache();
}

RefCntPtr<SQLRelation> RelationalDSConnectionConfig::GetStandardConnectionSQLRelation(
    const DataSource *, const TString &)
{
    return nullptr;
}

TString RelationalDSConnectionConfig::ValueForProperty(const TString &, const TString &property)
{
    if (property == JoinDescription::AllowCrossDatabaseJoin)
        return GetPropertyTruthValue(false);
    return TString();
}

RefCntPtr<SQLRelation> RelationalDSConnectionConfig::RelationForStandardConnection(
    const DataSource *dataSource, const TString &name)
{
    if (!dataSource)
        return nullptr;
    std::vector<TString> offered;
    // Without a connection the offer cannot be checked, so the answer is null, not the exception.
    // The exception is kept for a list that came and lacks the name.
    if (EnumerateStandardConnections(offered) != ErrorCodeDone)
        return nullptr;
    if (std::find(offered.begin(), offered.end(), name) == offered.end())
        throw DataSourceException(
            TFormatString(u"The server no longer offers \"%1\"; choose it again from the list.").arg(name),
            DataSourceExceptionTypes::kGeneral);
    return GetStandardConnectionSQLRelation(dataSource, name);
}

bool RelationalDSConnectionConfig::HasFastMetadata(const TString &) const
{
    // The name passed in plays no part. Both the configuration and its data connection have to be
    // connected, and the data connection may be null.
    return IsConnected() && GetDataConnection() && GetDataConnection()->IsConnected();
}

TString RelationalDSConnectionConfig::SchemaName() const
{
    return GetConnectionAttribute(DataConnectionAttrs::attrSchema);
}

TString RelationalDSConnectionConfig::GetPropertyTruthValue(bool value)
{
    return TString(value ? DataConnectionAttrs::valueYesAttr : DataConnectionAttrs::valueNoAttr);
}

std::vector<RelationalDSConnectionConfig::TableRelationDescriptor>
RelationalDSConnectionConfig::GetTableRelations() const
{
    std::vector<TableRelationDescriptor> descriptors;
    const RefCntPtr<const DataSource> &dataSource = GetDataSource();
    if (!dataSource)
        return descriptors;
    const RefCntPtr<SQLRelation> relation = dataSource->GetEffectiveRelation();
    if (!relation)
        return descriptors;
    ForEachReadRelation(*relation, [&](const SQLRelation &read) {
        // Queries and other kinds of relation fail the cast and are passed over. For a
        // configuration named "A", tables with the connection names "", "A" and "B" give the first
        // two.
        const auto *table = dynamic_cast<const SQLTableRelation *>(&read);
        // In a federation each table names its leaf; in a data source of one connection none does.
        if (table && (table->GetConnectionName().isEmpty() || table->GetConnectionName() == GetName()))
            descriptors.push_back({table->GetTableName(), table->GetName()});
    });
    return descriptors;
}

RefCntPtr<RelationalDSConnectionConfig::NewTableRelation> RelationalDSConnectionConfig::BuildNewTableRelation(
    const RefCntPtr<SQLConnection> &connection, const TString &connectionName, const QualifiedName &table)
{
    if (!connection)
        return nullptr;
    // The names are gathered from the relation the connection reads now, which SetRelation below
    // replaces. Without a current relation the set is empty and no alias is taken.
    std::set<TString> taken;
    if (const RefCntPtr<SQLRelation> &current = connection->GetRelation())
        ForEachReadRelation(*current, [&](const SQLRelation &read) { taken.insert(read.GetName()); });
    const TString alias = SQLRelationEditor(connection).GenerateAlias(GetTableAliasBase(table), TString(), taken);
    RefCntPtr<SQLRelation> relation(new SQLTableRelation(connectionName, alias, table, AttributeMap(), {}));
    // The new table takes the place of the connection's relation and is not joined to it; a caller
    // that needs the former relation must take it beforehand. The returned object refers to the
    // same relation the connection now holds.
    connection->SetRelation(relation);
    return new NewTableRelation(connection, std::move(relation));
}
