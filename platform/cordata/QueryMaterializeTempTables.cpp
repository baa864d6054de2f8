#include "platform/cordata/QueryMaterializeTempTables.h"

#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/corquery/QueryTableSpace.h"

#include <atomic>

QueryMaterializeTempTables::QueryMaterializeTempTables(
    SQLConnection &connection, RefCntPtr<ProtocolState> state, bool withTop0)
    : m_connection(connection), m_state(std::move(state)), m_withTop0(withTop0)
{ }

QueryColumns QueryMaterializeTempTables::TempTableColumnsOf(const QueryColumns &columns)
{
    QueryColumns renamed = columns;
    for (MetadataRecord &column : renamed)
        column.SetRemoteAlias(column.GetLocalName().GetLeafValue());
    return renamed;
}

// Names are unique in the process: a session (and so a pooled protocol) may format many queries,
// and a table that already exists is refused.
QualifiedName QueryMaterializeTempTables::MakeTempTableName()
{
    static std::atomic<uint64_t> nextTable{1};
    return QualifiedName::ParseUnquoted(
        TString(u"#tuples_") + TString::number(static_cast<unsigned long long>(nextTable.fetch_add(1))));
}

void QueryMaterializeTempTables::VisitTuples(const TuplesQueryFunction &function)
{
    if (function.GetTuples().empty() || (function.HasTop0Query() && !m_withTop0)) {
        QueryFunctionCloner::VisitTuples(function);
        return;
    }
    const QualifiedName table = MakeTempTableName();
    const QueryColumns columns = TempTableColumnsOf(function.GetColumns());
    // The defining query: no rows of the same columns, as the server's temporary-table store takes
    // it (an unordered top 0).
    const QueryFunctionRef top0 = new TopNQueryFunction(new TuplesQueryFunction(columns, QueryRows()), 0);
    SQLQuery definition;
    m_connection.FormatQueryFunction(definition, top0, QueryTableSpace(), m_state, table);
    m_connection.CreateTableImpl(table, LiteralQuery(definition.GetQueryString()), columns);
    m_connection.InsertDataImpl(
        table, columns, new MemoryTupleSource(columns, MemoryTupleSource::Rows(function.GetTuples())), AttributeMap());
    ++m_numRewrites;
    SetResult(function, new TableQueryFunction(table));
}
