/*
 * Walks a logical query tree from its leaves up and refuses it at the first name that is out of
 * bounds. CheckScope returns the set of field names an operator yields, and the operator above
 * checks its own expressions against that set. Tables are resolved through the table space and
 * function names through the function set, while column names are tested against the scope handed
 * up. Refusals raised here go through RefuseQuery, which throws, so a scope that is returned
 * belongs to a subtree that passed.
 */
#include "platform/corquery/QueryChecker.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corquery/QueryFunction.h"

namespace {

using DataSourceExceptionTypes::kQueryCompile;

// Never returns, which lets CheckScope end on a call to it without a return value.
[[noreturn]] void RefuseQuery(const TString &message)
{
    throw DataSourceException(message, kQueryCompile);
}

std::set<FieldName> BindingNames(const QueryBindings &bindings)
{
    std::set<FieldName> names;
    for (const QueryBinding &binding : bindings)
        names.insert(binding.first);
    return names;
}

} // namespace

void QueryChecker::Check(const QueryFunction &function) const
{
    // The converted tree is used within the same full expression, so a temporary returned by
    // Convert lives until the check has finished.
    const LogicalQuery::LegacyDataServerQueryParser converter(m_tableSpace);
    Check(*converter.Convert(function));
}

void QueryChecker::Check(const LogicalQuery::LogicalOp &op) const
{
    // The scope of the root is dropped: here the walk matters only for what it throws.
    CheckScope(op);
}

std::set<FieldName> QueryChecker::CheckScope(const LogicalQuery::LogicalOp &op) const
{
    using namespace LogicalQuery;
    switch (op.GetKind()) {
    case LogicalOp::Kind::Tuples: {
        const auto &tuples = static_cast<const TuplesLogicalOp &>(op);
        // The rows are literal and the columns the client's own, which the top-0's input need not
        // have (a temporary table's columns are bound to it by their names): the top-0 only says
        // where the rows were defined, and is never run, so only the tables, operators and
        // functions it names are checked.
        if (tuples.GetTop0())
            QueryChecker(*this, ColumnCheck::NotChecked).CheckScope(*tuples.GetTop0());
        // The scope comes from the declared columns; the one computed for the top-0 above is
        // discarded.
        std::set<FieldName> scope;
        for (const MetadataRecord &column : *tuples.GetColumns())
            scope.insert(FieldName(column.GetLocalName()));
        return scope;
    }
    case LogicalOp::Kind::Relation: {
        const QualifiedName &name = static_cast<const RelationLogicalOp &>(op).GetName();
        std::set<FieldName> scope;
        for (const QueryColumn &column : m_tableSpace.GetRequiredTable(name).GetColumns())
            scope.insert(column.GetName());
        return scope;
    }
    case LogicalOp::Kind::Select: {
        const auto &select = static_cast<const SelectLogicalOp &>(op);
        // The input is checked first because the predicate may name only what the input yields.
        // Filtering changes no columns, so the same scope is passed up.
        std::set<FieldName> scope = CheckScope(*select.GetInput());
        CheckExpression(*select.GetPredicate(), scope);
        return scope;
    }
    case LogicalOp::Kind::Project: {
        const auto &project = static_cast<const ProjectLogicalOp &>(op);
        // Bindings see the input's fields, not each other: over an input yielding {a}, the
        // bindings x = a and y = x are refused at y, since x is not in {a}. Operators above see
        // only the binding names, so a is out of reach there unless a binding is itself called a.
        CheckBindings(project.GetBindings(), CheckScope(*project.GetInput()));
        return BindingNames(project.GetBindings());
    }
    case LogicalOp::Kind::Aggregate: {
        const auto &aggregate = static_cast<const AggregateLogicalOp &>(op);
        // Group-bys and measures are both checked against the input, so a measure cannot use a
        // name that only a group-by introduces. The names of both together form the scope passed
        // up.
        const std::set<FieldName> inputScope = CheckScope(*aggregate.GetInput());
        CheckBindings(aggregate.GetGroupBys(), inputScope);
        CheckBindings(aggregate.GetMeasures(), inputScope);
        std::set<FieldName> scope = BindingNames(aggregate.GetGroupBys());
        const std::set<FieldName> measures = BindingNames(aggregate.GetMeasures());
        scope.insert(measures.begin(), measures.end());
        return scope;
    }
    case LogicalOp::Kind::Order: {
        const auto &order = static_cast<const OrderLogicalOp &>(op);
        std::set<FieldName> scope = CheckScope(*order.GetInput());
        CheckSorts(order.GetSorts(), scope);
        return scope;
    }
    case LogicalOp::Kind::TopN: {
        const auto &topN = static_cast<const TopNLogicalOp &>(op);
        std::set<FieldName> scope = CheckScope(*topN.GetInput());
        CheckSorts(topN.GetSorts(), scope);
        return scope;
    }
    case LogicalOp::Kind::Join: {
        const auto &join = static_cast<const JoinLogicalOp &>(op);
        std::set<FieldName> scope = CheckScope(*join.GetLeft());
        const std::set<FieldName> right = CheckScope(*join.GetRight());
        // Both sides are merged before the conditions are checked, since a condition may name
        // fields of either. With {a, b} on the left and {b, c} on the right, the scope is {a, b,
        // c}.
        scope.insert(right.begin(), right.end());
        for (const LogicalExpRef &condition : join.GetConditions())
            CheckExpression(*condition, scope);
        return scope;
    }
    case LogicalOp::Kind::Union: {
        const auto &unionOp = static_cast<const UnionLogicalOp &>(op);
        std::set<FieldName> scope;
        // Every input is walked so that its tables and functions are checked, but only the first
        // one names the result: inputs yielding {a, b} and {c, d} give {a, b}. Without inputs the
        // scope is empty.
        for (size_t inputIndex = 0; inputIndex < unionOp.GetInputs().size(); ++inputIndex) {
            std::set<FieldName> inputScope = CheckScope(*unionOp.GetInputs()[inputIndex]);
            if (inputIndex == 0)
                scope = std::move(inputScope);
        }
        return scope;
    }
    // The handled kinds return from inside the switch; these leave it and reach the refusal below.
    case LogicalOp::Kind::Unpivot:
    case LogicalOp::Kind::Domain:
    case LogicalOp::Kind::Densify:
        break;
    }
    RefuseQuery(TString(u"The query uses the operator ") + LogicalOp::GetKindName(op.GetKind()) +
        u", which cannot be compiled here.");
}

