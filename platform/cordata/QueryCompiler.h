#pragma once

#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/MetadataRecord.h"

#include <optional>
#include <vector>

struct FederatedTable;
class TupleSource;

// One SQL query of one leaf connection: the text its dialect wrote, and the columns the federation
// engine's own evaluation of the same operators gives (names and types; the rows read are
// converted to them).
struct PushedQuery
{
    const FederatedTable *leaf = nullptr;
    TString sql;
    std::vector<MetadataRecord> columns;
    // Per column: a leaf column as stored, which takes the types its read gives.
    std::vector<bool> asStored;
};

// The federation engine's work for one leaf written as that leaf's SQL, through its dialect only:
// a relation leaf and the selections, projections, aggregations, orders, top n and inner and left
// equi-joins above it whose tables are all read on one connection become one statement of the
// leaf's dialect (SQLExpressionWriter, SQLBlockWriter). Nothing here is particular to a dialect:
// what a dialect cannot write (a call without a row, an aggregation it does not declare, a writer
// that refuses or writes nothing, an order that does not put NULLs first when the key may hold
// NULL, a join across connections) is not compiled, and the engine runs that operator itself.
//
// The rules that keep the pushed answer the engine's: integers and reals compare alike, and an
// integer a row of reals takes is converted (except for the engine's own comparisons and
// aggregations, which SQL runs on integers as the engine does); a decimal kept as exact text is
// read as text by the engine, so only its SUM, AVG and COUNT, which the engine does not run on
// text, are pushed; texts of one call compare under one collation, the leaf column's own; NaN and
// the infinities, which have no literal, keep their operation in memory; a GROUP BY or ORDER BY
// takes no bare literal, which a server reads as a column's position (a constant sort key changes
// no order and is left out).
class QueryCompiler
{
public:
    explicit QueryCompiler(const std::vector<FederatedTable> &tables) : m_tables(tables) { }

    // The operator as one query of the leaf its tables are read on; none when some part of it
    // cannot be written, and then why. A table the query names that the tables lack, one without
    // columns, or a name of the definition the dialect refuses is the DataSourceException the
    // engine raises for it: that query cannot run anywhere.
    std::optional<PushedQuery> Compile(const LogicalQuery::LogicalOp &op, TString *reason = nullptr) const;

    // Runs the query through its leaf's protocol and streams its rows, each converted to the
    // engine's type of its column.
    static RefCntPtr<TupleSource> Run(const PushedQuery &query);

    const std::vector<FederatedTable> &GetTables() const { return m_tables; }

private:
    const std::vector<FederatedTable> &m_tables;
};
