/*
 * Turns an operator tree into one SQL statement for one connection, or tells why it cannot.
 * Compile sends a BlockBuilder through the tree: a visit builds its input's block first, wraps it
 * where the new clause would change its meaning, adds its own part and leaves the result in
 * m_block. The first relation visited fixes the leaf and creates the writer that the rest of the
 * statement shares. A refusal is thrown as NotPushable and becomes an empty result in Compile,
 * while a DataSourceException passes through to the caller. Run then executes the compiled query
 * and converts its rows.
 */
#include "platform/cordata/QueryCompiler.h"

#include "platform/cordata/EngineFunctions.h"
#include "platform/cordata/FederationEngine.h"
#include "platform/cordata/PushedTupleSource.h"
#include "platform/cordata/SQLSelectBlock.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"

#include <algorithm>

namespace {

using namespace LogicalQuery;

// Abandons the whole statement, not just the current operator: the exception unwinds the nested
// visits up to Compile.
[[noreturn]] void RefusePush(const TString &reason)
{
    throw NotPushable(reason);
}

// Builds the statement of an operator tree from its leaves up, one block per query level.
class BlockBuilder : public LogicalOpVisitor
{
public:
    explicit BlockBuilder(const std::vector<FederatedTable> &tables) : m_tables(tables) { }

    // Moves the block out, so m_block holds nothing usable until the next visit assigns it. Nested
    // calls work because a visit keeps its input's block in a local variable.
    SQLSelectBlock Build(const LogicalOp &op)
    {
        op.Accept(*this);
        return std::move(m_block);
    }

    // Null until a relation has been visited. The pointer leads into the caller's table vector,
    // which must stay alive and unchanged while a PushedQuery made from it is in use.
    const FederatedTable *GetLeaf() const { return m_leaf; }
    SQLBlockWriter &Writer() { return *m_writer; }

    void VisitTuples(const TuplesLogicalOp &) override
    {
        RefusePush(TString(u"Rows of the query itself are not pushed."));
    }

    void VisitRelation(const RelationLogicalOp &op) override
    {
        const auto table = std::find_if(m_tables.begin(), m_tables.end(),
            [&op](const FederatedTable &candidate) { return candidate.name == op.GetName(); });
        // An unknown table is an error of the query itself, so it is not raised as NotPushable,
        // which would leave the operator to the engine.
        if (table == m_tables.end())
            throw DataSourceException(TString(u"The query names the table ") + op.GetName().GetFullValue() +
                    u", which the data source does not have.",
                DataSourceExceptionTypes::kQueryCompile);
        COR_CHECK(table->protocol && table->dialect);
        if (table->columns.empty())
            throw DataSourceException(
                TString(u"The table ") + op.GetName().GetFullValue() + u" has no columns to read.", 4);
        // The first relation sets the connection; later ones must have the same protocol object
        // and the same dialect object, not merely equal ones.
        if (!m_leaf) {
            m_leaf = &*table;
            m_writer.emplace(*m_leaf->dialect);
        } else if (table->protocol.get() != m_leaf->protocol.get() || table->dialect != m_leaf->dialect) {
            RefusePush(TString(u"A join across connections is not pushed."));
        }
        const SQLDialect &dialect = *m_leaf->dialect;
        // A new alias is taken per visit, so a table that occurs twice in the tree gets two.
        const TString alias = m_writer->NextTableAlias();
        const auto *query = dynamic_cast<const SQLSubqueryRelation *>(table->relation.get());
        // A query of the definition is read as a derived table of its own SQL.
        const TString source = query ? u"(" + query->GetSQL() + u")" : dialect.QuoteQualifiedName(table->remoteName);
        SQLSelectBlock block;
        block.from = dialect.FormatFromClause(source, alias);
        // Tells VisitJoin that the FROM clause stands for the whole block and can be joined
        // without a wrap. Operators that add to the block or change its columns must clear it.
        block.bareTable = true;
        for (const MetadataRecord &column : table->columns) {
            // The column is known to the operators above by its local name, while the SQL text
            // refers to it by its remote name.
            SQLBlockColumn read{{FieldName(column.GetLocalName()), {}}, column, true};
            read.column.value.text = m_writer->ColumnReference(alias, column.GetRemoteName());
            read.column.value.info = ColumnValueInfo(column);
            block.columns.push_back(std::move(read));
        }
        m_block = std::move(block);
    }

    void VisitSelect(const SelectLogicalOp &op) override
    {
        SQLSelectBlock block = Build(*op.GetInput());
        // A filter above a limit must see only the limited rows. Put beside a top of 10, a WHERE
        // would run first and give ten matching rows instead of the matches among the first ten.
        if (block.top)
            block = Writer().Wrap(block, true);
        const SQLScope scope = block.Scope();
        const SQLExpressionWriter writer(Dialect(), scope);
        // On a grouped block the condition goes to HAVING, since WHERE runs before grouping and
        // cannot test an aggregate. Conditions are appended, so stacked filters all remain.
        const TString condition = writer.AsCondition(writer.Write(*op.GetPredicate()));
        (block.grouped ? block.having : block.where).push_back(condition);
        block.bareTable = false;
        m_block = std::move(block);
    }

