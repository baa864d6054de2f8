#pragma once

#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryTableSpace.h"

#include <vector>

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
};

// Runs logical queries over the tables of a federated data source. A relation leaf is read with
// one SELECT of the table's own columns through its leaf's protocol; everything above it runs in
// memory: tuples, projections, selections (comparisons, AND, OR, NOT, ISNULL), aggregations (SUM,
// COUNT, MIN, MAX, AVG), orders, top n, inner and left equi-joins and unions.
//
// The query is checked against the tables first, and the SELECT is built from the table's
// definition alone, each name quoted by the leaf's dialect: no name or literal of a query
// document reaches SQL. What cannot run here is a DataSourceException of type 14 naming the
// operator, the function or the column (SUM and AVG of a decimal kept as exact text among them:
// it is never summed as a double).
class FederationEngine
{
public:
    explicit FederationEngine(std::vector<FederatedTable> tables);

    // The tables and their columns, as the checker and the query functions see them.
    const QueryTableSpace &GetTableSpace() const { return m_tableSpace; }
    RefCntPtr<TupleSource> Eval(const LogicalQuery::LogicalOp &query) const;

private:
    std::vector<FederatedTable> m_tables;
    QueryTableSpace m_tableSpace;
};
