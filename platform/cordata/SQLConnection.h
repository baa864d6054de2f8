#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/SQLRelation.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <vector>

class DataSourceException;
class IProtocol;
class LiteralQuery;
class MetadataRecord;
class ProtocolState;
class QueryExpression;
class QueryFunction;
class QueryTableSpace;
class RawQuery;
class SQLDialect;
class SQLQuery;
class Tuple;
class TupleSource;
namespace SQL {
struct ColumnDefinition;
}

// A connection that reads relations with SQL: the dialect its queries are written in and the
// relation it reads.
//
// The virtual operations connector classes override, in the order of the platform's table (those
// of DataConnection among them): ConnectImpl, Disconnect, CanJoinRemotely, ReadMetadata,
// GetMagicNumber, GetAllowableProtocolCustomizations, GetServerVersion, GetMinimumSupportedVersion,
// GetServerTime, GetServerVariableImpl, CloneImpl, LoadDefaultCollation, PopulateCustomizations,
// SetAllowableCustomizations, CheckCreateTempTableCapability, IndexTable, FormatSelectInto,
// GenerateTempTableName, JoinFlagAlias, MangleIdentifier, GetTestV1TablePrefix,
// EnumerateStoredProcs, EnumerateStoredProcColumns, EnumerateStoredProcsAndColumns, ExplainPlan,
// RequiresRelationSettingBeforeReading,
// PostProcessMetadata, ComputeServerTime, CreateTableImpl, InsertDataImpl, IndexTableImpl,
// PrepareStoredProcRelationImpl; then SetRelation and SetRelationNames of the relation model.
class SQLConnection : public DataConnection
{
public:
    using RelationNames = std::map<QualifiedName, QualifiedName>;
    // A routine's name to its parameter records in ordinal order.
    using ProcedureParameters = std::map<QualifiedName, std::vector<MetadataRecord>>;

    // How SetDialect treats a dialect a data source's customisations chose.
    enum DialectOverrideBehavior { KeepCustomizedDialect = 0, ReplaceDialect = 1 };

    // startDialect: the dialect until ConnectImpl knows the server; dialectCustomized: the data
    // source chose the dialect (KeepCustomizedDialect then keeps it).
    SQLConnection(const AttributeMap &attributes, const SQLDialect *startDialect, bool dialectCustomized);
    SQLConnection(const SQLConnection &other);

    bool IsASQLConnection() const override { return true; }
    const SQLDialect *GetDialect() const { return m_dialect; }
    void SetDialect(const SQLDialect *dialect, int behavior);

    const RefCntPtr<SQLRelation> &GetRelation() const { return m_relation; }
    virtual void SetRelation(RefCntPtr<SQLRelation> relation) { m_relation = std::move(relation); }
    const RelationNames &GetRelationNames() const { return m_relationNames; }
    // The parameters data source the connection's queries read their parameter values from.
    const RefCntPtr<DataSource> &GetParamDS() const { return m_paramDS; }
    void SetParamDS(RefCntPtr<DataSource> parameters) { m_paramDS = std::move(parameters); }
    virtual void SetRelationNames(RelationNames names) { m_relationNames = std::move(names); }

    // Fields of other data sources that the connection's relation depends on ("[ds].[field]"), as a
    // layered link's published data source lists them.
    void AddRelationDependency(const FieldName &field) { m_relationDependencies.insert(field); }
    const std::set<FieldName> &GetRelationDependencies() const { return m_relationDependencies; }

    // Whether a join of this connection's data with the other's can run on this server: true for
    // a connection of the same class and protocol group (DataConnection's protocol-group store).
    virtual bool CanJoinRemotely(const DataConnection &other) const;
    // The oldest server version the class supports; 0.0.0 when it names none.
    virtual VersionNumber GetMinimumSupportedVersion() const { return VersionNumber(); }
    // Sets the customisations the class derives from its capabilities; none by default.
    virtual void PopulateCustomizations() { }

    // Adds the customisation names every SQL connection allows.
    void SetAllowableCustomizations() override;