    void VisitProject(const ProjectLogicalOp &op) override
    {
        // No wrap is needed, even above a limit or a grouping: a new select list changes neither
        // which rows come back nor their order.
        SQLSelectBlock block = Build(*op.GetInput());
        const SQLScope scope = block.Scope();
        const SQLExpressionWriter writer(Dialect(), scope);
        std::vector<SQLBlockColumn> columns;
        for (const QueryBinding &binding : op.GetBindings()) {
            SQLExpression value = writer.Write(*binding.second);
            MetadataRecord record = EngineFunctions::OutputColumn(binding.first, value.info.type);
            columns.push_back({{binding.first, std::move(value)}, std::move(record), false});
        }
        // Replaced after the loop, because the bindings are written against the input's columns.
        block.columns = std::move(columns);
        block.bareTable = false;
        m_block = std::move(block);
    }

    void VisitAggregate(const AggregateLogicalOp &op) override
    {
        SQLSelectBlock block = Build(*op.GetInput());
        // A query level has one GROUP BY, and a limit on the same level would cut the groups
        // instead of the input rows. The sum of the first five rows therefore needs those five in
        // an inner query.
        if (block.grouped || block.top)
            block = Writer().Wrap(block, false);
        // The input's order has no meaning for the groups, and its keys may be columns that the
        // grouped level can no longer name.
        block.orderBy.clear();
        const SQLScope scope = block.Scope();
        const SQLExpressionWriter writer(Dialect(), scope);
        std::vector<SQLBlockColumn> columns;
        for (const QueryBinding &groupBy : op.GetGroupBys()) {
            SQLExpression key = writer.Write(*groupBy.second);
            // Unlike a constant sort key, this one cannot simply be left out: over no rows, a
            // GROUP BY gives no group, whereas aggregates without one give a single row.
            if (key.info.isLiteral)
                RefusePush(TString(u"A constant group key is not pushed."));
            // The key's text and type are both read before the key is moved into the columns.
            block.groupBy.push_back(writer.AsValue(key));
            MetadataRecord record = EngineFunctions::OutputColumn(groupBy.first, key.info.type);
            columns.push_back({{groupBy.first, std::move(key)}, std::move(record), false});
        }
        for (const QueryBinding &measure : op.GetMeasures()) {
            SQLExpression value = writer.WriteAggregation(*measure.second);
            MetadataRecord record = EngineFunctions::OutputColumn(measure.first, value.info.type);
            columns.push_back({{measure.first, std::move(value)}, std::move(record), false});
        }
        block.columns = std::move(columns);
        // Set even without group keys, because measures alone also aggregate: a later filter must
        // go to HAVING, and a later aggregation must wrap.
        block.grouped = true;
        block.bareTable = false;
        m_block = std::move(block);
    }

    void VisitOrder(const OrderLogicalOp &op) override { Sorted(*op.GetInput(), op.GetSorts(), std::nullopt); }
    void VisitTopN(const TopNLogicalOp &op) override { Sorted(*op.GetInput(), op.GetSorts(), op.GetCount()); }

    void VisitJoin(const JoinLogicalOp &op) override
    {
        SQLSelectBlock left = Build(*op.GetLeft());
        SQLSelectBlock right = Build(*op.GetRight());
        // An input's own clauses must take effect before the join. A WHERE from the right side of
        // a left join, moved to the joined level, would also remove the left rows without a match.
        if (!left.bareTable)
            left = Writer().Wrap(left, false);
        if (!right.bareTable)
            right = Writer().Wrap(right, false);
        SQLSelectBlock block;
        block.columns = left.columns;
        // Taken by value because the null flag may change below. Names must differ between the
        // sides, since the operators above refer to columns by name alone.
        for (SQLBlockColumn column : right.columns) {
            const bool twice = std::any_of(left.columns.begin(), left.columns.end(),
                [&column](const SQLBlockColumn &other) { return other.column.name == column.column.name; });
            if (twice)
                RefusePush(
                    TString(u"Both inputs of the join have the column ") + column.column.name.GetFullValue() + u".");
            // A left join's right side has no row for a left row without a match.
            if (op.GetJoinType() == QueryJoinType::Left)
                column.column.value.info.mayBeNull = true;
            block.columns.push_back(std::move(column));
        }
        const SQLScope scope = block.Scope();
        const SQLExpressionWriter writer(Dialect(), scope);
        std::vector<TString> conditions;
        for (const LogicalExpRef &condition : op.GetConditions()) {
            // Equi-joins of columns only, as the engine runs them.
            const auto *equality = condition->GetKind() == QueryExpression::Kind::FunctionCall
                ? static_cast<const FunctionCallQueryExpression *>(condition.get())
                : nullptr;
            // The cast above is reached only for function calls, so equality is null for other
            // kinds. A condition a = b passes; a = 1 does not, as its second argument is no
            // identifier.
            const bool ofColumns = equality && equality->GetName() == Expression::OPFN_EQUALS &&
                equality->GetArguments().size() == 2 &&
                std::all_of(equality->GetArguments().begin(), equality->GetArguments().end(),
                    [](const QueryExpressionRef &argument) {
                        return argument->GetKind() == QueryExpression::Kind::Identifier;
                    });
            if (!ofColumns)
                RefusePush(TString(u"Only joins on equal columns are pushed."));
            conditions.push_back(writer.AsCondition(writer.Write(*condition)));
        }
        const SQLJoinType type = op.GetJoinType() == QueryJoinType::Left ? JT_LEFT_OUTER : JT_INNER;
        block.from = Dialect().FormatJoin(left.from, right.from, type, writer.Conjoin(conditions));
        // An empty text is the dialect's way to decline the join.
        if (block.from.empty())
            RefusePush(TString(u"The dialect writes no join of this type."));
        m_block = std::move(block);
    }

