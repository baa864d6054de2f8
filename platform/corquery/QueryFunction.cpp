/*
 * Builds the nodes of a query tree, dispatches visitors over them and copies whole trees.
 * Constructors take ownership of their parts and check the child queries they cannot do without,
 * so visitors may dereference those unchecked. Accept leads from a node to the visitor operation
 * for its kind, and QueryFunctionCloner uses this to recurse: a visit clones the children, builds
 * a new node and leaves it in m_result, where CloneQuery picks it up. All levels of the recursion
 * share that one slot, so a visit must finish its children before it stores its own result.
 */
#include "platform/corquery/QueryFunction.h"

namespace {

// Indexed by the numeric value of Kind, so the order must match the enum: Kind::TopN is 8 and
// entry 8 is "topn". A kind added to the enum needs its name at the same position here.
constexpr const char16_t *kKindNames[] = {u"table", u"tuples", u"relation", u"select", u"project", u"pivot",
    u"aggregate", u"order", u"topn", u"over", u"restrict", u"join", u"remote", u"union", u"with", u"runquery"};

} // namespace

TString QueryFunction::GetKindName(Kind kind)
{
    return TString(kKindNames[static_cast<size_t>(kind)]);
}

// A missing attribute and one set to an empty text give the same result; HasUserAttribute tells
// them apart.
TString QueryFunction::GetUserAttribute(const TString &name) const
{
    const auto found = m_userAttributes.find(name);
    return found == m_userAttributes.end() ? TString() : found->second;
}

TuplesQueryFunction::TuplesQueryFunction(QueryColumns columns, QueryRows tuples, QueryFunctionRef top0Query)
    : m_columns(std::move(columns)), m_tuples(std::move(tuples)), m_top0Query(std::move(top0Query))
{
    // Checks the members, since the parameters have already been moved from. The top-0 query may
    // be null and is not checked.
    QueryTuples::CheckRows(m_columns, m_tuples);
}

// Every single-input kind passes through here, so the null check on the input is made once for all
// of them.
UnaryQueryFunction::UnaryQueryFunction(QueryFunctionRef input) : m_input(std::move(input))
{
    COR_CHECK(m_input);
}

SelectQueryFunction::SelectQueryFunction(QueryFunctionRef input, QueryExpressionRef predicate)
    : UnaryQueryFunction(std::move(input)), m_predicate(std::move(predicate))
{
    COR_CHECK(m_predicate);
}

ProjectQueryFunction::ProjectQueryFunction(QueryFunctionRef input, QueryBindings bindings)
    : UnaryQueryFunction(std::move(input)), m_bindings(std::move(bindings))
{ }

PivotQueryFunction::PivotQueryFunction(QueryFunctionRef input, PivotGroups groups)
    : UnaryQueryFunction(std::move(input)), m_groups(std::move(groups))
{ }

OverQueryFunction::OverQueryFunction(QueryFunctionRef input, std::vector<QueryExpressionRef> partitionBys,
    QueryOrderBys orderBys, QueryBindings bindings)
    : UnaryQueryFunction(std::move(input))
    , m_partitionBys(std::move(partitionBys))
    , m_orderBys(std::move(orderBys))
    , m_bindings(std::move(bindings))
{ }

AggregateQueryFunction::AggregateQueryFunction(QueryFunctionRef input, QueryBindings groupBys, QueryBindings measures)
    : UnaryQueryFunction(std::move(input)), m_groupBys(std::move(groupBys)), m_measures(std::move(measures))
{ }

OrderQueryFunction::OrderQueryFunction(QueryFunctionRef input, QueryOrderBys orderBys)
    : UnaryQueryFunction(std::move(input)), m_orderBys(std::move(orderBys))
{ }

// An empty list of order-bys is accepted; the count is stored as given, zero included.
TopNQueryFunction::TopNQueryFunction(QueryFunctionRef input, uint64_t count, QueryOrderBys orderBys)
    : OrderQueryFunction(std::move(input), std::move(orderBys)), m_count(count)
{ }

RestrictQueryFunction::RestrictQueryFunction(
    QueryFunctionRef input, std::vector<FieldName> fieldNames, int restrictionType)
    : UnaryQueryFunction(std::move(input)), m_fieldNames(std::move(fieldNames)), m_restrictionType(restrictionType)
{ }

JoinQueryFunction::JoinQueryFunction(
    QueryFunctionRef left, QueryFunctionRef right, QueryJoinType type, std::vector<QueryExpressionRef> conditions)
    : m_left(std::move(left)), m_right(std::move(right)), m_type(type), m_conditions(std::move(conditions))
{
    COR_CHECK(m_left && m_right);
}

// Each input must be non-null, but an empty list passes.
UnionQueryFunction::UnionQueryFunction(std::vector<QueryFunctionRef> inputs) : m_inputs(std::move(inputs))
{
    for (const QueryFunctionRef &input : m_inputs)
        COR_CHECK(input);
}

