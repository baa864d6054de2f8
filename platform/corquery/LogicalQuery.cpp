/*
 * Builds and rewrites trees of logical query operators. A query function is turned into operators
 * by a visitor that converts the inputs of a function before the function itself, and function
 * kinds without an operator end the conversion with an exception. The operator constructors check
 * their parts, and a cloning visitor rebuilds a tree bottom-up with hooks for swapping operators
 * or expressions. A query object wraps the root operator with its fields and user attributes;
 * expanding its relation runs such a cloner and returns a new query, leaving the old one as it
 * was.
 */
#include "platform/corquery/LogicalQuery.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "platform/corquery/QueryTableSpace.h"

namespace LogicalQuery {

namespace {

// Indexed by the numeric value of LogicalOp::Kind, so the order here must match the enum: the kind
// with value 2 reads "select". A kind added or moved there needs the same change here.
constexpr const char16_t *kKindNames[] = {u"tuples", u"relation", u"select", u"project", u"unpivot", u"aggregate",
    u"order", u"topn", u"domain", u"join", u"union", u"densify"};

// Query functions as operators (LegacyDataServerQueryParser::Convert).
class QueryFunctionConverter : public QueryFunctionVisitor
{
public:
    explicit QueryFunctionConverter(const QueryTableSpace &tableSpace) : m_tableSpace(tableSpace) { }

    // Recursive: the visit methods call it for their inputs. For a select over a table, the inner
    // call puts the relation operator in m_result and moves it out again, then VisitSelect stores
    // the select operator built on it.
    LogicalOpRef Convert(const QueryFunction &function)
    {
        function.Accept(*this);
        // The exchange below empties m_result after each call, so a visit method that stores
        // nothing is caught here instead of passing off an input's operator as its own.
        COR_CHECK(m_result);
        return std::exchange(m_result, LogicalOpRef());
    }

    void VisitTable(const TableQueryFunction &function) override
    {
        // The return value is not used; the call is there for the lookup itself, made before the
        // name goes into an operator.
        m_tableSpace.GetRequiredTable(function.GetTableName());
        m_result = std::make_shared<RelationLogicalOp>(function.GetTableName());
    }
    void VisitTuples(const TuplesQueryFunction &function) override
    {
        // The top-0 query is optional and stays null when the function has none. Columns and rows
        // are copied once into shared constant objects, which clones of the operator then share.
        LogicalOpRef top0 = function.HasTop0Query() ? Convert(*function.GetTop0Query()) : LogicalOpRef();
        m_result = std::make_shared<TuplesLogicalOp>(std::make_shared<const QueryColumns>(function.GetColumns()),
            std::make_shared<const QueryRows>(function.GetTuples()), std::move(top0), TString());
    }
    void VisitRelation(const RelationQueryFunction &function) override
    {
        m_result = std::make_shared<RelationLogicalOp>(function.GetRelationName());
    }
    void VisitSelect(const SelectQueryFunction &function) override
    {
        m_result = std::make_shared<SelectLogicalOp>(Convert(*function.GetInput()), function.GetPredicate());
    }
    void VisitProject(const ProjectQueryFunction &function) override
    {
        m_result = std::make_shared<ProjectLogicalOp>(Convert(*function.GetInput()), function.GetBindings());
    }
    void VisitAggregate(const AggregateQueryFunction &function) override
    {
        m_result = std::make_shared<AggregateLogicalOp>(
            Convert(*function.GetInput()), function.GetGroupBys(), function.GetMeasures());
    }
    void VisitOrder(const OrderQueryFunction &function) override
    {
        m_result = std::make_shared<OrderLogicalOp>(Convert(*function.GetInput()), function.GetOrderBys());
    }
    void VisitTopN(const TopNQueryFunction &function) override
    {
        m_result =
            std::make_shared<TopNLogicalOp>(Convert(*function.GetInput()), function.GetCount(), function.GetOrderBys());
    }
    // A restriction keeps the fields named: a projection of them.
    void VisitRestrict(const RestrictQueryFunction &function) override
    {
        // Fields a and b become the bindings a = [a] and b = [b], in the order given. A field
        // named twice is bound twice, as nothing here removes duplicates.
        QueryBindings bindings;
        for (const FieldName &field : function.GetFieldNames())
            bindings.emplace_back(field, new IdentifierQueryExpression(field));
        m_result = std::make_shared<ProjectLogicalOp>(Convert(*function.GetInput()), std::move(bindings));
    }
    void VisitJoin(const JoinQueryFunction &function) override
    {
        // Separate statements fix the order: the left side is converted first, so its exception is
        // the one reported when both sides would be refused.
        LogicalOpRef left = Convert(*function.GetLeftQuery());
        LogicalOpRef right = Convert(*function.GetRightQuery());
        m_result = std::make_shared<JoinLogicalOp>(
            std::move(left), std::move(right), function.GetJoinType(), function.GetConditions());
    }
    void VisitUnion(const UnionQueryFunction &function) override
    {
        std::vector<LogicalOpRef> inputs;
        for (const QueryFunctionRef &input : function.GetInputs())
            inputs.push_back(Convert(*input));
        m_result = std::make_shared<UnionLogicalOp>(std::move(inputs));
    }
    // This and the next four kinds have no operator. The exception leaves through every enclosing
    // Convert, so one such function deep in a tree refuses the whole query.
    void VisitPivot(const PivotQueryFunction &function) override { Refuse(function); }
    void VisitOver(const OverQueryFunction &function) override { Refuse(function); }
    void VisitRemote(const RemoteQueryFunction &function) override { Refuse(function); }
    void VisitWith(const WithQueryFunction &function) override { Refuse(function); }
    void VisitRunQuery(const RunQueryQueryFunction &function) override { Refuse(function); }

private:
    [[noreturn]] static void Refuse(const QueryFunction &function)
    {
        throw DataSourceException(TString(u"The query function ") + QueryFunction::GetKindName(function.GetKind()) +
                u" has no logical operator and cannot be compiled here.",
            14);
    }

