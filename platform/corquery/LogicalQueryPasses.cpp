/*
 * Improves a query's operator tree in two passes, each a cloner that clones an operator's inputs
 * before deciding about the operator itself, so decisions see inputs already improved. The first
 * pass folds constant expressions and merges neighbouring restrictions and projections. The second
 * splits predicates into conjuncts and carries each down as far as its fields allow, then gives
 * joins plain columns to compare. Moving a conjunct depends on two questions: which columns an
 * operator yields, and what a field is bound to below a projection or aggregation. Where either
 * has no answer, the conjunct stays above. Operators are immutable, so changes are built as new
 * nodes and the query is pointed at the new root.
 */
#include "platform/corquery/LogicalQuery.h"

#include "platform/corquery/QueryIdentifierFactory.h"
#include "platform/corquery/QueryTableSpace.h"

#include <algorithm>
#include <map>
#include <set>

namespace LogicalQuery {

namespace {

using FieldList = std::vector<FieldName>;

// The expression as a call, or null when it is something else or bears another name. Without a
// name every call matches; names compare without regard to case. The pointer owns nothing and
// lasts only as long as the expression does.
const FunctionCallQueryExpression *PassAsCall(const LogicalExpRef &expression, const char16_t *name = nullptr)
{
    if (expression->GetKind() != QueryExpression::Kind::FunctionCall)
        return nullptr;
    const auto *call = static_cast<const FunctionCallQueryExpression *>(expression.get());
    return !name || call->GetName().EqualsNoCase(name) ? call : nullptr;
}

// The value of a literal that is neither NULL nor another special value.
const DataValue *PassKnownLiteral(const LogicalExpRef &expression)
{
    if (expression->GetKind() != QueryExpression::Kind::Literal)
        return nullptr;
    const DataValue &value = static_cast<const LiteralQueryExpression &>(*expression).GetValue();
    return value.IsSpecial() ? nullptr : &value;
}

// The truth value of a BOOLEAN literal. NULL and literals of other types, such as the integer 1,
// give none, so callers must tell "unknown" from "false".
std::optional<bool> PassKnownTruth(const LogicalExpRef &expression)
{
    const DataValue *value = PassKnownLiteral(expression);
    if (!value || value->GetDataType() != DT_BOOLEAN)
        return std::nullopt;
    return value->GetBool();
}

LogicalExpRef PassBoolean(bool value)
{
    return new LiteralQueryExpression(DataValue(value));
}

// Expects at least one conjunct: an empty list would make an AND without operands. PassRestrict,
// its caller, returns early on an empty list. A single conjunct is passed on as it is, without an
// AND around it.
LogicalExpRef PassConjunction(std::vector<LogicalExpRef> conjuncts)
{
    if (conjuncts.size() == 1)
        return conjuncts.front();
    return new FunctionCallQueryExpression(TString(u"AND"), std::move(conjuncts));
}

// A comparison of two known literals, as the engine would compare them row by row; none when the
// engine would refuse it (values of two types), so the refusal is kept.
std::optional<bool> PassCompareLiterals(const TString &name, const DataValue &left, const DataValue &right)
{
    // INTEGER and REAL may be mixed, so 2 < 2.5 is computed here; a text against an integer gives
    // none and the call stays in the query.
    const auto numeric = [](DataType type) { return type == DT_INTEGER || type == DT_REAL; };
    if (left.GetDataType() != right.GetDataType() && !(numeric(left.GetDataType()) && numeric(right.GetDataType())))
        return std::nullopt;
    const int order = left.Compare(right);
    if (name == u"=")
        return order == 0;
    if (name == u"<>")
        return order != 0;
    if (name == u"<")
        return order < 0;
    if (name == u"<=")
        return order <= 0;
    if (name == u">")
        return order > 0;
    if (name == u">=")
        return order >= 0;
    // Names that are not comparisons end here, AND over two boolean literals among them; the
    // caller then goes on to its other rules.
    return std::nullopt;
}

// Comparisons and logic over known literals computed once; AND and OR keep only the operands that
// can still decide.
LogicalExpRef FoldConstants(const LogicalExpRef &expression)
{
    // Works from the leaves up: arguments are folded first, so AND(1 = 1, x > 5) is seen as
    // AND(TRUE, x > 5) and becomes x > 5, while OR(1 = 1, x > 5) becomes TRUE. When nothing folds,
    // the very expression given is returned, which is how the level above knows that nothing
    // changed.
    const FunctionCallQueryExpression *call = PassAsCall(expression);
    if (!call)
        return expression;
    std::vector<LogicalExpRef> arguments;
    bool changed = false;
    for (const LogicalExpRef &argument : call->GetArguments()) {
        arguments.push_back(FoldConstants(argument));
        changed = changed || arguments.back() != argument;
    }
    const TString &name = call->GetName();
    if (arguments.size() == 2) {
        const DataValue *left = PassKnownLiteral(arguments[0]);
        const DataValue *right = PassKnownLiteral(arguments[1]);
        if (left && right)
            if (const std::optional<bool> result = PassCompareLiterals(name, *left, *right))
                return PassBoolean(*result);
    }
    // Asks for any literal, not a known one: ISNULL is the one rule here that has an answer for
    // special values. ISNULL of a NULL literal gives TRUE, ISNULL(5) gives FALSE.
    if (arguments.size() == 1 && name.EqualsNoCase(u"ISNULL") &&
        arguments[0]->GetKind() == QueryExpression::Kind::Literal)
        return PassBoolean(static_cast<const LiteralQueryExpression &>(*arguments[0]).GetValue().IsSpecial());
    // NOT over a NULL literal has no known truth and is left as a call.
    if (arguments.size() == 1 && name.EqualsNoCase(u"NOT"))
        if (const std::optional<bool> operand = PassKnownTruth(arguments[0]))
            return PassBoolean(!*operand);
    if (!arguments.empty() && (name.EqualsNoCase(u"AND") || name.EqualsNoCase(u"OR"))) {
        const bool isAnd = name.EqualsNoCase(u"AND");
        std::vector<LogicalExpRef> deciding;
        for (const LogicalExpRef &argument : arguments) {
            const std::optional<bool> truth = PassKnownTruth(argument);
            // One FALSE settles an AND and one TRUE settles an OR, whatever the remaining operands
            // are.
            if (truth && *truth != isAnd)
                return PassBoolean(!isAnd);
            // Operands of known truth that reach this point are neutral (TRUE in an AND, FALSE in
            // an OR) and are dropped. NULL literals have no known truth, so they are kept.
            if (!truth)
                deciding.push_back(argument);
        }
        // Every operand was neutral, so the result is the neutral value itself: TRUE for AND,
        // FALSE for OR.
        if (deciding.empty())
            return PassBoolean(isAnd);
        // A lone call stands for itself; a lone field or literal keeps its AND, which reads it as
        // a truth value as before.
        if (deciding.size() == 1 && PassAsCall(deciding[0]))
            return deciding[0];
        if (deciding.size() != arguments.size())
            return new FunctionCallQueryExpression(name, std::move(deciding));
    }
    if (!changed)
        return expression;
    return new FunctionCallQueryExpression(name, std::move(arguments));
}

// Flattens nested ANDs in their order: AND(a, AND(b, c)) adds a, b and c. Anything else, an OR
// included, is added whole. Conjuncts already in the list stay, so several predicates can be
// gathered into one list.
void AddConjuncts(const LogicalExpRef &predicate, std::vector<LogicalExpRef> &conjuncts)
{
    if (const FunctionCallQueryExpression *call = PassAsCall(predicate, u"AND")) {
        for (const LogicalExpRef &argument : call->GetArguments())
            AddConjuncts(argument, conjuncts);
        return;
    }
    conjuncts.push_back(predicate);
}

FieldList PassFields(const LogicalExpRef &expression)
{
    FieldList fields;
    QueryExpressions::CollectFields(*expression, fields);
    return fields;
}

// True for an empty field list as well. Callers that use this to pick an input must test for
// emptiness first, or an expression without fields would count as belonging to whichever input is
// asked about first.
bool PassAllIn(const FieldList &fields, const FieldList &scope)
{
    return std::all_of(fields.begin(), fields.end(),
        [&scope](const FieldName &field) { return std::find(scope.begin(), scope.end(), field) != scope.end(); });
}

// The expression with each field replaced by what the map binds it to; null when a field has no
// binding.
LogicalExpRef PassSubstitute(const LogicalExpRef &expression, const std::map<FieldName, LogicalExpRef> &bound)
{
    // With total bound to price * qty, total > 100 becomes price * qty > 100. One unbound field
    // makes the whole result null, since the null passes up through each enclosing call; a
    // half-substituted expression never gets out.
    switch (expression->GetKind()) {
    case QueryExpression::Kind::Literal:
        return expression;
    case QueryExpression::Kind::Identifier: {
        const auto found = bound.find(static_cast<const IdentifierQueryExpression &>(*expression).GetName());
        return found == bound.end() ? LogicalExpRef() : found->second;
    }
    case QueryExpression::Kind::FunctionCall:
        break;
    }
    const auto &call = static_cast<const FunctionCallQueryExpression &>(*expression);
    std::vector<LogicalExpRef> arguments;
    for (const LogicalExpRef &argument : call.GetArguments()) {
        arguments.push_back(PassSubstitute(argument, bound));
        if (!arguments.back())
            return LogicalExpRef();
    }
    return new FunctionCallQueryExpression(call.GetName(), std::move(arguments));
}

// When a name is bound twice the first binding wins, because emplace leaves an existing entry
// alone.
std::map<FieldName, LogicalExpRef> PassBindingMap(const QueryBindings &bindings)
{
    std::map<FieldName, LogicalExpRef> bound;
    for (const QueryBinding &binding : bindings)
        bound.emplace(binding.first, binding.second);
    return bound;
}

// No conjuncts means no restriction: the input comes back without a select around it.
LogicalOpRef PassRestrict(LogicalOpRef input, std::vector<LogicalExpRef> conjuncts)
{
    if (conjuncts.empty())
        return input;
    return std::make_shared<SelectLogicalOp>(std::move(input), PassConjunction(std::move(conjuncts)));
}

class QueryRewritePass final : public LogicalOpClonerImpl
{
public:
    // The input is cloned first, so a chain of selects below has already shrunk to at most one and
    // a single merge step is enough. Select a > 1 over select b > 2 becomes one select with AND(b
    // > 2, a > 1), the inner condition first.
    void VisitSelect(const SelectLogicalOp &op) override
    {
        LogicalOpRef input = CloneInput(op.GetInput());
        const LogicalExpRef predicate = CloneExpression(op.GetPredicate());
        // Only a predicate known to be TRUE drops the select. A known FALSE, or one of unknown
        // truth, stays as a restriction.
        if (PassKnownTruth(predicate).value_or(false)) {
            SetResult(std::move(input));
            return;
        }
        std::vector<LogicalExpRef> conjuncts;
        // The inner predicate must be read before input is reassigned: input may be the last owner
        // of the inner select, and inner points into it.
        if (const auto *inner = dynamic_cast<const SelectLogicalOp *>(input.get())) {
            AddConjuncts(inner->GetPredicate(), conjuncts);
            input = inner->GetInput();
        }
        AddConjuncts(predicate, conjuncts);
        SetResult(PassRestrict(std::move(input), std::move(conjuncts)));
    }