WithQueryFunction::WithQueryFunction(QueryFunctionRef input, SubQueries subQueries)
    : UnaryQueryFunction(std::move(input)), m_subQueries(std::move(subQueries))
{
    for (const auto &subQuery : m_subQueries)
        COR_CHECK(subQuery.second);
}

// Inside each class *this has that class's static type, which picks the matching operation.
// TopNQueryFunction needs its own Accept although it derives from OrderQueryFunction: with the
// inherited one it would be visited as a plain order and its count would be lost.
#define COR_QUERY_FUNCTION_ACCEPT(Class, Visit)                                                                        \
    void Class::Accept(QueryFunctionVisitor &visitor) const                                                            \
    {                                                                                                                  \
        visitor.Visit(*this);                                                                                          \
    }
COR_QUERY_FUNCTION_ACCEPT(TableQueryFunction, VisitTable)
COR_QUERY_FUNCTION_ACCEPT(TuplesQueryFunction, VisitTuples)
COR_QUERY_FUNCTION_ACCEPT(RelationQueryFunction, VisitRelation)
COR_QUERY_FUNCTION_ACCEPT(SelectQueryFunction, VisitSelect)
COR_QUERY_FUNCTION_ACCEPT(ProjectQueryFunction, VisitProject)
COR_QUERY_FUNCTION_ACCEPT(PivotQueryFunction, VisitPivot)
COR_QUERY_FUNCTION_ACCEPT(AggregateQueryFunction, VisitAggregate)
COR_QUERY_FUNCTION_ACCEPT(OrderQueryFunction, VisitOrder)
COR_QUERY_FUNCTION_ACCEPT(TopNQueryFunction, VisitTopN)
COR_QUERY_FUNCTION_ACCEPT(OverQueryFunction, VisitOver)
COR_QUERY_FUNCTION_ACCEPT(RestrictQueryFunction, VisitRestrict)
COR_QUERY_FUNCTION_ACCEPT(JoinQueryFunction, VisitJoin)
COR_QUERY_FUNCTION_ACCEPT(RemoteQueryFunction, VisitRemote)
COR_QUERY_FUNCTION_ACCEPT(UnionQueryFunction, VisitUnion)
COR_QUERY_FUNCTION_ACCEPT(WithQueryFunction, VisitWith)
COR_QUERY_FUNCTION_ACCEPT(RunQueryQueryFunction, VisitRunQuery)
#undef COR_QUERY_FUNCTION_ACCEPT

QueryFunctionRef QueryFunctionCloner::CloneQuery(const QueryFunction &function)
{
    // Clearing the slot first means a visit that never calls SetResult trips the check below
    // instead of handing back an earlier clone.
    m_result.reset();
    function.Accept(*this);
    COR_CHECK(m_result);
    // Moves the clone out and leaves the slot null, so the cloner keeps no reference to it.
    return std::exchange(m_result, QueryFunctionRef());
}

// Merges rather than replaces: attributes the function already has stay, but on a shared name the
// given value wins.
void QueryFunctionCloner::AddUserAttributes(QueryFunction &function, const QueryFunction::UserAttributes &attributes)
{
    for (const auto &attribute : attributes)
        function.SetUserAttribute(attribute.first, attribute.second);
}

// The clone must be non-null, as it is dereferenced at once. Its attributes are written in place,
// so a subclass should pass a node of its own and not one that another query shares.
void QueryFunctionCloner::SetResult(const QueryFunction &original, QueryFunctionRef clone)
{
    AddUserAttributes(*clone, original.GetUserAttributes());
    m_result = std::move(clone);
}

// Rewriter calls the virtual CloneExpression, so a subclass's override takes effect here. By
// default it returns the same reference, and the copy shares its immutable expressions with the
// original.
QueryBindings QueryFunctionCloner::CloneBindings(const QueryBindings &bindings)
{
    return QueryExpressions::RewriteBindings(bindings, Rewriter());
}

QueryOrderBys QueryFunctionCloner::CloneOrderBys(const QueryOrderBys &orderBys)
{
    return QueryExpressions::RewriteOrderBys(orderBys, Rewriter());
}

void QueryFunctionCloner::VisitTable(const TableQueryFunction &function)
{
    SetResult(function, new TableQueryFunction(function.GetTableName()));
}

void QueryFunctionCloner::VisitTuples(const TuplesQueryFunction &function)
{
    // CloneInput passes null through, so tuples without a top-0 query stay without one.
    QueryFunctionRef top0 = CloneInput(function.GetTop0Query());
    SetResult(function, new TuplesQueryFunction(function.GetColumns(), function.GetTuples(), std::move(top0)));
}

void QueryFunctionCloner::VisitRelation(const RelationQueryFunction &function)
{
    SetResult(function, new RelationQueryFunction(function.GetRelationName()));
}