    // Probes whether the session may create temporary tables (capability 14): a table of one
    // column is created and dropped. The answer is kept in the protocol group, and a group that
    // has one is not probed again. A refused statement answers no; a lost link (type 1) passes to
    // the caller and stores nothing.
    virtual void CheckCreateTempTableCapability();
    // The same for SELECT INTO (capability 26): FormatSelectInto of the columns (all when empty)
    // of the source into a new temporary table, which is dropped again.
    void CheckSelectIntoCapability(const std::vector<TString> &columns, const TString &source);
    // Indexes a table of the session on the fields; the fields indexed.
    virtual std::vector<FieldName> IndexTable(
        const QualifiedName &table, const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields);
    // The statements that run a SELECT, into a new temporary table when target is given. Absent
    // clauses are null; top is a row limit (-1 for none) in topUnits (SortUnits), which a class
    // without limits refuses (type 5).
    virtual std::vector<TString> FormatSelectInto(const TString &selectList, const std::vector<TString> &columns,
        const TString *from, const TString *where, const TString *groupBy, const TString *having,
        const TString *orderBy, float top, int topUnits, const QualifiedName *target) const;
    // A name for a temporary table of the session that no table of the process has: the prefix,
    // then a token of the process and a number, under the schema when one is given (null or empty:
    // none). With registerTable the open protocol records it among the session's temporary tables.
    virtual QualifiedName GenerateTempTableName(
        const TString &prefix, bool registerTable, const char16_t *schema) const;
    // The alias of a join's flag column as the server reads it; as given by default.
    virtual TString JoinFlagAlias(const TString &alias) const { return alias; }
    // A name as the class writes it for a table or column it makes; as given by default.
    virtual TString MangleIdentifier(const TString &name) const { return name; }
    // The table prefix of the class's test data set; empty for a class without one.
    virtual TString GetTestV1TablePrefix() const { return TString(); }
    // The routines of the attributes' database (with allRoutines false, procedures only); none by
    // default.
    virtual void EnumerateStoredProcs(
        const AttributeMap &attributes, std::vector<QualifiedName> &procedures, bool allRoutines);
    // The parameter and result records of a routine, through the open protocol.
    virtual void EnumerateStoredProcColumns(
        const AttributeMap &attributes, const QualifiedName &procedure, std::vector<MetadataRecord> &records);
    // The routines with each one's parameter records, as one catalogue query lists them together;
    // none by default.
    virtual void EnumerateStoredProcsAndColumns(
        const AttributeMap &attributes, std::vector<QualifiedName> &procedures, ProcedureParameters &parameters);
    // The server's plan of the query: the dialect's FormatExplainPlan statements, run in order
    // through the open protocol; what they return is dropped.
    virtual void ExplainPlan(const RawQuery &query);

    // The server's identifier quote; a space when it has none (names are then used only when they
    // need no quoting).
    virtual TString GetIdentifierQuote() const;
    // The name quoted for the server: the connection's dialect's quoting, else the identifier quote's,
    // the quote doubled inside; never spliced as it stands.
    TString QuoteIdentifier(const TString &name) const;
    // Each component so, joined as the dialect joins them (its QuoteQualifiedName).
    TString QuoteQualifiedName(const QualifiedName &name) const;
    // The connection that reads a table or query of the relation: this one, or in a federation the
    // leaf it names.
    virtual const SQLConnection &GetReadingConnection(const SQLRelation &relation) const;
    // The open protocol (DataSourceException, type 4, when the connection is not open).
    IProtocol &GetOpenProtocol() const;

    // Reads the metadata of the relation's tables and queries, each through the connection that
    // reads it, into a list of column records: the columns under their own names, parented by
    // their relation's name; a name that an earlier relation already gave is "name (relation)".
    class MetadataRelationReader : public SQLRelationVisitor
    {
    public:
        MetadataRelationReader(const SQLConnection &connection, std::vector<MetadataRecord> &records);
        void VisitSQLJoinRelation(const SQLJoinRelation &relation) override;
        void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) override;
        void VisitSQLTableRelation(const SQLTableRelation &relation) override;

