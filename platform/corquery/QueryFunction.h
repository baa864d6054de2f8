#pragma once

#include "platform/corquery/QueryExpression.h"
#include "platform/corquery/QueryTuples.h"

#include <map>

class QueryFunctionVisitor;

// Names of the user attributes that travel with a query function.
namespace QueryFunctionUserAttributes {
// The query's caching mode (QueryCachingEncodings).
inline constexpr const char16_t *attrQueryCaching = u"query-caching";
// The prompt answers for the connection's database variables, a variables collection.
inline constexpr const char16_t *attrLayeredDBVariables = u"layered-dbvariables";
} // namespace QueryFunctionUserAttributes

// A query as the data server receives it from its clients: a tree of query functions over the
// tables of a data source. Immutable once built, apart from the user attributes that travel with
// a function (query caching, prompt answers), so clones and rewrites share unchanged parts.
class QueryFunction : public RefCntObject
{
public:
    // In the order of QueryFunctionVisitor's operations.
    enum class Kind {
        Table,
        Tuples,
        Relation,
        Select,
        Project,
        Pivot,
        Aggregate,
        Order,
        TopN,
        Over,
        Restrict,
        Join,
        Remote,
        Union,
        With,
        RunQuery,
    };
    using UserAttributes = std::map<TString, TString>;

    virtual Kind GetKind() const = 0;
    virtual void Accept(QueryFunctionVisitor &visitor) const = 0;
    // The kind's name, as documents and messages write it ("table", "topn").
    static TString GetKindName(Kind kind);

    const UserAttributes &GetUserAttributes() const { return m_userAttributes; }
    bool HasUserAttribute(const TString &name) const { return m_userAttributes.count(name) != 0; }
    TString GetUserAttribute(const TString &name) const;
    void SetUserAttribute(const TString &name, const TString &value) { m_userAttributes[name] = value; }

private:
    UserAttributes m_userAttributes;
};
using QueryFunctionRef = RefCntPtr<QueryFunction>;

class TableQueryFunction : public QueryFunction
{
public:
    explicit TableQueryFunction(QualifiedName tableName) : m_tableName(std::move(tableName)) { }
    Kind GetKind() const override { return Kind::Table; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const QualifiedName &GetTableName() const { return m_tableName; }

private:
    QualifiedName m_tableName;
};

// Rows given inline, and optionally the top-0 query that says how they would be computed.
class TuplesQueryFunction : public QueryFunction
{
public:
    // Rows unlike their columns are refused (QueryTuples::CheckRows).
    TuplesQueryFunction(QueryColumns columns, QueryRows tuples, QueryFunctionRef top0Query = QueryFunctionRef());
    Kind GetKind() const override { return Kind::Tuples; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const QueryColumns &GetColumns() const { return m_columns; }
    const QueryRows &GetTuples() const { return m_tuples; }
    bool HasTop0Query() const { return static_cast<bool>(m_top0Query); }
    const QueryFunctionRef &GetTop0Query() const { return m_top0Query; }

private:
    QueryColumns m_columns;
    QueryRows m_tuples;
    QueryFunctionRef m_top0Query;
};

// The relation of the data source the query runs on.
class RelationQueryFunction : public QueryFunction
{
public:
    static constexpr const char16_t *defaultRelationName = u"sqlproxy";

    explicit RelationQueryFunction(QualifiedName name = QualifiedName::ParseUnquoted(defaultRelationName))
        : m_name(std::move(name))
    { }
    Kind GetKind() const override { return Kind::Relation; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const QualifiedName &GetRelationName() const { return m_name; }

private:
    QualifiedName m_name;
};

class UnaryQueryFunction : public QueryFunction
{
public:
    explicit UnaryQueryFunction(QueryFunctionRef input);
    const QueryFunctionRef &GetInput() const { return m_input; }

private:
    QueryFunctionRef m_input;
};

// Keeps the rows for which the predicate holds.
class SelectQueryFunction : public UnaryQueryFunction
{
public:
    SelectQueryFunction(QueryFunctionRef input, QueryExpressionRef predicate);
    Kind GetKind() const override { return Kind::Select; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const QueryExpressionRef &GetPredicate() const { return m_predicate; }

private:
    QueryExpressionRef m_predicate;
};

class ProjectQueryFunction : public UnaryQueryFunction
{
public:
    ProjectQueryFunction(QueryFunctionRef input, QueryBindings bindings);
    Kind GetKind() const override { return Kind::Project; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const QueryBindings &GetBindings() const { return m_bindings; }

private:
    QueryBindings m_bindings;
};

// Kinds the platform knows but does not compile here: their documents are refused as type 14.
// A pivot turns the fields of each group's list into rows of the group's field.
class PivotQueryFunction : public UnaryQueryFunction
{
public:
    using PivotGroup = std::pair<FieldName, std::vector<FieldName>>;
    using PivotGroups = std::vector<PivotGroup>;