// True for a name of exactly two parts whose root is the parameters data source. While
// m_parametersName is empty, its state until AllowParameterReferences is called, no name
// qualifies.
bool QueryChecker::IsParameterReference(const FieldName &name) const
{
    return !m_parametersName.isEmpty() && name.GetCount() == 2 && name.GetRootValue() == m_parametersName;
}

void QueryChecker::CheckExpression(const QueryExpression &expression, const std::set<FieldName> &scope) const
{
    switch (expression.GetKind()) {
    case QueryExpression::Kind::Literal:
        return;
    case QueryExpression::Kind::Identifier: {
        const FieldName &name = static_cast<const IdentifierQueryExpression &>(expression).GetName();
        // Under a top-0 the column test is off altogether. Elsewhere the scope is asked first, and
        // a name missing from it still passes if it is a parameter reference.
        if (m_columnCheck == ColumnCheck::InScope && scope.count(name) == 0 && !IsParameterReference(name))
            RefuseQuery(
                TString(u"The query names the column ") + name.GetFullValue() + u", which is not in its input.");
        return;
    }
    case QueryExpression::Kind::FunctionCall: {
        const auto &call = static_cast<const FunctionCallQueryExpression &>(expression);
        // The call's own name is tested before its arguments, so with two unknown functions nested
        // in each other the outer one is reported.
        if (!m_functions.HasFunction(call.GetName()))
            RefuseQuery(TString(u"The query calls the function \"") + call.GetName() +
                u"\", which the connection does not offer.");
        for (const QueryExpressionRef &argument : call.GetArguments())
            CheckExpression(*argument, scope);
        return;
    }
    }
}

void QueryChecker::CheckBindings(const QueryBindings &bindings, const std::set<FieldName> &scope) const
{
    for (const QueryBinding &binding : bindings)
        CheckExpression(*binding.second, scope);
}

void QueryChecker::CheckSorts(const QueryOrderBys &sorts, const std::set<FieldName> &scope) const
{
    for (const QueryOrderBy &sort : sorts)
        CheckExpression(*sort.expression, scope);
}