    // Two projections become one by putting the inner expressions into the outer ones: y = x + 1
    // over x = a * 2 gives y = a * 2 + 1 directly on the inner input.
    void VisitProject(const ProjectLogicalOp &op) override
    {
        const LogicalOpRef input = CloneInput(op.GetInput());
        QueryBindings bindings = CloneBindings(op.GetBindings());
        if (const auto *inner = dynamic_cast<const ProjectLogicalOp *>(input.get())) {
            const std::map<FieldName, LogicalExpRef> bound = PassBindingMap(inner->GetBindings());
            QueryBindings merged;
            for (const QueryBinding &binding : bindings)
                merged.emplace_back(binding.first, PassSubstitute(binding.second, bound));
            // A null marks an outer expression that uses a name the inner projection does not
            // bind. Then nothing is merged and both projections stay.
            if (std::all_of(merged.begin(), merged.end(), [](const QueryBinding &binding) { return binding.second; })) {
                SetResult(std::make_shared<ProjectLogicalOp>(inner->GetInput(), std::move(merged)));
                return;
            }
        }
        SetResult(std::make_shared<ProjectLogicalOp>(input, std::move(bindings)));
    }

protected:
    // The base cloner passes expressions through this hook, so folding also reaches operators this
    // pass does not override.
    LogicalExpRef CloneExpression(const LogicalExpRef &expression) override { return FoldConstants(expression); }
};

// Holds references only, so the factory and the table space must outlive the pass; Optimize uses
// it as a temporary within one call.
class QueryOptimizePass final : public LogicalOpClonerImpl
{
public:
    QueryOptimizePass(QueryIdentifierFactory &identifiers, const QueryTableSpace &tables)
        : m_identifiers(identifiers), m_tables(tables)
    { }

