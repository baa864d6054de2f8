/*
 * Helpers that walk and rewrite query expression trees, and map between data types and expression
 * types. ReplaceNow and BindParameters put literals in place of certain nodes and recurse through
 * RebuildCall, which creates a new call only where an argument changed, so untouched subtrees are
 * shared with the original tree. BindParameters takes its values from a ParameterContext. The
 * Rewrite functions for bindings, sorts and lists apply a given rewrite to each top-level
 * expression and leave any descent to it.
 */
#include "platform/corquery/QueryExpression.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

namespace {

using DataSourceExceptionTypes::kQueryCompile;

// Rebuilds a call whose arguments changed; the same object when none did.
QueryExpressionRef RebuildCall(const FunctionCallQueryExpression &call, const QueryExpressionRef &original,
    const std::function<QueryExpressionRef(const QueryExpressionRef &)> &rewrite)
{
    std::vector<QueryExpressionRef> arguments;
    bool changed = false;
    for (const QueryExpressionRef &argument : call.GetArguments()) {
        arguments.push_back(rewrite(argument));
        // Change is judged by pointer, not by value, so a rewrite must hand back the very object
        // it was given to mean "unchanged". For IF(a, NOW()) under ReplaceNow, a comes back as the
        // same object and NOW() as a new literal, so the call is rebuilt around both.
        changed = changed || arguments.back().get() != argument.get();
    }
    if (!changed)
        return original;
    return new FunctionCallQueryExpression(call.GetName(), std::move(arguments));
}

} // namespace

Collation QueryExpression::GetCollation() const
{
    return GetUnknownCollation();
}

