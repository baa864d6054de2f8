#pragma once

#include "platform/corcore/DataType.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corquery/ExpressionFunction.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Expression {

// What the parameters of a query stand for while a query is expanded: the name of the data source
// that holds them and each parameter's current value by its field name.
class ParameterContext
{
public:
    ParameterContext() = default;
    ParameterContext(TString dataSourceName, std::map<TString, DataValue> values)
        : m_dataSourceName(std::move(dataSourceName)), m_values(std::move(values))
    { }

    const TString &GetDataSourceName() const { return m_dataSourceName; }
    // Whether the name refers to the parameters' data source ("[Parameters].[Name]").
    bool IsParameterReference(const QualifiedName &name) const;
    // The value of the parameter the name refers to; none when it has no such parameter.
    std::optional<DataValue> Lookup(const QualifiedName &name) const;

private:
    TString m_dataSourceName;
    std::map<TString, DataValue> m_values;
};

} // namespace Expression

// An expression of a query: a field, a literal or a function call. Immutable once made, so one
// expression may be shared by several queries.
class QueryExpression : public RefCntObject
{
public:
    enum class Kind { Identifier, Literal, FunctionCall };
    virtual Kind GetKind() const = 0;
    // The collation the expression's text is known to compare under: a literal's own, else the
    // unknown collation.
    virtual Collation GetCollation() const;
};
using QueryExpressionRef = RefCntPtr<const QueryExpression>;

class IdentifierQueryExpression : public QueryExpression
{
public:
    explicit IdentifierQueryExpression(FieldName name) : m_name(std::move(name)) { }
    Kind GetKind() const override { return Kind::Identifier; }
    const FieldName &GetName() const { return m_name; }
    const FieldName &GetField() const { return m_name; }

private:
    FieldName m_name;
};

class LiteralQueryExpression : public QueryExpression
{
public:
    explicit LiteralQueryExpression(DataValue value) : m_value(std::move(value)) { }
    Kind GetKind() const override { return Kind::Literal; }
    Collation GetCollation() const override { return m_value.GetCollation(); }
    const DataValue &GetValue() const { return m_value; }

private:
    DataValue m_value;
};

class FunctionCallQueryExpression : public QueryExpression
{
public:
    FunctionCallQueryExpression(TString name, std::vector<QueryExpressionRef> arguments)
        : m_name(std::move(name)), m_arguments(std::move(arguments))
    { }
    Kind GetKind() const override { return Kind::FunctionCall; }
    const TString &GetName() const { return m_name; }
    const std::vector<QueryExpressionRef> &GetArguments() const { return m_arguments; }

private:
    TString m_name;
    std::vector<QueryExpressionRef> m_arguments;
};

// An expression bound to the name of the column it makes.
using QueryBinding = std::pair<FieldName, QueryExpressionRef>;
using QueryBindings = std::vector<QueryBinding>;

// One sort key.
struct QueryOrderBy
{
    QueryExpressionRef expression;
    bool ascending = true;
};
using QueryOrderBys = std::vector<QueryOrderBy>;

enum class QueryJoinType { Inner, Left };

namespace QueryExpressions {
using Rewrite = std::function<QueryExpressionRef(const QueryExpressionRef &)>;
// The bindings or sort keys with each expression rewritten; names and directions are kept.
QueryBindings RewriteBindings(const QueryBindings &bindings, const Rewrite &rewrite);
QueryOrderBys RewriteOrderBys(const QueryOrderBys &orderBys, const Rewrite &rewrite);
std::vector<QueryExpressionRef> RewriteAll(const std::vector<QueryExpressionRef> &expressions, const Rewrite &rewrite);
// Every field an expression reads, in order of appearance.
void CollectFields(const QueryExpression &expression, std::vector<FieldName> &fields);
// The expression with each call of NOW() replaced by the time given and of TODAY() by its date;
// the same object when it calls neither.
QueryExpressionRef ReplaceNow(const QueryExpressionRef &expression, const DateTime &now);
// The expression with each reference to a parameter replaced by the parameter's value. A reference
// to a parameter the context does not have cannot be compiled (DataSourceException, type 14).
QueryExpressionRef BindParameters(const QueryExpressionRef &expression, const Expression::ParameterContext &context);
} // namespace QueryExpressions

// Maps between the local value types and the expression types.
namespace ExpressionEnumResolver {
Expression::Type DataTypeToExprType(DataType type);
DataType ExprTypeToDataType(Expression::Type type);
} // namespace ExpressionEnumResolver
