/*
 * Walks a query function depth first and adds the fields it reads to a set the caller owns. Each
 * visit of an inner node goes through its inputs and hands its own expressions to
 * AddExpressionFields, directly or by way of the binding and sort key helpers, and the recursion
 * ends at the leaves. The set is never cleared here, so several visits with one extractor add up.
 * The context and the set are held by reference and pointer and must outlive the extractor.
 */
#include "dataserver/layered/QueryFunctionFieldExtractor.h"

#include "platform/cordata/ExpressionContext.h"
#include "platform/corquery/QueryExpressionInputsDeriver.h"

void QueryFunctionFieldExtractor::VisitTable(const TableQueryFunction &)
{ }

// The top-0 query of a tuples function is not entered, so fields read only there are not reported.
void QueryFunctionFieldExtractor::VisitTuples(const TuplesQueryFunction &)
{ }

void QueryFunctionFieldExtractor::VisitRelation(const RelationQueryFunction &)
{ }

void QueryFunctionFieldExtractor::VisitSelect(const SelectQueryFunction &function)
{
    function.GetInput()->Accept(*this);
    AddExpressionFields(*function.GetPredicate());
}

void QueryFunctionFieldExtractor::VisitProject(const ProjectQueryFunction &function)
{
    function.GetInput()->Accept(*this);
    AddBindingFields(function.GetBindings());
}

// Pivot groups list field names and not expressions, so these are resolved and inserted without
// the deriver.
void QueryFunctionFieldExtractor::VisitPivot(const PivotQueryFunction &function)
{
    function.GetInput()->Accept(*this);
    for (const PivotQueryFunction::PivotGroup &group : function.GetGroups())
        for (const FieldName &field : group.second)
            m_fields->insert(m_context.ResolveField(field));
}

void QueryFunctionFieldExtractor::VisitAggregate(const AggregateQueryFunction &function)
{
    function.GetInput()->Accept(*this);
    AddBindingFields(function.GetGroupBys());
    AddBindingFields(function.GetMeasures());
}

void QueryFunctionFieldExtractor::VisitOrder(const OrderQueryFunction &function)
{
    function.GetInput()->Accept(*this);
    AddOrderByFields(function.GetOrderBys());
}

void QueryFunctionFieldExtractor::VisitTopN(const TopNQueryFunction &function)
{
    function.GetInput()->Accept(*this);
    AddOrderByFields(function.GetOrderBys());
}

void QueryFunctionFieldExtractor::VisitOver(const OverQueryFunction &function)
{
    function.GetInput()->Accept(*this);
    for (const QueryExpressionRef &partitionBy : function.GetPartitionBys())
        AddExpressionFields(*partitionBy);
    AddOrderByFields(function.GetOrderBys());
    AddBindingFields(function.GetBindings());
}

// The field names a restriction lists are not collected: a field appears only if something below
// the restriction reads it.
void QueryFunctionFieldExtractor::VisitRestrict(const RestrictQueryFunction &function)
{
    function.GetInput()->Accept(*this);
}

// The conditions are resolved by the same context as both sides; the order of the three steps does
// not change the resulting set.
void QueryFunctionFieldExtractor::VisitJoin(const JoinQueryFunction &function)
{
    function.GetLeftQuery()->Accept(*this);
    for (const QueryExpressionRef &condition : function.GetConditions())
        AddExpressionFields(*condition);
    function.GetRightQuery()->Accept(*this);
}

void QueryFunctionFieldExtractor::VisitRemote(const RemoteQueryFunction &)
{ }

void QueryFunctionFieldExtractor::VisitUnion(const UnionQueryFunction &function)
{
    for (const QueryFunctionRef &input : function.GetInputs())
        input->Accept(*this);
}

// Every sub-query is walked where it is defined, whether or not the main input refers to it.
void QueryFunctionFieldExtractor::VisitWith(const WithQueryFunction &function)
{
    for (const auto &subQuery : function.GetSubQueries())
        subQuery.second->Accept(*this);
    function.GetInput()->Accept(*this);
}

void QueryFunctionFieldExtractor::VisitRunQuery(const RunQueryQueryFunction &)
{ }

// The deriver fills a local set with the names as written, and only resolved names reach the
// result. Two spellings that resolve to one field therefore count once.
void QueryFunctionFieldExtractor::AddExpressionFields(const QueryExpression &expression)
{
    std::set<FieldName> inputs;
    QueryExpressionInputsDeriver(inputs).Derive(expression);
    for (const FieldName &input : inputs)
        m_fields->insert(m_context.ResolveField(input));
}

// Only the bound expression counts, not the other half of the pair: a binding to SUM([Sales]) adds
// the field Sales and nothing for the binding itself.
void QueryFunctionFieldExtractor::AddBindingFields(const QueryBindings &bindings)
{
    for (const QueryBinding &binding : bindings)
        AddExpressionFields(*binding.second);
}

void QueryFunctionFieldExtractor::AddOrderByFields(const QueryOrderBys &orderBys)
{
    for (const QueryOrderBy &orderBy : orderBys)
        AddExpressionFields(*orderBy.expression);
}