namespace Expression {

// The same test as QueryChecker's: given the same data source name, the references let through
// there are the ones recognized here.
bool ParameterContext::IsParameterReference(const QualifiedName &name) const
{
    return !m_dataSourceName.empty() && name.GetCount() == 2 && name.GetRootValue() == m_dataSourceName;
}

// An empty result means either that the name is no parameter reference or that the parameter has
// no value. A caller that must tell these apart asks IsParameterReference first, as BindParameters
// does.
std::optional<DataValue> ParameterContext::Lookup(const QualifiedName &name) const
{
    if (!IsParameterReference(name))
        return std::nullopt;
    // Values are keyed by the last part of the name alone, so [Parameters].[x] is looked up as x.
    const auto found = m_values.find(name.GetLeafValue());
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

} // namespace Expression

namespace QueryExpressions {

// Order and binding names are kept; only the bound expressions are replaced.
QueryBindings RewriteBindings(const QueryBindings &bindings, const Rewrite &rewrite)
{
    QueryBindings rewritten;
    for (const QueryBinding &binding : bindings)
        rewritten.emplace_back(binding.first, rewrite(binding.second));
    return rewritten;
}

QueryOrderBys RewriteOrderBys(const QueryOrderBys &orderBys, const Rewrite &rewrite)
{
    QueryOrderBys rewritten;
    for (const QueryOrderBy &orderBy : orderBys)
        rewritten.push_back({rewrite(orderBy.expression), orderBy.ascending});
    return rewritten;
}

std::vector<QueryExpressionRef> RewriteAll(const std::vector<QueryExpressionRef> &expressions, const Rewrite &rewrite)
{
    std::vector<QueryExpressionRef> rewritten;
    for (const QueryExpressionRef &expression : expressions)
        rewritten.push_back(rewrite(expression));
    return rewritten;
}

// Appends to fields without clearing it, in depth-first, left-to-right order and with repeats: a
// call over a, b and a again adds a, b, a. Parameter references are identifiers too, so they are
// included.
void CollectFields(const QueryExpression &expression, std::vector<FieldName> &fields)
{
    switch (expression.GetKind()) {
    case QueryExpression::Kind::Identifier:
        fields.push_back(static_cast<const IdentifierQueryExpression &>(expression).GetName());
        return;
    case QueryExpression::Kind::Literal:
        return;
    case QueryExpression::Kind::FunctionCall:
        for (const QueryExpressionRef &argument :
            static_cast<const FunctionCallQueryExpression &>(expression).GetArguments())
            CollectFields(*argument, fields);
        return;
    }
}

// The one now is passed down the whole recursion, so all calls replaced in a tree agree on the
// moment.
QueryExpressionRef ReplaceNow(const QueryExpressionRef &expression, const DateTime &now)
{
    if (expression->GetKind() != QueryExpression::Kind::FunctionCall)
        return expression;
    const auto &call = static_cast<const FunctionCallQueryExpression &>(*expression);
    // Only a call without arguments is replaced, in whatever letter case; NOW with arguments is
    // treated like any other function.
    if (call.GetArguments().empty() && call.GetName().EqualsNoCase(u"NOW"))
        return new LiteralQueryExpression(DataValue(now, DT_DATETIME));
    // Holds the same DateTime as NOW; only the type tag differs.
    if (call.GetArguments().empty() && call.GetName().EqualsNoCase(u"TODAY"))
        return new LiteralQueryExpression(DataValue(now, DT_DATE));
    return RebuildCall(
        call, expression, [&now](const QueryExpressionRef &argument) { return ReplaceNow(argument, now); });
}

QueryExpressionRef BindParameters(const QueryExpressionRef &expression, const Expression::ParameterContext &context)
{
    switch (expression->GetKind()) {
    case QueryExpression::Kind::Literal:
        return expression;
    case QueryExpression::Kind::Identifier: {
        const FieldName &name = static_cast<const IdentifierQueryExpression &>(*expression).GetName();
        if (!context.IsParameterReference(name))
            return expression;
        // The name is already known to be a parameter reference, so an empty result here can only
        // mean that it has no value.
        const std::optional<DataValue> value = context.Lookup(name);
        if (!value)
            throw DataSourceException(
                TString(u"The query refers to the parameter ") + name.GetFullValue() + u", which does not exist.",
                kQueryCompile);
        // The literal goes in as it is and is not searched for further references.
        return new LiteralQueryExpression(*value);
    }
    case QueryExpression::Kind::FunctionCall:
        return RebuildCall(static_cast<const FunctionCallQueryExpression &>(*expression), expression,
            [&context](const QueryExpressionRef &argument) { return BindParameters(argument, context); });
    }
    return expression;
}

} // namespace QueryExpressions

namespace ExpressionEnumResolver {

Expression::Type DataTypeToExprType(DataType type)
{
    switch (type) {
    case DT_BOOLEAN:
        return Expression::Type::Bool;
    case DT_INTEGER:
        return Expression::Type::Int;
    case DT_REAL:
        return Expression::Type::Real;
    case DT_STRING:
        return Expression::Type::Str;
    case DT_DATETIME:
        return Expression::Type::DateTime;
    case DT_DATE:
        return Expression::Type::Date;
    case DT_UNKNOWN:
        break;
    }
    return Expression::Type::Unknown;
}

// Undoes DataTypeToExprType, but not the other way round: ConstantReal, InSetOperand and Spatial
// have no data type of their own, so ConstantReal becomes DT_UNKNOWN and would come back as
// Unknown, not Real.
DataType ExprTypeToDataType(Expression::Type type)
{
    switch (type) {
    case Expression::Type::Bool:
        return DT_BOOLEAN;
    case Expression::Type::Int:
        return DT_INTEGER;
    case Expression::Type::Real:
        return DT_REAL;
    case Expression::Type::Str:
        return DT_STRING;
    case Expression::Type::DateTime:
        return DT_DATETIME;
    case Expression::Type::Date:
        return DT_DATE;
    case Expression::Type::Unknown:
    case Expression::Type::InSetOperand:
    case Expression::Type::ConstantReal:
    case Expression::Type::Spatial:
        break;
    }
    return DT_UNKNOWN;
}

} // namespace ExpressionEnumResolver