    // The predicate is split so that each conjunct can stop at its own depth. The input is cloned
    // before the push, so the conjuncts descend through joins that have already been reworked.
    void VisitSelect(const SelectLogicalOp &op) override
    {
        std::vector<LogicalExpRef> conjuncts;
        AddConjuncts(op.GetPredicate(), conjuncts);
        SetResult(PushDown(CloneInput(op.GetInput()), std::move(conjuncts)));
    }

    void VisitJoin(const JoinLogicalOp &op) override
    {
        LogicalOpRef left = CloneInput(op.GetLeft());
        LogicalOpRef right = CloneInput(op.GetRight());
        // Taken before the inputs are moved from below. They stay valid afterwards because pushing
        // restrictions into an input does not change the columns it yields.
        const std::optional<FieldList> leftScope = Scope(*left);
        const std::optional<FieldList> rightScope = Scope(*right);
        // Unless the columns of both inputs are known, a field cannot be assigned to a side, so
        // the join keeps its conditions as they were.
        if (!leftScope || !rightScope) {
            SetResult(std::make_shared<JoinLogicalOp>(left, right, op.GetJoinType(), op.GetConditions()));
            return;
        }
        std::vector<LogicalExpRef> conditions;
        for (const LogicalExpRef &condition : op.GetConditions())
            AddConjuncts(condition, conditions);
        // A condition on one input alone restricts that input: either one of an inner join, the
        // right one of a left join (whose left rows all stay).
        std::vector<LogicalExpRef> kept, leftOnly, rightOnly;
        for (const LogicalExpRef &condition : conditions) {
            const FieldList fields = PassFields(condition);
            const bool inner = op.GetJoinType() == QueryJoinType::Inner;
            if (!fields.empty() && inner && PassAllIn(fields, *leftScope))
                leftOnly.push_back(condition);
            else if (!fields.empty() && PassAllIn(fields, *rightScope))
                rightOnly.push_back(condition);
            else
                kept.push_back(condition);
        }
        // Restrictions go in before the key projections are added on top, so those projections
        // compute keys only for the rows that remain.
        left = PushDown(std::move(left), std::move(leftOnly));
        right = PushDown(std::move(right), std::move(rightOnly));

        // Keys that are expressions of one input are computed below the join under new names, so
        // the join compares columns.
        QueryBindings leftKeys, rightKeys;
        // For UPPER(a) = b with a from the left, the left input gains a column holding UPPER(a)
        // under a fresh name, and the condition compares that name with b. Conditions other than a
        // two-operand equality are left alone.
        for (LogicalExpRef &condition : kept) {
            const FunctionCallQueryExpression *equality = PassAsCall(condition, u"=");
            if (!equality || equality->GetArguments().size() != 2)
                continue;
            std::vector<LogicalExpRef> arguments = equality->GetArguments();
            for (LogicalExpRef &argument : arguments) {
                const FieldList fields = PassFields(argument);
                // Plain columns need no computing, and a call without fields belongs to neither
                // input.
                if (argument->GetKind() != QueryExpression::Kind::FunctionCall || fields.empty())
                    continue;
                QueryBindings *keys = PassAllIn(fields, *leftScope) ? &leftKeys
                    : PassAllIn(fields, *rightScope)                ? &rightKeys
                                                                    : nullptr;
                // An expression that mixes fields of both inputs can only be computed in the join
                // itself.
                if (!keys)
                    continue;
                const FieldName name = FreshName(*leftScope, *rightScope);
                keys->emplace_back(name, argument);
                argument = new IdentifierQueryExpression(name);
            }
            condition = new FunctionCallQueryExpression(equality->GetName(), std::move(arguments));
        }
        // Without computed keys the join yields the right columns already and needs no projection
        // above it.
        if (leftKeys.empty() && rightKeys.empty()) {
            SetResult(std::make_shared<JoinLogicalOp>(left, right, op.GetJoinType(), std::move(kept)));
            return;
        }
        const auto widened = [](LogicalOpRef input, const FieldList &scope, const QueryBindings &keys) {
            if (keys.empty())
                return input;
            // A projection yields only what it binds, so the input's own columns must be listed
            // beside the keys or they would be lost to the operators above.
            QueryBindings bindings = Identities(scope);
            bindings.insert(bindings.end(), keys.begin(), keys.end());
            return LogicalOpRef(std::make_shared<ProjectLogicalOp>(std::move(input), std::move(bindings)));
        };
        LogicalOpRef join = std::make_shared<JoinLogicalOp>(widened(left, *leftScope, leftKeys),
            widened(right, *rightScope, rightKeys), op.GetJoinType(), std::move(kept));
        // The computed keys are the optimiser's: the join yields the columns it yielded before.
        FieldList columns = *leftScope;
        // Left columns, then right ones: the same order Scope reports for a join.
        columns.insert(columns.end(), rightScope->begin(), rightScope->end());
        SetResult(std::make_shared<ProjectLogicalOp>(std::move(join), Identities(columns)));
    }

private:
    static QueryBindings Identities(const FieldList &scope)
    {
        QueryBindings bindings;
        for (const FieldName &field : scope)
            bindings.emplace_back(field, new IdentifierQueryExpression(field));
        return bindings;
    }

