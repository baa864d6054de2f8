#pragma once

#include "platform/cordata/SQLExpressionWriter.h"

#include <cstdint>
#include <optional>
#include <vector>

class IProtocol;
class SQLDialect;

// One output column of a query being written: its name and text over the query's FROM, the
// column record the engine's own evaluation gives it, and whether it is a leaf's column as
// stored (whose types the read gives, as the engine's own read of the table takes them).
struct SQLBlockColumn
{
    SQLScopeColumn column;
    MetadataRecord record;
    bool asStored = false;
};

struct SQLOrderKey
{
    SQLExpression value;
    bool ascending = true;
};

// One SELECT of a leaf's query, as the compiler builds it from the operators up: a later operator
// adds to the clauses it may still take, and a query that takes no more becomes a derived table of
// the next (SQLBlockWriter::Wrap).
struct SQLSelectBlock
{
    TString from;
    // FROM is one table and no clause is set: a join takes it as it is.
    bool bareTable = false;
    std::vector<TString> where;
    // An aggregation's query: its columns are group keys and measures; HAVING takes conditions.
    bool grouped = false;
    std::vector<TString> groupBy;
    std::vector<TString> having;
    std::vector<SQLOrderKey> orderBy;
    std::optional<uint64_t> top;
    std::vector<SQLBlockColumn> columns;

    // The columns as the next operator's expressions read them.
    SQLScope Scope() const;
};

// Writes blocks as statements through the dialect: FormatSelect with FormatSelectMember,
// FormatOrderBy and FormatFromClause, names of the compiler's own making (t0, t1, ... for tables,
// c0, c1, ... for derived columns) through its quoting. A row limit or a statement the dialect
// cannot write is NotPushable.
class SQLBlockWriter
{
public:
    explicit SQLBlockWriter(const SQLDialect &dialect) : m_dialect(dialect) { }

    // A table alias no other table of the query has.
    TString NextTableAlias();
    // The column of a table or derived table of the query.
    TString ColumnReference(const TString &tableAlias, const TString &column) const;
    // The whole statement; aliased: each select member named c0, c1, ... (a derived table's).
    TString Statement(const SQLSelectBlock &block, bool aliased) const;
    // The block as a derived table of a new block that reads its columns. keepOrder: the block's
    // order goes on above it, through columns of its sort keys the new block does not show; else
    // an order without a row limit is dropped (a join's or an aggregation's input has none).
    SQLSelectBlock Wrap(const SQLSelectBlock &block, bool keepOrder);

private:
    TString Statement(const SQLSelectBlock &block, bool aliased, const std::vector<SQLExpression> &hidden) const;

    const SQLDialect &m_dialect;
    size_t m_nextTable = 0;
};
