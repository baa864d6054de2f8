#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/RelationalDSConnectionConfigElements.h"

#include <optional>
#include <vector>

class SQLConnection;
class SQLRelation;

// The configuration of a relational connection: which of databases, schemas, warehouses, standard
// connections and tables the source has, the lists the dialog fills (databases, schemas and tables
// asked of the data connection's protocol once and cached), the texts the join and relation views
// ask for, and the tables of the data source's relation.
class RelationalDSConnectionConfig : public DSConnectionConfig
{
public:
    // One table an enumeration found: its name and its type ("TABLE", "VIEW", ...).
    struct TableInfo
    {
        QualifiedName name;
        TString type;
    };
    // A table of the relation the configuration's data source reads, under its relation's alias.
    struct TableRelationDescriptor
    {
        QualifiedName table;
        TString alias;
    };
    // A table relation made for a connection, which now reads it.
    class NewTableRelation : public RefCntObject
    {
    public:
        NewTableRelation(RefCntPtr<SQLConnection> connection, RefCntPtr<SQLRelation> relation);
        ~NewTableRelation() override;
        const RefCntPtr<SQLConnection> &GetConnection() const { return m_connection; }
        const RefCntPtr<SQLRelation> &GetRelation() const { return m_relation; }

    private:
        RefCntPtr<SQLConnection> m_connection;
        RefCntPtr<SQLRelation> m_relation;
    };

    RelationalDSConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~RelationalDSConnectionConfig() override;

    TString GetConnectionClass() const override = 0;
    bool IsRelationalConfig() const override { return true; }
    RelationalDSConnectionConfig *AsRelationalConfig() override { return this; }
    const RelationalDSConnectionConfig *AsRelationalConfig() const override { return this; }

    void SetHasDatabases(bool has) { m_hasDatabases = has; }
    void SetHasSchemas(bool has) { m_hasSchemas = has; }
    void SetHasPreConnectDatabase(bool has) { m_hasPreConnectDatabase = has; }
    void SetHasWarehouses(bool has) { m_hasWarehouses = has; }
    void SetHasStandardConnections(bool has) { m_hasStandardConnections = has; }
    void SetHasTables(bool has) { m_hasTables = has; }
    bool HasDatabases() const { return m_hasDatabases; }
    bool HasWarehouses() const { return m_hasWarehouses; }
    bool HasStandardConnections() const { return m_hasStandardConnections; }
    bool HasTables() const { return m_hasTables; }

    // The dialog's questions of a relational source, in the platform's order. Lists are asked only
    // of a connected configuration.
    virtual bool ShouldEnumerateStandardConnections() const { return false; }
    virtual bool ShouldEnumerateDatabases() const { return m_hasDatabases && IsConnected(); }
    virtual bool ShouldEnumerateSchemas() const { return m_hasSchemas && IsConnected(); }
    virtual bool ShouldEnumerateTables() const { return m_hasTables && IsConnected(); }
    virtual bool AllowCustomDatabase() const { return false; }
    virtual bool AllowCustomSchema() const { return false; }
    virtual TString GetStandardConnectionPlaceholderText() const { return TString(); }
    // The source has none: the list stays as it is.
    virtual ErrorCode EnumerateStandardConnections(std::vector<TString> &names);
    // The source has none: the list is emptied.
    virtual ErrorCode EnumerateWarehouses(std::vector<TString> &names);
    // The protocol's databases of the connection's attributes, cached.
    virtual ErrorCode EnumerateDatabases(std::vector<TString> &names);
    virtual TString DatabaseName() const;
    virtual TString WarehouseName() const;
    // Write the choice into the given attributes; a new database or schema forgets the lists below.
    virtual void SetDatabaseName(AttributeMap &attributes, const TString &name);
    virtual void SetWarehouseName(AttributeMap &attributes, const TString &name);
    virtual void SetSchemaName(AttributeMap &attributes, const TString &name);
    virtual void SetDefaultSchemaName() { }
    virtual bool IsSchemaOptional() const { return false; }
    virtual bool HasSchemas() const { return m_hasSchemas; }
    virtual bool HasPreConnectDatabase() const { return m_hasPreConnectDatabase; }
    virtual RefCntPtr<SQLRelation> GetStandardConnectionSQLRelation(const DataSource *dataSource, const TString &name);
    virtual bool ShouldDisableTableForFederation(const QualifiedName &) { return false; }
    // The ways of reaching the server the dialog offers, in its order; none: the server field alone.
    virtual std::vector<RelationalDSConnectionConfigElements::ConnectionSettingsOption> GetConnectionOptions() const
    {
        return {};
    }
    // The join and relation views' texts by JoinDescription property: the false text for joins
    // across databases, the empty text (the view's own wording) for every other property.
    virtual TString ValueForProperty(const TString &table, const TString &property);
    virtual void ClearDatabaseCache() { m_databases.reset(); }

    // The relation of a standard connection, as the dialog asks for it: a name the source no
    // longer offers is a DataSourceException (type 4) naming it, and nothing changes.
    RefCntPtr<SQLRelation> RelationForStandardConnection(const DataSource *dataSource, const TString &name);

    // The protocol's schemas of the connection's attributes, cached.
    virtual ErrorCode EnumerateSchemas(std::vector<TString> &names);
    // The protocol's tables of the connection's attributes, cached.
    virtual ErrorCode EnumerateTables(std::vector<TableInfo> &tables);
    // The text a table's relation alias is made from: its name's leaf.
    virtual TString GetTableAliasBase(const QualifiedName &table) const { return table.GetLeafValue(); }
    // The connection can take one more table.
    virtual bool CanAddTable() const { return m_hasTables && IsConnected(); }

    void ClearSchemaCache() { m_schemas.reset(); }
    void ClearTableCache() { m_tables.reset(); }
    bool HasSchemasCached() const { return m_schemas.has_value(); }
    // The connection's catalogue can be asked now, for the database given (empty: the connection's).
    bool HasFastMetadata(const TString &database) const;
    TString SchemaName() const;
    // A schema is chosen.
    bool HasUsableSchemaName() const { return !SchemaName().isEmpty(); }
    // The text that stands for the truth value in a property answer.
    static TString GetPropertyTruthValue(bool value);
    // The tables of the data source's relation that this connection reads, in relation order.
    std::vector<TableRelationDescriptor> GetTableRelations() const;
    // A relation over the table for the connection, under an alias none of its relation's tables
    // has; the connection reads it from then on. Null without a connection.
    RefCntPtr<NewTableRelation> BuildNewTableRelation(
        const RefCntPtr<SQLConnection> &connection, const TString &connectionName, const QualifiedName &table);

private:
    // The cached list, filled by the fetch on the first call of a connected configuration.
    template<typename Item, typename Fetch>
    ErrorCode AnswerCached(std::optional<std::vector<Item>> &cache, std::vector<Item> &items, const Fetch &fetch);

    bool m_hasDatabases = true;
    bool m_hasSchemas = false;
    bool m_hasPreConnectDatabase = false;
    bool m_hasWarehouses = false;
    bool m_hasStandardConnections = false;
    bool m_hasTables = true;
    std::optional<std::vector<TString>> m_databases;
    std::optional<std::vector<TString>> m_schemas;
    std::optional<std::vector<TableInfo>> m_tables;
};