    protected:
        // The columns of SELECT * FROM (<query>) <name>, under the query's name; only a query of
        // the connection's SQL is read so (DataSourceException otherwise).
        void ReadSubquery(const SQLSubquery &subquery);
        // Names the relation's columns and appends them.
        void AddColumns(const SQLRelation &relation, std::vector<MetadataRecord> columns);
        // Reads the records the attributes ask for through the protocol, or, when it is null, the
        // connection's open protocol; a connection that keeps none borrows one for the call (from
        // the session's pool, else a new one of its class).
        static void ReadMetadataThroughProtocol(const SQLConnection &connection, const AttributeMap &attributes,
            std::vector<MetadataRecord> &records, IProtocol *protocol);
        // Names the reader's connection in a failure that names none yet.
        void PreprocessDataSourceException(DataSourceException &failure) const;
        const SQLConnection &m_connection;
        std::vector<MetadataRecord> &m_records;
        std::set<QualifiedName> m_localNames;
    };

    // The columns of the connection's relation (empty before), read by MetadataRelationReader and
    // then PostProcessMetadata. A connection without a relation, or a table without columns, is a
    // DataSourceException (type 4).
    virtual void ReadMetadata(std::vector<MetadataRecord> &records) const;

    // True for a class whose relation must be set before its metadata can be read.
    virtual bool RequiresRelationSettingBeforeReading() const { return false; }
    // Adjusts the records ReadMetadata read; nothing by default.
    virtual void PostProcessMetadata(std::vector<MetadataRecord> &records) const;

    // Every row of a table of the connected connection, streamed (SELECT * of its quoted name).
    virtual RefCntPtr<TupleSource> ReadTable(const QualifiedName &table);
    // Every row of a query written in the connection's SQL.
    virtual RefCntPtr<TupleSource> ReadQuery(const TString &sql);

    // A dialect of the identifier quote alone, for connections without a dialect of their own.
    SQLDialect QuotingDialect() const;

    // The connection's metadata as the platform loads it: the records ReadMetadata gives, in place
    // of the list's contents.
    virtual void LoadMetadata(std::list<MetadataRecord> &records);
    // A temporary table of the connection's session; the classes that make none refuse (type 5).
    virtual void DropTable(const QualifiedName &name);
    // The expression, and the query function into the query's text, as the connection's server
    // reads them; the classes that compile queries otherwise refuse (type 5).
    virtual TString FormatQueryExpression(
        RefCntPtr<const QueryExpression> expression, bool forDisplay, RefCntPtr<ProtocolState> state) const;
    virtual void FormatQueryFunction(SQLQuery &query, RefCntPtr<QueryFunction> function,
        const QueryTableSpace &tableSpace, RefCntPtr<ProtocolState> state, const QualifiedName &name) const;
    // A table reference of a FROM clause with its alias: the dialect's.
    virtual TString FormatFromClause(const TString &table, const TString &alias) const;
    // A relation's alias renamed: what the connection holds under the old alias follows it. False
    // when the connection holds nothing of the kind.
    virtual bool UpdateTableAlias(const TString &oldAlias, const TString &newAlias);
    // The server's current time: by default "SELECT CURRENT_TIMESTAMP AS COL FROM <fromClause>",
    // the first date-time it gives, else (no from-clause, no protocol, no such value) the
    // platform's clock. Failures of the query pass through.
    virtual DataValue ComputeServerTime(const char16_t *sql) const;
    // A temporary table defined by the query, or by its columns alone; then rows into it. The
    // classes that make none refuse (type 5).
    virtual void CreateTableImpl(
        const QualifiedName &name, const LiteralQuery &query, const std::vector<MetadataRecord> &columns);
    virtual void CreateTableImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns);
    // Moves every row of the source into the table through the open protocol's inserter (a
    // protocol without one refuses, type 5). With the option Protocol::attrTransaction "yes" the
    // rows go in transactions, each committed once it has run Protocol::attrTxnMaxMsec
    // milliseconds (at the end otherwise) and rolled back when a row fails, so that a failed
    // insertion keeps only the transactions committed before. A refused row names itself.
    virtual void InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
        RefCntPtr<TupleSource> rows, const AttributeMap &attributes);
    // Creates the index of IndexTable: CREATE INDEX over the fields, names quoted.
    virtual std::vector<FieldName> IndexTableImpl(const QualifiedName &table, const TString &indexName,
        const std::vector<MetadataRecord> &metadata, const std::vector<FieldName> &fields);
    // Readies the current relation when it reads a stored procedure; classes without procedures
    // refuse (type 5).
    virtual void PrepareStoredProcRelationImpl();
    // The current relation, readied to be read: a stored-procedure relation through
    // PrepareStoredProcRelationImpl, which may replace it; any other as it is.
    RefCntPtr<SQLRelation> PrepareRelation();
    // A SELECT in the connection's dialect; absent clauses are null, top is a row limit (-1 for
    // none) in topUnits (SortUnits).
    TString FormatSelect(const TString &selectList, const TString *from, const TString *where, const TString *groupBy,
        const TString *having, const TString *orderBy, float top, int topUnits) const;
    // A column to create from its metadata record: its remote name and type, width and attributes.
    static SQL::ColumnDefinition AsSQLColumnDefinition(const MetadataRecord &record);
    static std::vector<SQL::ColumnDefinition> AsSQLColumnDefinitions(const std::vector<MetadataRecord> &records);
    // Stacks on a failed insertion's exception which table it filled, how many rows of the failed
    // batch were sent and the last row read (each value cut to 200 characters), when there is one.
    static void AddInsertDataErrorDetails(
        DataSourceException &failure, const QualifiedName &table, std::uint64_t rowCount, const Tuple *lastTuple);

    // Registers the statement that tells a live link from a stale one, and probes the protocol the
    // connection holds with it now: a protocol the probe fails on is dropped, so that connecting
    // opens another.
    void CloseStaleConnection(const TString &probeStatement);
    const TString &GetStaleConnectionProbe() const { return m_staleConnectionProbe; }
    // Records the table among the open protocol's temporary tables of the session.
    void RegisterTempTable(const QualifiedName &name) const;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    void ReadMetadataImpl(std::vector<MetadataRecord> &records, MetadataRelationReader &reader) const;

private:
    // Runs the probe's statements and then the clean-up: false when the server refused a
    // statement, a lost link passes on.
    bool RunCapabilityProbe(const std::vector<TString> &statements, const TString &cleanUp);
    // The capability from the protocol group, else probed on a new temporary table and stored.
    void ProbeCapability(int capability, const TString &tablePrefix,
        const std::function<std::vector<TString>(const QualifiedName &)> &statementsFor);

    const SQLDialect *m_dialect;
    bool m_dialectCustomized;
    RefCntPtr<SQLRelation> m_relation;
    RelationNames m_relationNames;
    RefCntPtr<DataSource> m_paramDS;
    std::set<FieldName> m_relationDependencies;
    TString m_staleConnectionProbe;
};
