#pragma once

#include "platform/corquery/QueryFunction.h"

class ProtocolState;
class SQLConnection;

// Moves the rows a query function gives inline to temporary tables of the connection's session, so
// that a server that holds the other tables of the query joins them there: each tuples function
// with rows becomes a table function naming a new temporary table, created by the connection
// (CreateTableImpl with the formatted top-0 of its columns) and filled with the rows
// (InsertDataImpl). Failures of the connection pass through; tables made before stay for the
// session (its protocol drops them).
class QueryMaterializeTempTables : public QueryFunctionCloner
{
public:
    // withTop0: rows that already carry their defining top-0 query (an expanded temporary table)
    // are moved too; otherwise only rows given as they stand.
    QueryMaterializeTempTables(SQLConnection &connection, RefCntPtr<ProtocolState> state, bool withTop0);

    // The number of tuples functions replaced so far.
    size_t GetNumRewrites() const { return m_numRewrites; }

    void VisitTuples(const TuplesQueryFunction &function) override;

    // The columns a materialised table is created with: the rows' columns, each with its local
    // name as its remote alias, so that a reference to the table reads them under their own names.
    static QueryColumns TempTableColumnsOf(const QueryColumns &columns);

private:
    QualifiedName MakeTempTableName();

    SQLConnection &m_connection;
    RefCntPtr<ProtocolState> m_state;
    bool m_withTop0;
    size_t m_numRewrites = 0;
};
