/*
 * Turns a SELECT held as separate clauses into statement text, and nests one SELECT in another as
 * a derived table. Wrap writes the inner block through Statement and returns a new block reading
 * its columns, which can take further clauses and be written or wrapped again. The two methods
 * agree on columns only by position, through the names c0, c1 and so on. The alias counter lives
 * in the writer, so all blocks of one query must use the same writer.
 */
#include "platform/cordata/SQLSelectBlock.h"

#include "platform/cordata/BaseDialect.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/StringHelpers.h"

namespace {

TString DerivedColumnName(size_t index)
{
    return u"c" + TString::number(static_cast<unsigned long long>(index));
}

// The pointer leads into the string passed in, so that string must live until the dialect has used
// it. Statement keeps its clauses in locals for this reason.
const char16_t *ClauseOrNull(const TString &clause)
{
    return clause.empty() ? nullptr : clause.c_str();
}

} // namespace

SQLScope SQLSelectBlock::Scope() const
{
    SQLScope scope;
    scope.reserve(columns.size());
    for (const SQLBlockColumn &column : columns)
        scope.push_back(column.column);
    return scope;
}

TString SQLBlockWriter::NextTableAlias()
{
    // Counts on after each call and is never reset, so the first alias is t0 and none comes twice
    // from one writer.
    return u"t" + TString::number(static_cast<unsigned long long>(m_nextTable++));
}

TString SQLBlockWriter::ColumnReference(const TString &tableAlias, const TString &column) const
{
    return m_dialect.QuoteQualifiedName(QualifiedName({tableAlias, column}));
}

TString SQLBlockWriter::Statement(const SQLSelectBlock &block, bool aliased) const
{
    return Statement(block, aliased, {});
}

TString SQLBlockWriter::Statement(
    const SQLSelectBlock &block, bool aliased, const std::vector<SQLExpression> &hidden) const
{
    if (block.columns.empty())
        throw NotPushable(TString(u"A query of no columns is not pushed."));
    const SQLScope scope = block.Scope();
    const SQLExpressionWriter writer(m_dialect, scope);
    std::vector<TString> members;
    members.reserve(block.columns.size() + hidden.size());
    for (const SQLBlockColumn &column : block.columns) {
        // The count of members so far is the column's position, so the first becomes c0. Wrap
        // counts the same way when it refers back to them.
        const TString alias = aliased ? DerivedColumnName(members.size()) : TString();
        members.push_back(m_dialect.FormatSelectMember(writer.AsValue(column.column.value), alias));
    }
    // Hidden sort keys follow the visible columns and go on with their numbering: after two
    // columns the first key is c2. They are named even when aliased is false, though Wrap, which
    // passes them, always asks for aliases.
    for (const SQLExpression &key : hidden)
        members.push_back(m_dialect.FormatSelectMember(writer.AsValue(key), DerivedColumnName(members.size())));
    std::vector<TString> orders;
    for (const SQLOrderKey &key : block.orderBy)
        orders.push_back(m_dialect.FormatOrderBy(
            TString(), writer.AsValue(key.value), key.ascending ? SD_ASCENDING : SD_DESCENDING));

    const TString selectList = JoinString(members, TString(u", "));
    const TString where = writer.Conjoin(block.where);
    const TString groupBy = JoinString(block.groupBy, TString(u", "));
    const TString having = writer.Conjoin(block.having);
    const TString orderBy = JoinString(orders, TString(u", "));
    // FormatSelect takes the count as a double, which holds every count up to 2^53 exactly.
    constexpr uint64_t kExactCounts = uint64_t(1) << 53;
    // Above this limit the conversion could round: 2^53 + 1 would become 2^53 and cut off a row.
    if (block.top && *block.top > kExactCounts)
        throw NotPushable(TString(u"A row limit above 2^53 is not pushed."));
    // A limit of 0 is a real limit and is passed on as 0; only an absent one becomes kNoLimit.
    const double top = block.top ? static_cast<double>(*block.top) : SQL::SelectTop::kNoLimit;
    try {
        return m_dialect.FormatSelect(selectList.c_str(), block.from.c_str(), ClauseOrNull(where),
            ClauseOrNull(groupBy), ClauseOrNull(having), ClauseOrNull(orderBy), top, ST_RECORDS);
    } catch (const DataSourceException &refused) {
        throw NotPushable(TString(u"The dialect cannot write the statement: ") + refused.GetMessage());
    } catch (const LogicException &) {
        // SelectTop's rule: a count the dialect's limit cannot hold.
        throw NotPushable(TString(u"The dialect cannot write a row limit of ") +
            TString::number(static_cast<unsigned long long>(block.top.value_or(0))) + u".");
    }
}

SQLSelectBlock SQLBlockWriter::Wrap(const SQLSelectBlock &block, bool keepOrder)
{
    // Works on a copy, as the order may be dropped below and the caller's block must stay as it
    // is.
    SQLSelectBlock inner = block;
    keepOrder = keepOrder && !inner.orderBy.empty();
    // With a row limit the order decides which rows are kept, so it stays inside even when the
    // outer block does not need it.
    if (!keepOrder && !inner.top)
        inner.orderBy.clear();
    std::vector<SQLExpression> hidden;
    if (keepOrder) {
        for (const SQLOrderKey &key : inner.orderBy)
            hidden.push_back(key.value);
    }
    const TString alias = NextTableAlias();
    // Takes over no filter, grouping or row limit: those have already acted inside the derived
    // table.
    SQLSelectBlock outer;
    outer.from = m_dialect.FormatFromClause(u"(" + Statement(inner, true, hidden) + u")", alias);
    const auto reference = [&](const SQLExpression &value, size_t index) {
        // Keeps the type information of the inner value but reads it as a plain column, so the
        // condition, aggregate and literal marks are cleared.
        SQLExpression read{ColumnReference(alias, DerivedColumnName(index)), value.info, std::nullopt};
        // The derived table holds a condition as FormatBoolAsValue's number.
        read.info.boolAsNumber = value.info.isCondition || value.info.boolAsNumber;
        read.info.isCondition = false;
        read.info.isAggregate = false;
        read.info.isLiteral = false;
        return read;
    };
    for (const SQLBlockColumn &column : inner.columns) {
        SQLBlockColumn read = column;
        read.column.value = reference(column.column.value, outer.columns.size());
        outer.columns.push_back(std::move(read));
    }
    // Keys and inner order entries run in parallel. With two visible columns and alias t0, the
    // first key is read as t0.c2 in its own direction.
    for (size_t index = 0; index < hidden.size(); ++index)
        outer.orderBy.push_back(
            {reference(hidden[index], inner.columns.size() + index), inner.orderBy[index].ascending});
    return outer;
}