    void VisitUnion(const UnionLogicalOp &op) override { RefuseOperator(op); }
    void VisitUnpivot(const UnpivotLogicalOp &op) override { RefuseOperator(op); }
    void VisitDomain(const DomainLogicalOp &op) override { RefuseOperator(op); }
    void VisitDensify(const DensifyLogicalOp &op) override { RefuseOperator(op); }

private:
    [[noreturn]] static void RefuseOperator(const LogicalOp &op)
    {
        RefusePush(TString(u"The operator ") + LogicalOp::GetKindName(op.GetKind()) + u" is not pushed.");
    }

    // Valid only after a relation has been visited, so the visits build their input before they
    // call it.
    const SQLDialect &Dialect() const { return *m_leaf->dialect; }

    // The input in the order of the keys, its first rows only when there is a count.
    void Sorted(const LogicalOp &input, const QueryOrderBys &sorts, std::optional<uint64_t> top)
    {
        // Sorting a limited block in place would change which rows the limit picks. For the top 3
        // by b of the top 10 by a, the ten must be fixed in an inner query first.
        SQLSelectBlock block = Build(input);
        if (block.top)
            block = Writer().Wrap(block, true);
        Order(block, sorts);
        if (top)
            block.top = top;
        m_block = std::move(block);
    }

    // The engine sorts stably: the keys come first, the order the input had breaks their ties. A
    // key that may hold NULL is pushed only where the dialect puts NULLs first ascending and last
    // descending, as the engine does.
    void Order(SQLSelectBlock &block, const QueryOrderBys &sorts)
    {
        const SQLScope scope = block.Scope();
        const SQLExpressionWriter writer(Dialect(), scope);
        std::vector<SQLOrderKey> keys;
        for (const QueryOrderBy &sort : sorts) {
            SQLExpression key = writer.Write(*sort.expression);
            if (key.info.isLiteral)
                continue;
            if (key.info.mayBeNull && !Dialect().OrderByPutsNullsFirst())
                RefusePush(TString(u"The dialect does not put NULLs first in an ascending order and last in a "
                                   u"descending one, and a sort key may hold NULL."));
            keys.push_back({std::move(key), sort.ascending});
        }
        // The input's keys follow as tie-breakers: sorting by b what was ordered by a gives the
        // keys b, a.
        keys.insert(keys.end(), block.orderBy.begin(), block.orderBy.end());
        block.orderBy = std::move(keys);
        block.bareTable = false;
    }

    const std::vector<FederatedTable> &m_tables;
    const FederatedTable *m_leaf = nullptr;
    // Empty until the first relation supplies a dialect. One writer serves the whole statement, so
    // its aliases are drawn from a single sequence.
    std::optional<SQLBlockWriter> m_writer;
    SQLSelectBlock m_block;
};

} // namespace

// The reason is written only on a refusal; on success the caller's string stays as it was.
std::optional<PushedQuery> QueryCompiler::Compile(const LogicalOp &op, TString *reason) const
{
    try {
        BlockBuilder builder(m_tables);
        // Must run before GetLeaf and Writer, which have nothing to give until the visits have
        // reached a relation.
        const SQLSelectBlock block = builder.Build(op);
        PushedQuery query;
        query.leaf = builder.GetLeaf();
        query.sql = builder.Writer().Statement(block, false);
        // The two lists run parallel: asStored[i] belongs to columns[i], and Run passes both on to
        // PushedTupleSource.
        for (const SQLBlockColumn &column : block.columns) {
            query.columns.push_back(column.record);
            query.asStored.push_back(column.asStored);
        }
        return query;
    } catch (const NotPushable &notPushable) {
        if (reason)
            *reason = notPushable.GetReason();
        return std::nullopt;
    }
}

RefCntPtr<TupleSource> QueryCompiler::Run(const PushedQuery &query)
{
    // Run uses the query alone, not the compiler that made it, but the table behind leaf must
    // still exist.
    COR_CHECK(query.leaf && query.leaf->protocol);
    RefCntPtr<TupleSource> rows =
        query.leaf->protocol->RunQuery(RawQuery(query.sql, QC_DATA, false, false, false, true), query.columns);
    return new PushedTupleSource(query.columns, query.asStored, std::move(rows));
}