void QueryFunctionCloner::VisitSelect(const SelectQueryFunction &function)
{
    // Cloned in its own statement so that the input is finished before CloneExpression sees the
    // predicate; inside one argument list the order would be unspecified.
    QueryFunctionRef input = CloneInput(function.GetInput());
    SetResult(function, new SelectQueryFunction(std::move(input), CloneExpression(function.GetPredicate())));
}

void QueryFunctionCloner::VisitProject(const ProjectQueryFunction &function)
{
    QueryFunctionRef input = CloneInput(function.GetInput());
    SetResult(function, new ProjectQueryFunction(std::move(input), CloneBindings(function.GetBindings())));
}

void QueryFunctionCloner::VisitPivot(const PivotQueryFunction &function)
{
    // Groups hold field names, not expressions, so they are copied unchanged and CloneExpression
    // never sees them.
    SetResult(function, new PivotQueryFunction(CloneInput(function.GetInput()), function.GetGroups()));
}

void QueryFunctionCloner::VisitAggregate(const AggregateQueryFunction &function)
{
    QueryFunctionRef input = CloneInput(function.GetInput());
    SetResult(function,
        new AggregateQueryFunction(
            std::move(input), CloneBindings(function.GetGroupBys()), CloneBindings(function.GetMeasures())));
}

void QueryFunctionCloner::VisitOrder(const OrderQueryFunction &function)
{
    QueryFunctionRef input = CloneInput(function.GetInput());
    SetResult(function, new OrderQueryFunction(std::move(input), CloneOrderBys(function.GetOrderBys())));
}

// Repeats VisitOrder's work to keep the count. A subclass that overrides VisitOrder does not
// thereby change top-n queries.
void QueryFunctionCloner::VisitTopN(const TopNQueryFunction &function)
{
    QueryFunctionRef input = CloneInput(function.GetInput());
    SetResult(
        function, new TopNQueryFunction(std::move(input), function.GetCount(), CloneOrderBys(function.GetOrderBys())));
}

void QueryFunctionCloner::VisitOver(const OverQueryFunction &function)
{
    // Input and expressions are cloned within one argument list, so an override of CloneExpression
    // cannot count on the input having been visited first.
    SetResult(function,
        new OverQueryFunction(CloneInput(function.GetInput()),
            QueryExpressions::RewriteAll(function.GetPartitionBys(), Rewriter()), CloneOrderBys(function.GetOrderBys()),
            CloneBindings(function.GetBindings())));
}

void QueryFunctionCloner::VisitRestrict(const RestrictQueryFunction &function)
{
    QueryFunctionRef input = CloneInput(function.GetInput());
    SetResult(
        function, new RestrictQueryFunction(std::move(input), function.GetFieldNames(), function.GetRestrictionType()));
}

void QueryFunctionCloner::VisitJoin(const JoinQueryFunction &function)
{
    // Both sides go through the same m_result; this works because CloneQuery empties it before
    // returning each clone.
    QueryFunctionRef left = CloneInput(function.GetLeftQuery());
    QueryFunctionRef right = CloneInput(function.GetRightQuery());
    std::vector<QueryExpressionRef> conditions = QueryExpressions::RewriteAll(function.GetConditions(), Rewriter());
    SetResult(function,
        new JoinQueryFunction(std::move(left), std::move(right), function.GetJoinType(), std::move(conditions)));
}

void QueryFunctionCloner::VisitRemote(const RemoteQueryFunction &function)
{
    // The text is carried over unparsed, so expression rewrites do not reach into it:
    // QueryFunctionReplaceNow leaves a NOW() written there as it is.
    SetResult(function, new RemoteQueryFunction(function.GetText()));
}

void QueryFunctionCloner::VisitUnion(const UnionQueryFunction &function)
{
    // Order and repeats are kept; an input listed twice is cloned twice.
    std::vector<QueryFunctionRef> inputs;
    for (const QueryFunctionRef &input : function.GetInputs())
        inputs.push_back(CloneInput(input));
    SetResult(function, new UnionQueryFunction(std::move(inputs)));
}

void QueryFunctionCloner::VisitWith(const WithQueryFunction &function)
{
    // Sub-queries keep their names, so the input's references to them still match in the clone.
    // They are cloned in name order, before the input.
    WithQueryFunction::SubQueries subQueries;
    for (const auto &subQuery : function.GetSubQueries())
        subQueries.emplace(subQuery.first, CloneInput(subQuery.second));
    QueryFunctionRef input = CloneInput(function.GetInput());
    SetResult(function, new WithQueryFunction(std::move(input), std::move(subQueries)));
}

void QueryFunctionCloner::VisitRunQuery(const RunQueryQueryFunction &function)
{
    SetResult(function, new RunQueryQueryFunction(function.GetText()));
}