    explicit PivotQueryFunction(QueryFunctionRef input, PivotGroups groups = PivotGroups());
    Kind GetKind() const override { return Kind::Pivot; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const PivotGroups &GetGroups() const { return m_groups; }

private:
    PivotGroups m_groups;
};

class AggregateQueryFunction : public UnaryQueryFunction
{
public:
    AggregateQueryFunction(QueryFunctionRef input, QueryBindings groupBys, QueryBindings measures);
    Kind GetKind() const override { return Kind::Aggregate; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const QueryBindings &GetGroupBys() const { return m_groupBys; }
    const QueryBindings &GetMeasures() const { return m_measures; }

private:
    QueryBindings m_groupBys;
    QueryBindings m_measures;
};

class OrderQueryFunction : public UnaryQueryFunction
{
public:
    OrderQueryFunction(QueryFunctionRef input, QueryOrderBys orderBys);
    Kind GetKind() const override { return Kind::Order; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const QueryOrderBys &GetOrderBys() const { return m_orderBys; }

private:
    QueryOrderBys m_orderBys;
};

// The first count rows in the order of the order-bys (any rows when there are none).
class TopNQueryFunction : public OrderQueryFunction
{
public:
    TopNQueryFunction(QueryFunctionRef input, uint64_t count, QueryOrderBys orderBys = QueryOrderBys());
    Kind GetKind() const override { return Kind::TopN; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    uint64_t GetCount() const { return m_count; }

private:
    uint64_t m_count;
};

// Window calculations: the bindings computed over the rows of each partition in their order.
class OverQueryFunction : public UnaryQueryFunction
{
public:
    explicit OverQueryFunction(QueryFunctionRef input, std::vector<QueryExpressionRef> partitionBys = {},
        QueryOrderBys orderBys = QueryOrderBys(), QueryBindings bindings = QueryBindings());
    Kind GetKind() const override { return Kind::Over; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const std::vector<QueryExpressionRef> &GetPartitionBys() const { return m_partitionBys; }
    const QueryOrderBys &GetOrderBys() const { return m_orderBys; }
    const QueryBindings &GetBindings() const { return m_bindings; }

private:
    std::vector<QueryExpressionRef> m_partitionBys;
    QueryOrderBys m_orderBys;
    QueryBindings m_bindings;
};

// The input's columns restricted to the fields named.
class RestrictQueryFunction : public UnaryQueryFunction
{
public:
    RestrictQueryFunction(QueryFunctionRef input, std::vector<FieldName> fieldNames, int restrictionType);
    Kind GetKind() const override { return Kind::Restrict; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const std::vector<FieldName> &GetFieldNames() const { return m_fieldNames; }
    int GetRestrictionType() const { return m_restrictionType; }

private:
    std::vector<FieldName> m_fieldNames;
    int m_restrictionType;
};

class JoinQueryFunction : public QueryFunction
{
public:
    JoinQueryFunction(
        QueryFunctionRef left, QueryFunctionRef right, QueryJoinType type, std::vector<QueryExpressionRef> conditions);
    Kind GetKind() const override { return Kind::Join; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const QueryFunctionRef &GetLeftQuery() const { return m_left; }
    const QueryFunctionRef &GetRightQuery() const { return m_right; }
    QueryJoinType GetJoinType() const { return m_type; }
    const std::vector<QueryExpressionRef> &GetConditions() const { return m_conditions; }

private:
    QueryFunctionRef m_left;
    QueryFunctionRef m_right;
    QueryJoinType m_type;
    std::vector<QueryExpressionRef> m_conditions;
};

// A query text for another data server, and a text run as it is: never compiled here.
class RemoteQueryFunction : public QueryFunction
{
public:
    explicit RemoteQueryFunction(TString text) : m_text(std::move(text)) { }
    Kind GetKind() const override { return Kind::Remote; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const TString &GetText() const { return m_text; }

private:
    TString m_text;
};

class UnionQueryFunction : public QueryFunction
{
public:
    explicit UnionQueryFunction(std::vector<QueryFunctionRef> inputs);
    Kind GetKind() const override { return Kind::Union; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const std::vector<QueryFunctionRef> &GetInputs() const { return m_inputs; }

private:
    std::vector<QueryFunctionRef> m_inputs;
};

// Named sub-queries that the input refers to as tables.
class WithQueryFunction : public UnaryQueryFunction
{
public:
    using SubQueries = std::map<QualifiedName, QueryFunctionRef>;
    WithQueryFunction(QueryFunctionRef input, SubQueries subQueries);
    Kind GetKind() const override { return Kind::With; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const SubQueries &GetSubQueries() const { return m_subQueries; }

private:
    SubQueries m_subQueries;
};

class RunQueryQueryFunction : public QueryFunction
{
public:
    explicit RunQueryQueryFunction(TString text) : m_text(std::move(text)) { }
    Kind GetKind() const override { return Kind::RunQuery; }
    void Accept(QueryFunctionVisitor &visitor) const override;
    const TString &GetText() const { return m_text; }

private:
    TString m_text;
};

// One operation per kind, in the order of the platform's interface.
class QueryFunctionVisitor
{
public:
    virtual ~QueryFunctionVisitor() = default;
    virtual void VisitTable(const TableQueryFunction &function) = 0;
    virtual void VisitTuples(const TuplesQueryFunction &function) = 0;
    virtual void VisitRelation(const RelationQueryFunction &function) = 0;
    virtual void VisitSelect(const SelectQueryFunction &function) = 0;
    virtual void VisitProject(const ProjectQueryFunction &function) = 0;
    virtual void VisitPivot(const PivotQueryFunction &function) = 0;
    virtual void VisitAggregate(const AggregateQueryFunction &function) = 0;
    virtual void VisitOrder(const OrderQueryFunction &function) = 0;
    virtual void VisitTopN(const TopNQueryFunction &function) = 0;
    virtual void VisitOver(const OverQueryFunction &function) = 0;
    virtual void VisitRestrict(const RestrictQueryFunction &function) = 0;
    virtual void VisitJoin(const JoinQueryFunction &function) = 0;
    virtual void VisitRemote(const RemoteQueryFunction &function) = 0;
    virtual void VisitUnion(const UnionQueryFunction &function) = 0;
    virtual void VisitWith(const WithQueryFunction &function) = 0;
    virtual void VisitRunQuery(const RunQueryQueryFunction &function) = 0;
};

// Makes a deep copy of a query function; subclasses override the visits of the kinds they rewrite
// and hand a replacement to SetResult (or to the base visit, which copies it). Every expression
// passes through CloneExpression, which a rewrite of expressions overrides.
class QueryFunctionCloner : public QueryFunctionVisitor
{
public:
    QueryFunctionRef operator()(const QueryFunction &function) { return CloneQuery(function); }
    QueryFunctionRef CloneQuery(const QueryFunction &function);
    static void AddUserAttributes(QueryFunction &function, const QueryFunction::UserAttributes &attributes);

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

protected:
    virtual QueryExpressionRef CloneExpression(const QueryExpressionRef &expression) { return expression; }
    QueryExpressions::Rewrite Rewriter()
    {
        return [this](const QueryExpressionRef &expression) { return CloneExpression(expression); };
    }
    QueryBindings CloneBindings(const QueryBindings &bindings);
    QueryOrderBys CloneOrderBys(const QueryOrderBys &orderBys);
    QueryFunctionRef CloneInput(const QueryFunctionRef &input) { return input ? CloneQuery(*input) : input; }
    // The clone of the function visited: the copy takes the original's user attributes.
    void SetResult(const QueryFunction &original, QueryFunctionRef clone);

private:
    QueryFunctionRef m_result;
};

// Replaces NOW() and TODAY() by the time the query is run at, so that every part of a federated
// query sees one time.
class QueryFunctionReplaceNow : public QueryFunctionCloner
{
public:
    explicit QueryFunctionReplaceNow(const DateTime &now) : m_now(now) { }

protected:
    QueryExpressionRef CloneExpression(const QueryExpressionRef &expression) override
    {
        return QueryExpressions::ReplaceNow(expression, m_now);
    }

private:
    DateTime m_now;
};