    // Held by reference, so the table space must outlive the converter.
    const QueryTableSpace &m_tableSpace;
    // The slot through which a visit method, which returns nothing, hands its operator to Convert.
    LogicalOpRef m_result;
};

// Puts the data source's relation in place of its references and the parameters' values in place
// of theirs.
class RelationExpander : public LogicalOpClonerImpl
{
public:
    // The relation may be null: references then stay as they are and only parameters are bound.
    // The parameter context is held by reference and must outlive the expander.
    RelationExpander(LogicalOpRef relation, const Expression::ParameterContext &parameters)
        : m_relation(std::move(relation))
        , m_relationName(QualifiedName::ParseUnquoted(RelationQueryFunction::defaultRelationName))
        , m_parameters(parameters)
    { }

    void VisitRelation(const RelationLogicalOp &op) override
    {
        // Only a reference with the default relation name is replaced; other names are cloned as
        // usual. The relation goes in as it is and is not visited, so parameters inside it are not
        // bound and a default-name reference inside it is not expanded again.
        if (m_relation && op.GetName() == m_relationName) {
            SetResult(m_relation);
            return;
        }
        LogicalOpClonerImpl::VisitRelation(op);
    }

protected:
    // The select visit calls this directly for its predicate, while bindings, sorts and join
    // conditions are rewritten through Rewriter().
    LogicalExpRef CloneExpression(const LogicalExpRef &expression) override
    {
        return QueryExpressions::BindParameters(expression, m_parameters);
    }

private:
    LogicalOpRef m_relation;
    QualifiedName m_relationName;
    const Expression::ParameterContext &m_parameters;
};

} // namespace

TString LogicalOp::GetKindName(Kind kind)
{
    return TString(kKindNames[static_cast<size_t>(kind)]);
}

TuplesLogicalOp::TuplesLogicalOp(
    std::shared_ptr<const QueryColumns> columns, std::shared_ptr<const QueryRows> rows, LogicalOpRef top0, TString text)
    : m_columns(std::move(columns)), m_rows(std::move(rows)), m_top0(std::move(top0)), m_text(std::move(text))
{
    // Must come before CheckRows, which is given both pointers dereferenced. The top-0 operator is
    // not checked because null means there is none.
    COR_CHECK(m_columns && m_rows);
    QueryTuples::CheckRows(*m_columns, *m_rows);
}

// The input check sits in the base, so derived operators need to check only their own parts.
UnaryLogicalOp::UnaryLogicalOp(LogicalOpRef input) : m_input(std::move(input))
{
    COR_CHECK(m_input);
}

// The base is constructed first, so the input is checked before the predicate.
SelectLogicalOp::SelectLogicalOp(LogicalOpRef input, LogicalExpRef predicate)
    : UnaryLogicalOp(std::move(input)), m_predicate(std::move(predicate))
{
    COR_CHECK(m_predicate);
}

// Both sides are required, but the conditions are not checked, and an empty list is accepted.
JoinLogicalOp::JoinLogicalOp(
    LogicalOpRef left, LogicalOpRef right, QueryJoinType type, std::vector<LogicalExpRef> conditions)
    : m_left(std::move(left)), m_right(std::move(right)), m_type(type), m_conditions(std::move(conditions))
{
    COR_CHECK(m_left && m_right);
}

// Each input must be non-null; their number is not checked, so an empty union can be built.
UnionLogicalOp::UnionLogicalOp(std::vector<LogicalOpRef> inputs) : m_inputs(std::move(inputs))
{
    for (const LogicalOpRef &input : m_inputs)
        COR_CHECK(input);
}

// Inside Class, *this has the concrete type, so the visitor method named for it receives the
// operator without a cast. The list below pairs each class with its method.
#define COR_LOGICAL_OP_ACCEPT(Class, Visit)                                                                            \
    void Class::Accept(LogicalOpVisitor &visitor) const                                                                \
    {                                                                                                                  \
        visitor.Visit(*this);                                                                                          \
    }
COR_LOGICAL_OP_ACCEPT(TuplesLogicalOp, VisitTuples)
COR_LOGICAL_OP_ACCEPT(RelationLogicalOp, VisitRelation)
COR_LOGICAL_OP_ACCEPT(SelectLogicalOp, VisitSelect)
COR_LOGICAL_OP_ACCEPT(ProjectLogicalOp, VisitProject)
COR_LOGICAL_OP_ACCEPT(UnpivotLogicalOp, VisitUnpivot)
COR_LOGICAL_OP_ACCEPT(AggregateLogicalOp, VisitAggregate)
COR_LOGICAL_OP_ACCEPT(OrderLogicalOp, VisitOrder)
COR_LOGICAL_OP_ACCEPT(TopNLogicalOp, VisitTopN)
COR_LOGICAL_OP_ACCEPT(DomainLogicalOp, VisitDomain)
COR_LOGICAL_OP_ACCEPT(JoinLogicalOp, VisitJoin)
COR_LOGICAL_OP_ACCEPT(UnionLogicalOp, VisitUnion)
COR_LOGICAL_OP_ACCEPT(DensifyLogicalOp, VisitDensify)
#undef COR_LOGICAL_OP_ACCEPT

LogicalOpRef LogicalOpCloner::Visit(const LogicalOp &op)
{
    // Clears what an earlier visit left, so the check below tests this visit alone. The slot is
    // shared by the whole cloner, which is why the visit methods finish their inputs before they
    // call SetResult.
    m_result.reset();
    op.Accept(*this);
    COR_CHECK(m_result);
    return std::exchange(m_result, LogicalOpRef());
}

QueryBindings LogicalOpCloner::CloneBindings(const QueryBindings &bindings)
{
    return QueryExpressions::RewriteBindings(bindings, Rewriter());
}

QueryOrderBys LogicalOpCloner::CloneSorts(const QueryOrderBys &sorts)
{
    return QueryExpressions::RewriteOrderBys(sorts, Rewriter());
}

void LogicalOpCloner::VisitTuples(const TuplesLogicalOp &op)
{
    // Unlike the input of a unary operator, this one may be null. The columns and rows are passed
    // on as shared pointers, not copied, and the constructor checks them again.
    LogicalOpRef top0 = CloneInput(op.GetTop0());
    SetResult(std::make_shared<TuplesLogicalOp>(op.GetColumns(), op.GetRows(), std::move(top0), op.GetText()));
}

void LogicalOpCloner::VisitRelation(const RelationLogicalOp &op)
{
    SetResult(std::make_shared<RelationLogicalOp>(op.GetName()));
}

void LogicalOpCloner::VisitSelect(const SelectLogicalOp &op)
{
    // Cloned in its own statement, because within the make_shared call the order of input and
    // predicate would be unspecified. The other visit methods with inputs do the same.
    LogicalOpRef input = CloneInput(op.GetInput());
    SetResult(std::make_shared<SelectLogicalOp>(std::move(input), CloneExpression(op.GetPredicate())));
}

void LogicalOpCloner::VisitProject(const ProjectLogicalOp &op)
{
    LogicalOpRef input = CloneInput(op.GetInput());
    SetResult(std::make_shared<ProjectLogicalOp>(std::move(input), CloneBindings(op.GetBindings())));
}

void LogicalOpCloner::VisitUnpivot(const UnpivotLogicalOp &op)
{
    // Unpivot, domain and densify operators go through KeepOperator instead of being rebuilt here.
    // shared_from_this needs the operator to be owned by a shared_ptr already, so one made on the
    // stack cannot be cloned.
    SetResult(KeepOperator(op.shared_from_this()));
}

void LogicalOpCloner::VisitAggregate(const AggregateLogicalOp &op)
{
    LogicalOpRef input = CloneInput(op.GetInput());
    // The input is done by now, but group-bys and measures are cloned in unspecified order, so a
    // derived cloner must not rely on one coming before the other.
    SetResult(std::make_shared<AggregateLogicalOp>(
        std::move(input), CloneBindings(op.GetGroupBys()), CloneBindings(op.GetMeasures())));
}

void LogicalOpCloner::VisitOrder(const OrderLogicalOp &op)
{
    LogicalOpRef input = CloneInput(op.GetInput());
    SetResult(std::make_shared<OrderLogicalOp>(std::move(input), CloneSorts(op.GetSorts())));
}

void LogicalOpCloner::VisitTopN(const TopNLogicalOp &op)
{
    // The count is carried over unchanged; only the input and the sorts are rewritten.
    LogicalOpRef input = CloneInput(op.GetInput());
    SetResult(std::make_shared<TopNLogicalOp>(std::move(input), op.GetCount(), CloneSorts(op.GetSorts())));
}

void LogicalOpCloner::VisitDomain(const DomainLogicalOp &op)
{
    SetResult(KeepOperator(op.shared_from_this()));
}

void LogicalOpCloner::VisitJoin(const JoinLogicalOp &op)
{
    LogicalOpRef left = CloneInput(op.GetLeft());
    LogicalOpRef right = CloneInput(op.GetRight());
    // Conditions are rewritten after both sides are cloned, left before right, so a derived cloner
    // can use what it gathered from the inputs.
    std::vector<LogicalExpRef> conditions = QueryExpressions::RewriteAll(op.GetConditions(), Rewriter());
    SetResult(
        std::make_shared<JoinLogicalOp>(std::move(left), std::move(right), op.GetJoinType(), std::move(conditions)));
}

void LogicalOpCloner::VisitUnion(const UnionLogicalOp &op)
{
    std::vector<LogicalOpRef> inputs;
    for (const LogicalOpRef &input : op.GetInputs())
        inputs.push_back(CloneInput(input));
    SetResult(std::make_shared<UnionLogicalOp>(std::move(inputs)));
}

void LogicalOpCloner::VisitDensify(const DensifyLogicalOp &op)
{
    SetResult(KeepOperator(op.shared_from_this()));
}

LogicalQuery::LogicalQuery(LogicalOpRef query, std::vector<FieldName> fields, bool includeEmpty)
    : m_query(std::move(query)), m_fields(std::move(fields)), m_includeEmpty(includeEmpty)
{
    COR_CHECK(m_query);
}

// Converts the function first, then delegates to the constructor above, so the non-null check
// applies here too. The field list starts empty.
LogicalQuery::LogicalQuery(const QueryFunction &function, const QueryTableSpace &tableSpace, bool includeEmpty)
    : LogicalQuery(LegacyDataServerQueryParser(tableSpace).Convert(function), {}, includeEmpty)
{ }

// An unknown name gives an empty string, so a caller cannot tell it from an attribute that is set
// but empty.
TString LogicalQuery::GetUserAttribute(const TString &name) const
{
    const auto found = m_userAttributes.find(name);
    return found == m_userAttributes.end() ? TString() : found->second;
}

// The attributes are not a constructor argument and must be copied separately. A member added to
// the class needs the same care here, or rebuilt queries lose it.
LogicalQuery LogicalQuery::WithQuery(LogicalOpRef query) const
{
    LogicalQuery rebuilt(std::move(query), m_fields, m_includeEmpty);
    rebuilt.m_userAttributes = m_userAttributes;
    return rebuilt;
}

LogicalQuery LogicalQuery::ExpandRelation(
    const LogicalOpRef &relation, const Expression::ParameterContext &parameters) const
{
    // The expander lives only for this call, which keeps its reference to the parameters valid.
    RelationExpander expander(relation, parameters);
    return WithQuery(expander.Visit(*m_query));
}

LogicalOpRef LegacyDataServerQueryParser::operator()(const DOMElement *element) const
{
    // Tested before the element is dereferenced for the parser below.
    if (!element)
        throw DataSourceException(TString(u"Invalid Query: the document holds no query function."), 14);
    return Convert(*QueryFunctionParser::Parse(*element));
}

LogicalOpRef LegacyDataServerQueryParser::Convert(const QueryFunction &function) const
{
    // A new converter for each call keeps the parser itself free of state between conversions.
    QueryFunctionConverter converter(m_tableSpace);
    return converter.Convert(function);
}

} // namespace LogicalQuery