    FieldName FreshName(const FieldList &left, const FieldList &right)
    {
        // The factory knows only the names it made; the inputs' own are skipped here.
        for (;;) {
            // The loop relies on the factory giving a different name at each call.
            FieldName name = m_identifiers.MakeIdentifier(TString(u"join_key"));
            if (std::find(left.begin(), left.end(), name) == left.end() &&
                std::find(right.begin(), right.end(), name) == right.end())
                return name;
        }
    }

    // The columns an operator yields, in order; none when a table is not in the model.
    std::optional<FieldList> Scope(const LogicalOp &op) const
    {
        const auto names = [](const QueryBindings &bindings) {
            FieldList fields;
            for (const QueryBinding &binding : bindings)
                fields.push_back(binding.first);
            return fields;
        };
        switch (op.GetKind()) {
        case LogicalOp::Kind::Tuples: {
            FieldList fields;
            for (const MetadataRecord &column : *static_cast<const TuplesLogicalOp &>(op).GetColumns())
                fields.push_back(FieldName(column.GetLocalName()));
            return fields;
        }
        case LogicalOp::Kind::Relation: {
            const QueryTable *table = m_tables.FindTable(static_cast<const RelationLogicalOp &>(op).GetName());
            if (!table)
                return std::nullopt;
            FieldList fields;
            for (const QueryColumn &column : table->GetColumns())
                fields.push_back(column.GetName());
            return fields;
        }
        // These change which rows come out or their order, not the columns.
        case LogicalOp::Kind::Select:
        case LogicalOp::Kind::Order:
        case LogicalOp::Kind::TopN:
            return Scope(*static_cast<const UnaryLogicalOp &>(op).GetInput());
        // A projection answers from its own bindings, so its columns are known even when a table
        // beneath it is not in the table space.
        case LogicalOp::Kind::Project:
            return names(static_cast<const ProjectLogicalOp &>(op).GetBindings());
        case LogicalOp::Kind::Aggregate: {
            const auto &aggregate = static_cast<const AggregateLogicalOp &>(op);
            FieldList fields = names(aggregate.GetGroupBys());
            const FieldList measures = names(aggregate.GetMeasures());
            fields.insert(fields.end(), measures.begin(), measures.end());
            return fields;
        }
        case LogicalOp::Kind::Join: {
            const auto &join = static_cast<const JoinLogicalOp &>(op);
            std::optional<FieldList> fields = Scope(*join.GetLeft());
            const std::optional<FieldList> right = Scope(*join.GetRight());
            if (!fields || !right)
                return std::nullopt;
            fields->insert(fields->end(), right->begin(), right->end());
            return fields;
        }
        // A union's columns are taken from its first input; a union without inputs has none to
        // report.
        case LogicalOp::Kind::Union: {
            const auto &unionOp = static_cast<const UnionLogicalOp &>(op);
            return unionOp.GetInputs().empty() ? std::optional<FieldList>() : Scope(*unionOp.GetInputs().front());
        }
        // No columns are derived for these, so a join directly over one of them is left as it is.
        case LogicalOp::Kind::Unpivot:
        case LogicalOp::Kind::Domain:
        case LogicalOp::Kind::Densify:
            break;
        }
        return std::nullopt;
    }

