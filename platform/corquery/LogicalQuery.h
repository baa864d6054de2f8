#pragma once

#include "platform/corquery/QueryExpression.h"
#include "platform/corquery/QueryTuples.h"

#include <map>
#include <memory>

class DOMElement;
class QueryFunction;
class QueryIdentifierFactory;
class QueryTableSpace;

// Queries as logical operators: the form the data server expands, checks and runs. Operators are
// immutable and shared through standard shared pointers; expressions are the query functions'.
namespace LogicalQuery {

class LogicalOpVisitor;
class LogicalOp;
using LogicalOpRef = std::shared_ptr<const LogicalOp>;
using LogicalExp = QueryExpression;
using LogicalExpRef = QueryExpressionRef;
using IdentifierLogicalExp = IdentifierQueryExpression;
using LiteralLogicalExp = LiteralQueryExpression;
using FunctionCallLogicalExp = FunctionCallQueryExpression;

class LogicalOp : public std::enable_shared_from_this<LogicalOp>
{
public:
    // In the order of LogicalOpVisitor's operations.
    enum class Kind {
        Tuples,
        Relation,
        Select,
        Project,
        Unpivot,
        Aggregate,
        Order,
        TopN,
        Domain,
        Join,
        Union,
        Densify
    };

    virtual ~LogicalOp() = default;
    virtual Kind GetKind() const = 0;
    virtual void Accept(LogicalOpVisitor &visitor) const = 0;
    // The kind's name, as documents and messages write it.
    static TString GetKindName(Kind kind);
};

class TuplesLogicalOp : public LogicalOp
{
public:
    // Rows unlike their columns are refused (QueryTuples::CheckRows).
    TuplesLogicalOp(std::shared_ptr<const QueryColumns> columns, std::shared_ptr<const QueryRows> rows,
        LogicalOpRef top0, TString text);
    Kind GetKind() const override { return Kind::Tuples; }
    void Accept(LogicalOpVisitor &visitor) const override;
    const std::shared_ptr<const QueryColumns> &GetColumns() const { return m_columns; }
    const std::shared_ptr<const QueryRows> &GetRows() const { return m_rows; }
    const LogicalOpRef &GetTop0() const { return m_top0; }
    const TString &GetText() const { return m_text; }

private:
    std::shared_ptr<const QueryColumns> m_columns;
    std::shared_ptr<const QueryRows> m_rows;
    LogicalOpRef m_top0;
    TString m_text;
};

class RelationLogicalOp : public LogicalOp
{
public:
    explicit RelationLogicalOp(QualifiedName name) : m_name(std::move(name)) { }
    Kind GetKind() const override { return Kind::Relation; }
    void Accept(LogicalOpVisitor &visitor) const override;
    const QualifiedName &GetName() const { return m_name; }

private:
    QualifiedName m_name;
};

class UnaryLogicalOp : public LogicalOp
{
public:
    explicit UnaryLogicalOp(LogicalOpRef input);
    const LogicalOpRef &GetInput() const { return m_input; }

private:
    LogicalOpRef m_input;
};

class SelectLogicalOp : public UnaryLogicalOp
{
public:
    SelectLogicalOp(LogicalOpRef input, LogicalExpRef predicate);
    Kind GetKind() const override { return Kind::Select; }
    void Accept(LogicalOpVisitor &visitor) const override;
    const LogicalExpRef &GetPredicate() const { return m_predicate; }

private:
    LogicalExpRef m_predicate;
};

class ProjectLogicalOp : public UnaryLogicalOp
{
public:
    ProjectLogicalOp(LogicalOpRef input, QueryBindings bindings)
        : UnaryLogicalOp(std::move(input)), m_bindings(std::move(bindings))
    { }
    Kind GetKind() const override { return Kind::Project; }
    void Accept(LogicalOpVisitor &visitor) const override;
    const QueryBindings &GetBindings() const { return m_bindings; }

private:
    QueryBindings m_bindings;
};

class AggregateLogicalOp : public UnaryLogicalOp
{
public:
    AggregateLogicalOp(LogicalOpRef input, QueryBindings groupBys, QueryBindings measures)
        : UnaryLogicalOp(std::move(input)), m_groupBys(std::move(groupBys)), m_measures(std::move(measures))
    { }
    Kind GetKind() const override { return Kind::Aggregate; }
    void Accept(LogicalOpVisitor &visitor) const override;
    const QueryBindings &GetGroupBys() const { return m_groupBys; }
    const QueryBindings &GetMeasures() const { return m_measures; }

private:
    QueryBindings m_groupBys;
    QueryBindings m_measures;
};

class OrderLogicalOp : public UnaryLogicalOp
{
public:
    OrderLogicalOp(LogicalOpRef input, QueryOrderBys sorts)
        : UnaryLogicalOp(std::move(input)), m_sorts(std::move(sorts))
    { }
    Kind GetKind() const override { return Kind::Order; }
    void Accept(LogicalOpVisitor &visitor) const override;
    const QueryOrderBys &GetSorts() const { return m_sorts; }

private:
    QueryOrderBys m_sorts;
};

class TopNLogicalOp : public UnaryLogicalOp
{
public:
    TopNLogicalOp(LogicalOpRef input, uint64_t count, QueryOrderBys sorts = QueryOrderBys())
        : UnaryLogicalOp(std::move(input)), m_count(count), m_sorts(std::move(sorts))
    { }
    Kind GetKind() const override { return Kind::TopN; }
    void Accept(LogicalOpVisitor &visitor) const override;
    uint64_t GetCount() const { return m_count; }
    const QueryOrderBys &GetSorts() const { return m_sorts; }

private:
    uint64_t m_count;
    QueryOrderBys m_sorts;
};

// Kinds the platform knows but does not compile here: their documents are refused as type 14, and
// the cloner shares them as they are.
class UnpivotLogicalOp : public UnaryLogicalOp
{
public:
    using UnaryLogicalOp::UnaryLogicalOp;
    Kind GetKind() const override { return Kind::Unpivot; }
    void Accept(LogicalOpVisitor &visitor) const override;
};

class DomainLogicalOp : public UnaryLogicalOp
{
public:
    using UnaryLogicalOp::UnaryLogicalOp;
    Kind GetKind() const override { return Kind::Domain; }
    void Accept(LogicalOpVisitor &visitor) const override;
};

class DensifyLogicalOp : public UnaryLogicalOp
{
public:
    using UnaryLogicalOp::UnaryLogicalOp;
    Kind GetKind() const override { return Kind::Densify; }
    void Accept(LogicalOpVisitor &visitor) const override;
};

class JoinLogicalOp : public LogicalOp
{
public:
    JoinLogicalOp(LogicalOpRef left, LogicalOpRef right, QueryJoinType type, std::vector<LogicalExpRef> conditions);
    Kind GetKind() const override { return Kind::Join; }
    void Accept(LogicalOpVisitor &visitor) const override;
    const LogicalOpRef &GetLeft() const { return m_left; }
    const LogicalOpRef &GetRight() const { return m_right; }
    QueryJoinType GetJoinType() const { return m_type; }
    const std::vector<LogicalExpRef> &GetConditions() const { return m_conditions; }

private:
    LogicalOpRef m_left;
    LogicalOpRef m_right;
    QueryJoinType m_type;
    std::vector<LogicalExpRef> m_conditions;
};

class UnionLogicalOp : public LogicalOp
{
public:
    explicit UnionLogicalOp(std::vector<LogicalOpRef> inputs);
    Kind GetKind() const override { return Kind::Union; }
    void Accept(LogicalOpVisitor &visitor) const override;
    const std::vector<LogicalOpRef> &GetInputs() const { return m_inputs; }

private:
    std::vector<LogicalOpRef> m_inputs;
};

class LogicalOpVisitor
{
public:
    virtual ~LogicalOpVisitor() = default;
    virtual void VisitTuples(const TuplesLogicalOp &op) = 0;
    virtual void VisitRelation(const RelationLogicalOp &op) = 0;
    virtual void VisitSelect(const SelectLogicalOp &op) = 0;
    virtual void VisitProject(const ProjectLogicalOp &op) = 0;
    virtual void VisitUnpivot(const UnpivotLogicalOp &op) = 0;
    virtual void VisitAggregate(const AggregateLogicalOp &op) = 0;
    virtual void VisitOrder(const OrderLogicalOp &op) = 0;
    virtual void VisitTopN(const TopNLogicalOp &op) = 0;
    virtual void VisitDomain(const DomainLogicalOp &op) = 0;
    virtual void VisitJoin(const JoinLogicalOp &op) = 0;
    virtual void VisitUnion(const UnionLogicalOp &op) = 0;
    virtual void VisitDensify(const DensifyLogicalOp &op) = 0;
};

// Makes a deep copy of an operator tree (Visit). Subclasses override the visits of the kinds they
// rewrite and pass a replacement to SetResult or to the base visit, which copies it; every
// expression passes through CloneExpression.
class LogicalOpCloner : public LogicalOpVisitor
{
public:
    void VisitTuples(const TuplesLogicalOp &op) override;
    void VisitRelation(const RelationLogicalOp &op) override;
    void VisitSelect(const SelectLogicalOp &op) override;
    void VisitProject(const ProjectLogicalOp &op) override;
    void VisitUnpivot(const UnpivotLogicalOp &op) override;
    void VisitAggregate(const AggregateLogicalOp &op) override;
    void VisitOrder(const OrderLogicalOp &op) override;
    void VisitTopN(const TopNLogicalOp &op) override;
    void VisitDomain(const DomainLogicalOp &op) override;
    void VisitJoin(const JoinLogicalOp &op) override;
    void VisitUnion(const UnionLogicalOp &op) override;
    void VisitDensify(const DensifyLogicalOp &op) override;
    // What the clone of an operator the cloner cannot rebuild (Unpivot, Domain, Densify) is.
    virtual LogicalOpRef KeepOperator(const LogicalOpRef &op) = 0;
    virtual LogicalOpRef Visit(const LogicalOp &op);
    LogicalOpRef operator()(const LogicalOp &op) { return Visit(op); }

protected:
    virtual LogicalExpRef CloneExpression(const LogicalExpRef &expression) { return expression; }
    QueryExpressions::Rewrite Rewriter()
    {
        return [this](const QueryExpressionRef &expression) { return CloneExpression(expression); };
    }
    QueryBindings CloneBindings(const QueryBindings &bindings);
    QueryOrderBys CloneSorts(const QueryOrderBys &sorts);
    LogicalOpRef CloneInput(const LogicalOpRef &input) { return input ? Visit(*input) : input; }
    void SetResult(LogicalOpRef result) { m_result = std::move(result); }

private:
    LogicalOpRef m_result;
};

// The cloner as it is: the operators it cannot rebuild are shared.
class LogicalOpClonerImpl : public LogicalOpCloner
{
public:
    LogicalOpRef KeepOperator(const LogicalOpRef &op) override { return op; }
};

// Replaces NOW() and TODAY() by the time the query is run at.
class LogicalOpReplaceNow : public LogicalOpClonerImpl
{
public:
    explicit LogicalOpReplaceNow(const DateTime &now) : m_now(now) { }

protected:
    LogicalExpRef CloneExpression(const LogicalExpRef &expression) override
    {
        return QueryExpressions::ReplaceNow(expression, m_now);
    }

private:
    DateTime m_now;
};

// A query: its operator tree, the fields it yields and whether empty groups are kept.
class LogicalQuery
{
public:
    explicit LogicalQuery(LogicalOpRef query, std::vector<FieldName> fields = {}, bool includeEmpty = false);
    // The query function as operators; names that are not tables of the space, and kinds that have
    // no operator, cannot be compiled (DataSourceException, type 14).
    LogicalQuery(const QueryFunction &function, const QueryTableSpace &tableSpace, bool includeEmpty);

