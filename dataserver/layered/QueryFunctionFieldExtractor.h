#pragma once

#include "platform/corquery/QueryFunction.h"

#include <set>

namespace Expression {
class Context;
}

// Collects every field a query function reads, as the context resolves it: the fields of its
// predicates, bindings, groups, measures, sort keys, partitions and join conditions, through
// every input, sub-query and side of a join. Tables, rows given inline, relations and query texts
// read none.
class QueryFunctionFieldExtractor final : public QueryFunctionVisitor
{
public:
    QueryFunctionFieldExtractor(const Expression::Context &context, std::set<FieldName> *fields)
        : m_context(context), m_fields(fields)
    { }

    void VisitTable(const TableQueryFunction &function) override;
    void VisitTuples(const TuplesQueryFunction &function) override;
    void VisitRelation(const RelationQueryFunction &function) override;
    void VisitSelect(const SelectQueryFunction &function) override;
    void VisitProject(const ProjectQueryFunction &function) override;
    void VisitPivot(const PivotQueryFunction &function) override;
    void VisitAggregate(const AggregateQueryFunction &function) override;
    void VisitOrder(const OrderQueryFunction &function) override;
    void VisitTopN(const TopNQueryFunction &function) override;
    void VisitOver(const OverQueryFunction &function) override;
    void VisitRestrict(const RestrictQueryFunction &function) override;
    void VisitJoin(const JoinQueryFunction &function) override;
    void VisitRemote(const RemoteQueryFunction &function) override;
    void VisitUnion(const UnionQueryFunction &function) override;
    void VisitWith(const WithQueryFunction &function) override;
    void VisitRunQuery(const RunQueryQueryFunction &function) override;

    void AddExpressionFields(const QueryExpression &expression);

private:
    void AddBindingFields(const QueryBindings &bindings);
    void AddOrderByFields(const QueryOrderBys &orderBys);

    const Expression::Context &m_context;
    std::set<FieldName> *m_fields;
};
