#pragma once

#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryTableSpace.h"

#include <memory>
#include <vector>

class ProtocolState;
class SQLConnection;
class TupleSource;

// A table of a leaf connection that federated queries may read: the name queries use for it, the
// name its server knows, the link that reads it and the columns it offers (local name: the field
// name queries use; remote name: the server's column).
struct FederatedTable
{
    QualifiedName name;
    QualifiedName remoteName;
    RefCntPtr<IProtocol> protocol;
    const SQLDialect *dialect = nullptr;
    std::vector<MetadataRecord> columns;
    // The definition's table or query the table is read as; null for a table given by its remote
    // name alone. A query is read as a derived table of its own SQL.
    RefCntPtr<SQLRelation> relation;
    // The quoting dialect of a leaf that has no dialect of its own (dialect points to it).
    std::shared_ptr<const SQLDialect> quotingDialect;
    // The class of the connection that reads it, which the engine's refusals name.
    TString connectionClass;
};

// The tables a query over a connection may name: one per table and query of the connection's
// relation, under the relation's name, with the columns ReadMetadata gives it. The columns are read
// once per protocol state and relation. A connection without a relation, or two relations of one name, is a
// DataSourceException (type 4).
QueryTableSpace MakeQueryTableSpace(const SQLConnection &connection, const RefCntPtr<ProtocolState> &state);

// What one run of a query over a connection uses: the connection, the per-query state and the
// table space, when the caller has one (else MakeQueryTableSpace's).
class RunQueryState
{
public:
    RunQueryState(const SQLConnection &connection, RefCntPtr<ProtocolState> state,
        const QueryTableSpace *tableSpace = nullptr, uint32_t queryCaching = 0);

    const SQLConnection &GetConnection() const { return m_connection; }
    const RefCntPtr<ProtocolState> &GetProtocolState() const { return m_state; }
    const QueryTableSpace *GetTableSpace() const { return m_tableSpace; }
    // The caching mode the query asked for (QueryCachingEncodings); 0 when it asked for none.
    uint32_t GetQueryCaching() const { return m_queryCaching; }

private:
    const SQLConnection &m_connection;
    RefCntPtr<ProtocolState> m_state;
    const QueryTableSpace *m_tableSpace;
    uint32_t m_queryCaching;
};

// A checked query and the tables of the definition it reads. Federate leaves the tables without
// their links; ResolveInternalConnections gives each the protocol and dialect of its leaf.
struct FederationPlan
{
    LogicalQuery::LogicalOpRef query;
    std::vector<FederatedTable> tables;
};

// Runs logical queries over the tables of a federated data source. Each part of the query that
// reads one leaf connection and that the leaf's dialect writes whole is pushed to the leaf as one
// SQL query (QueryCompiler), and only its result is read; a query answered so whole streams from
// the leaf. Everything else runs in memory over the parts below it: tuples, projections,
// selections (comparisons, AND, OR, NOT, ISNULL and the scalar functions of EngineScalars; the
// conjuncts the dialect writes go with the input, those naming one input of a join kept here go
// with that input), aggregations (SUM, COUNT, MIN, MAX, AVG), orders (NULLs first ascending, last
// descending), top n, inner and left equi-joins and unions; each operator kept in memory logs one
// debug line naming it and why.
//
// The query is checked against the tables first, and what memory cannot compute over the pushed
// parts' columns is refused before any row is read; the pushed SQL is written from the definition's
// names and the query's literals through the dialect's writers alone, and no name of a query
// document reaches it. What cannot run here is a DataSourceException of type 14 naming the
// operator, the function or the column (in memory, SUM and AVG of a decimal kept as exact text
// among them: it is never summed as a double).
class FederationEngine
{
public:
    explicit FederationEngine(std::vector<FederatedTable> tables);

    // The functions the engine computes in memory.
    static Expression::FunctionSet GetEvaluableFunctions();
    // What a query over the connection may call: those, and the rows of the dialects its relation's
    // tables are read with, which a part of the query pushed to that leaf writes.
    static Expression::FunctionSet GetQueryFunctions(const SQLConnection &connection);
    // The tables and their columns, as the checker and the query functions see them.
    const QueryTableSpace &GetTableSpace() const { return m_tableSpace; }
    RefCntPtr<TupleSource> Eval(const LogicalQuery::LogicalOp &query) const;

    // Checks the query against the state's table space and the operations the engine runs, and
    // plans the tables it names; nothing is sent to a server yet.
    static FederationPlan Federate(const LogicalQuery::LogicalQuery &query, const RunQueryState &state);
    // Links each table of the plan to the connection that reads it: the connection itself, or the
    // federated connection's leaf its relation names (which must be open).
    static FederationPlan ResolveInternalConnections(FederationPlan plan, const SQLConnection &connection);
    // The rows of a resolved plan; a result column the bindings name takes the bound text as its
    // remote alias.
    static RefCntPtr<TupleSource> Eval(const FederationPlan &plan, const RawQuery::NameBindings &bindings);

private:
    RefCntPtr<TupleSource> Run(const LogicalQuery::LogicalOp &query, const RawQuery::NameBindings &bindings) const;

    std::vector<FederatedTable> m_tables;
    QueryTableSpace m_tableSpace;
};