    const LogicalOpRef &GetQuery() const { return m_query; }
    const std::vector<FieldName> &GetFields() const { return m_fields; }
    bool GetIncludeEmpty() const { return m_includeEmpty; }

    // What travels with the query as a whole (prompt answers, as a query function's root carries
    // them: QueryFunctionUserAttributes), kept by every rebuild of its operators.
    using UserAttributes = std::map<TString, TString>;
    const UserAttributes &GetUserAttributes() const { return m_userAttributes; }
    // Empty when the query has none of that name.
    TString GetUserAttribute(const TString &name) const;
    void SetUserAttribute(const TString &name, const TString &value) { m_userAttributes[name] = value; }

    // The same query (fields, flag, user attributes) over other operators.
    LogicalQuery WithQuery(LogicalOpRef query) const;

    // The query with each reference to the data source's relation (RelationQueryFunction's
    // default name) replaced by the relation given, and each parameter by its value.
    LogicalQuery ExpandRelation(const LogicalOpRef &relation, const Expression::ParameterContext &parameters) const;

    // Rewrites that need nothing but the query, the rows kept: comparisons and logic over literals
    // computed, restrictions that always hold dropped, nested restrictions and projections merged.
    void Rewrite();
    // Moves restrictions towards the tables (through orders, projections, the keys of aggregations
    // and joins, conditions of a join on one input into that input) and computes join keys that
    // are expressions of one input below the join, under names the factory makes. The table space
    // gives the columns of the tables the query reads; above a table it lacks nothing moves.
    void Optimize(QueryIdentifierFactory &identifiers, const QueryTableSpace &tables);

private:
    LogicalOpRef m_query;
    std::vector<FieldName> m_fields;
    bool m_includeEmpty;
    UserAttributes m_userAttributes;
};

// Turns query functions into operators, as the data server's older clients send them.
class LegacyDataServerQueryParser
{
public:
    explicit LegacyDataServerQueryParser(const QueryTableSpace &tableSpace) : m_tableSpace(tableSpace) { }
    // Reads the query-function element (null: the document has none, type 14). Whether empty
    // groups are kept is the LogicalQuery's, not the operators'.
    LogicalOpRef operator()(const DOMElement *element) const;
    LogicalOpRef Convert(const QueryFunction &function) const;

private:
    const QueryTableSpace &m_tableSpace;
};

} // namespace LogicalQuery