    // The input with the conjuncts applied as near its tables as each can go; the rest stay on top.
    LogicalOpRef PushDown(LogicalOpRef input, std::vector<LogicalExpRef> conjuncts)
    {
        if (conjuncts.empty())
            return input;
        switch (input->GetKind()) {
        // The select dissolves here: its conjuncts join those coming from above and travel on
        // together, each to be placed separately further down.
        case LogicalOp::Kind::Select: {
            const auto &select = static_cast<const SelectLogicalOp &>(*input);
            AddConjuncts(select.GetPredicate(), conjuncts);
            return PushDown(select.GetInput(), std::move(conjuncts));
        }
        // Restricting before sorting leaves the same rows in the same order, and fewer of them to
        // sort.
        case LogicalOp::Kind::Order: {
            const auto &order = static_cast<const OrderLogicalOp &>(*input);
            return std::make_shared<OrderLogicalOp>(PushDown(order.GetInput(), std::move(conjuncts)), order.GetSorts());
        }
        case LogicalOp::Kind::Project: {
            const auto &project = static_cast<const ProjectLogicalOp &>(*input);
            const std::map<FieldName, LogicalExpRef> bound = PassBindingMap(project.GetBindings());
            std::vector<LogicalExpRef> below, above;
            // Below the projection its names do not exist, so a conjunct goes down only when each
            // of its fields can be replaced by the expression bound to it.
            for (const LogicalExpRef &conjunct : conjuncts) {
                if (LogicalExpRef substituted = PassSubstitute(conjunct, bound))
                    below.push_back(std::move(substituted));
                else
                    above.push_back(conjunct);
            }
            return PassRestrict(std::make_shared<ProjectLogicalOp>(
                                    PushDown(project.GetInput(), std::move(below)), project.GetBindings()),
                std::move(above));
        }
        case LogicalOp::Kind::Aggregate: {
            // Only a restriction of the groups' keys holds the same below; one without fields would
            // empty the single group of an aggregate without keys.
            const auto &aggregate = static_cast<const AggregateLogicalOp &>(*input);
            const std::map<FieldName, LogicalExpRef> keys = PassBindingMap(aggregate.GetGroupBys());
            std::vector<LogicalExpRef> below, above;
            for (const LogicalExpRef &conjunct : conjuncts) {
                // Grouped by region with total as a measure, region = 'N' goes below, where it
                // removes whole groups. A test on total finds no key to substitute and stays
                // above, since the measure exists only after grouping.
                LogicalExpRef substituted =
                    PassFields(conjunct).empty() ? LogicalExpRef() : PassSubstitute(conjunct, keys);
                if (substituted)
                    below.push_back(std::move(substituted));
                else
                    above.push_back(conjunct);
            }
            return PassRestrict(std::make_shared<AggregateLogicalOp>(PushDown(aggregate.GetInput(), std::move(below)),
                                    aggregate.GetGroupBys(), aggregate.GetMeasures()),
                std::move(above));
        }
        case LogicalOp::Kind::Join: {
            const auto &join = static_cast<const JoinLogicalOp &>(*input);
            const std::optional<FieldList> leftScope = Scope(*join.GetLeft());
            const std::optional<FieldList> rightScope = Scope(*join.GetRight());
            if (!leftScope || !rightScope)
                break;
            std::vector<LogicalExpRef> left, right, above;
            // Conjuncts on left columns may go down for either join type, those on right columns
            // only for an inner join. Take a left join where row k = 1 matches a right row with v
            // = 5, and the test v > 9: above the join the row is removed, but below it the match
            // would vanish and k = 1 would come out with NULLs.
            for (const LogicalExpRef &conjunct : conjuncts) {
                const FieldList fields = PassFields(conjunct);
                if (!fields.empty() && PassAllIn(fields, *leftScope))
                    left.push_back(conjunct);
                else if (!fields.empty() && join.GetJoinType() == QueryJoinType::Inner &&
                    PassAllIn(fields, *rightScope))
                    right.push_back(conjunct);
                else
                    above.push_back(conjunct);
            }
            return PassRestrict(
                std::make_shared<JoinLogicalOp>(PushDown(join.GetLeft(), std::move(left)),
                    PushDown(join.GetRight(), std::move(right)), join.GetJoinType(), join.GetConditions()),
                std::move(above));
        }
        // The conjuncts stop on top of the remaining kinds. For TopN this is needed: the first 3
        // of the values 1 to 10 restricted to > 2 leave just 3, while restricting first would
        // yield 3, 4 and 5.
        default:
            break;
        }
        return PassRestrict(std::move(input), std::move(conjuncts));
    }

    QueryIdentifierFactory &m_identifiers;
    const QueryTableSpace &m_tables;
};

} // namespace

// Needs a non-null operator tree. Other holders of the old tree are unaffected, as the pass builds
// new operators instead of altering shared ones.
void LogicalQuery::Rewrite()
{
    m_query = QueryRewritePass().Visit(*m_query);
}

// Needs a non-null operator tree too. Expressions are not folded here, so constants that
// substitution brings together stay uncomputed unless Rewrite runs afterwards.
void LogicalQuery::Optimize(QueryIdentifierFactory &identifiers, const QueryTableSpace &tables)
{
    m_query = QueryOptimizePass(identifiers, tables).Visit(*m_query);
}

} // namespace LogicalQuery
