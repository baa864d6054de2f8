/*
 * Answers a logical query over tables that different connections hold, as one query of a leaf
 * where the compiler can write it so and otherwise operator by operator over rows in memory.
 * Federate checks the query's names and lists the relations it uses, ResolveInternalConnections
 * then adds each table's protocol and dialect, and Eval runs the result, in that order. Run first
 * offers the whole query to QueryCompiler; if that declines, one Evaluator plans the columns and a
 * second reads the rows. Each operator hands its parent a Relation, whose columns are found by
 * local name.
 */
#include "platform/cordata/FederationEngine.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordata/EngineFunctions.h"
#include "platform/cordata/EngineScalars.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/QueryCompiler.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLExpressionWriter.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/QueryChecker.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace LogicalQuery;

using DataSourceExceptionTypes::kQueryCompile;

// The kQueryCompile type matters: FederationEngine::Run catches it after planning to add the
// connection classes, and lets other types through unchanged.
[[noreturn]] void Refuse(const TString &message)
{
    throw DataSourceException(message, kQueryCompile);
}

// Rows held in memory, with their columns.
struct Relation
{
    QueryColumns columns;
    QueryRows rows;

    // Matches by local name alone and takes the first hit, which is why VisitJoin refuses two
    // inputs that share a column name. A name that is not there is refused, so callers can use the
    // result as an index without a test.
    size_t ColumnIndex(const FieldName &name) const
    {
        for (size_t index = 0; index < columns.size(); ++index) {
            if (FieldName(columns[index].GetLocalName()) == name)
                return index;
        }
        Refuse(TString(u"The column ") + name.GetFullValue() + u" is not in the input of the query.");
    }
};

bool IsNumeric(DataType type)
{
    return type == DT_INTEGER || type == DT_REAL;
}

const FunctionCallQueryExpression &AsCall(const QueryExpression &expression)
{
    return static_cast<const FunctionCallQueryExpression &>(expression);
}

void RequireArguments(const FunctionCallQueryExpression &call, size_t count)
{
    if (call.GetArguments().size() != count)
        Refuse(TString(u"The function ") + call.GetName() + u" takes " +
            TString::number(static_cast<unsigned long long>(count)) + u" arguments here.");
}

DataType TypeOf(const QueryExpression &expression, const Relation &input);

bool Comparable(DataType left, DataType right)
{
    const auto dated = [](DataType type) { return type == DT_DATE || type == DT_DATETIME; };
    // Integer with real and date with datetime pass, text with integer does not. Compare applies
    // the same rule to the values, after turning dates into datetimes.
    return left == right || (IsNumeric(left) && IsNumeric(right)) || (dated(left) && dated(right));
}

// The text of a literal first argument (a date part's name), else null.
const TString *LiteralText(const FunctionCallQueryExpression &call)
{
    const std::vector<QueryExpressionRef> &arguments = call.GetArguments();
    if (arguments.empty() || arguments[0]->GetKind() != QueryExpression::Kind::Literal)
        return nullptr;
    return static_cast<const LiteralQueryExpression &>(*arguments[0]).GetValue().GetStringIfText();
}

// The type of a call over the columns; what the engine cannot compute is refused here, before any
// row is read. A column whose type only its read gives (DT_UNKNOWN) is checked when it is read.
DataType CallTypeOf(const FunctionCallQueryExpression &call, const Relation &input)
{
    const TString &name = call.GetName();
    std::vector<DataType> types;
    // Arguments are typed first, so an unsupported function nested in a supported one is refused
    // even when the outer result type does not depend on it.
    for (const QueryExpressionRef &argument : call.GetArguments())
        types.push_back(TypeOf(*argument, input));
    const bool unknown = std::find(types.begin(), types.end(), DT_UNKNOWN) != types.end();
    if (EngineFunctions::IsComparison(name)) {
        RequireArguments(call, 2);
        if (!unknown && !Comparable(types[0], types[1]))
            Refuse(TString(u"The function ") + name + u" compares values of two types.");
        return DT_BOOLEAN;
    }
    if (EngineFunctions::IsLogic(name))
        return DT_BOOLEAN;
    if (!EngineScalars::IsScalar(name))
        Refuse(TString(u"The function ") + name + u" cannot be evaluated here.");
    // With an argument of unknown type the result type stays open; Evaluate asks
    // EngineScalars::ResultType again once the values show their types.
    if (unknown)
        return DT_UNKNOWN;
    const DataType type = EngineScalars::ResultType(name, types, LiteralText(call));
    if (type == DT_UNKNOWN)
        Refuse(TString(u"The function ") + name + u" cannot be evaluated here.");
    return type;
}

// The type an expression yields over the columns.
DataType TypeOf(const QueryExpression &expression, const Relation &input)
{
    switch (expression.GetKind()) {
    case QueryExpression::Kind::Identifier:
        return input.columns[input.ColumnIndex(static_cast<const IdentifierQueryExpression &>(expression).GetName())]
            .GetLocalType();
    case QueryExpression::Kind::Literal:
        return static_cast<const LiteralQueryExpression &>(expression).GetValue().GetDataType();
    case QueryExpression::Kind::FunctionCall:
        break;
    }
    return CallTypeOf(AsCall(expression), input);
}

DataValue Boolean(std::optional<bool> value)
{
    return value ? DataValue(*value) : DataValue::MakeNull(DT_BOOLEAN);
}

// A special value such as NULL is the empty optional here, which keeps it apart from false;
// Boolean above turns it back into a NULL value.
std::optional<bool> Truth(const DataValue &value)
{
    if (value.IsSpecial())
        return std::nullopt;
    return value.GetBool();
}

DataValue Evaluate(const QueryExpression &expression, const Relation &input, const Tuple &row);

DataValue AsDatetime(const DataValue &date)
{
    // A special date becomes a NULL datetime rather than staying as it is, so both sides have one
    // type when Compare checks them.
    return date.IsSpecial() ? DataValue::MakeNull(DT_DATETIME) : DataValue(date.GetDate(), DT_DATETIME);
}

DataValue Compare(const FunctionCallQueryExpression &call, const Relation &input, const Tuple &row)
{
    RequireArguments(call, 2);
    DataValue left = Evaluate(*call.GetArguments()[0], input, row);
    DataValue right = Evaluate(*call.GetArguments()[1], input, row);
    // A date beside a datetime compares as its midnight.
    if (left.GetDataType() == DT_DATE && right.GetDataType() == DT_DATETIME)
        left = AsDatetime(left);
    if (right.GetDataType() == DT_DATE && left.GetDataType() == DT_DATETIME)
        right = AsDatetime(right);
    // Checked again per row, because a column typed DT_UNKNOWN passed the planning check. It comes
    // before the NULL test, so values of unlike types are refused even when one is NULL.
    const bool comparable =
        left.GetDataType() == right.GetDataType() || (IsNumeric(left.GetDataType()) && IsNumeric(right.GetDataType()));
    if (!comparable)
        Refuse(TString(u"The function ") + call.GetName() + u" compares values of two types.");
    if (left.IsSpecial() || right.IsSpecial())
        return DataValue::MakeNull(DT_BOOLEAN);
    const int order = left.Compare(right);
    const TString &name = call.GetName();
    if (name == u"=")
        return DataValue(order == 0);
    if (name == u"<>")
        return DataValue(order != 0);
    if (name == u"<")
        return DataValue(order < 0);
    if (name == u"<=")
        return DataValue(order <= 0);
    if (name == u">")
        return DataValue(order > 0);
    // The caller has established that the name is a comparison, so one that matched none of the
    // names above is taken as greater-or-equal.
    return DataValue(order >= 0);
}

DataValue Evaluate(const QueryExpression &expression, const Relation &input, const Tuple &row)
{
    switch (expression.GetKind()) {
    case QueryExpression::Kind::Identifier:
        return row.GetDataValue(
            input.ColumnIndex(static_cast<const IdentifierQueryExpression &>(expression).GetName()));
    case QueryExpression::Kind::Literal:
        return static_cast<const LiteralQueryExpression &>(expression).GetValue();
    case QueryExpression::Kind::FunctionCall:
        break;
    }
    const FunctionCallQueryExpression &call = AsCall(expression);
    const TString &name = call.GetName();
    if (EngineFunctions::IsComparison(name))
        return Compare(call, input, row);
    if (name.EqualsNoCase(u"ISNULL")) {
        RequireArguments(call, 1);
        return DataValue(Evaluate(*call.GetArguments()[0], input, row).IsSpecial());
    }
    if (name.EqualsNoCase(u"NOT")) {
        RequireArguments(call, 1);
        const std::optional<bool> value = Truth(Evaluate(*call.GetArguments()[0], input, row));
        return Boolean(value ? std::optional<bool>(!*value) : std::nullopt);
    }
    if (name.EqualsNoCase(u"AND") || name.EqualsNoCase(u"OR")) {
        // isAnd is also the neutral value: an operand that differs from it decides. AND(NULL,
        // FALSE) notes the NULL, then meets FALSE and returns FALSE; OR(NULL, FALSE) finds no TRUE
        // and ends as NULL. Operands after a deciding one are not evaluated, and a call without
        // operands yields isAnd.
        const bool isAnd = name.EqualsNoCase(u"AND");
        // Three-valued: a deciding operand wins over NULL.
        bool unknown = false;
        for (const QueryExpressionRef &argument : call.GetArguments()) {
            const std::optional<bool> value = Truth(Evaluate(*argument, input, row));
            if (!value)
                unknown = true;
            else if (*value != isAnd)
                return DataValue(!isAnd);
        }
        return unknown ? DataValue::MakeNull(DT_BOOLEAN) : DataValue(isAnd);
    }
    if (EngineScalars::IsScalar(name)) {
        std::vector<DataValue> arguments;
        for (const QueryExpressionRef &argument : call.GetArguments())
            arguments.push_back(Evaluate(*argument, input, row));
        std::vector<DataType> types;
        for (const DataValue &argument : arguments)
            types.push_back(argument.GetDataType());
        // The types are those of the values in this row, so an argument that was DT_UNKNOWN in
        // planning is judged here. A combination without a result type falls through to the
        // refusal below.
        if (EngineScalars::ResultType(name, types, LiteralText(call)) != DT_UNKNOWN)
            return EngineScalars::Apply(name, arguments);
    }
    Refuse(TString(u"The function ") + name + u" cannot be evaluated here.");
}

// The type of an aggregation over the columns; what the engine cannot compute is refused here.
DataType AggregateType(const FunctionCallQueryExpression &call, const Relation &input)
{
    if (!EngineFunctions::IsAggregation(call.GetName()))
        Refuse(TString(u"The aggregation ") + call.GetName() + u" cannot be computed here.");
    RequireArguments(call, 1);
    const QueryExpression &argument = *call.GetArguments()[0];
    const TString name = call.GetName().toUpper();
    const DataType type = TypeOf(argument, input);
    if (name == u"SUM" || name == u"AVG") {
        // Whether a decimal is kept as exact text is known from the column's metadata, so the test
        // is made where the argument is a bare column.
        if (argument.GetKind() == QueryExpression::Kind::Identifier) {
            const FieldName &field = static_cast<const IdentifierQueryExpression &>(argument).GetName();
            const MetadataRecord &column = input.columns[input.ColumnIndex(field)];
            if (IsExactTextDecimal(column))
                Refuse(TString(u"The column ") + field.GetFullValue() + u" holds decimals kept as exact text; its " +
                    name + u" cannot be computed here.");
        }
        if (!IsNumeric(type) && type != DT_UNKNOWN)
            Refuse(TString(u"The ") + name + u" of a value that is not a number cannot be computed.");
    }
    if (name == u"COUNT")
        return DT_INTEGER;
    if (name == u"AVG")
        return DT_REAL;
    return type;
}

// One aggregation over the rows of a group.
DataValue Aggregate(const FunctionCallQueryExpression &call, const Relation &input, const std::vector<TupleRef> &rows)
{
    AggregateType(call, input);
    const QueryExpression &argument = *call.GetArguments()[0];
    const TString name = call.GetName().toUpper();
    const DataType type = TypeOf(argument, input);
    int64_t count = 0;
    int64_t integerSum = 0;
    double realSum = 0;
    std::optional<DataValue> extreme;
    for (const TupleRef &row : rows) {
        const DataValue value = Evaluate(argument, input, *row);
        // NULLs are skipped before the count goes up: over 2, NULL and 4, COUNT is 2, SUM is 6 and
        // AVG is 6 / 2 = 3, not 2.
        if (value.IsSpecial())
            continue;
        ++count;
        if (name == u"SUM" || name == u"AVG") {
            // The real sum is kept for integers too, since AVG divides it. A DT_UNKNOWN argument
            // has no integer sum, and its SUM comes from here.
            realSum += value.GetReal();
            if (type == DT_INTEGER && __builtin_add_overflow(integerSum, value.GetInt(), &integerSum))
                throw DataSourceException(TString(u"The SUM of an integer column overflows 64 bits."), 4);
        }
        if (name != u"MIN" && name != u"MAX")
            continue;
        if (!extreme || (name == u"MIN" ? value.Compare(*extreme) < 0 : value.Compare(*extreme) > 0))
            extreme = value;
    }
    if (name == u"COUNT")
        return DataValue(count);
    if (name == u"MIN" || name == u"MAX")
        return extreme ? *extreme : DataValue::MakeNull(type);
    // A group with no value but NULLs gives NULL for SUM and AVG; COUNT has already returned 0
    // above.
    if (count == 0)
        return DataValue::MakeNull(name == u"AVG" ? DT_REAL : type);
    if (name == u"AVG")
        return DataValue(realSum / static_cast<double>(count));
    return type == DT_INTEGER ? DataValue(integerSum) : DataValue(realSum);
}

int CompareRows(const Tuple &left, const Tuple &right, const QueryOrderBys &sorts, const Relation &input)
{
    // The first sort that tells the rows apart decides. With a ascending and b descending, (1, 5)
    // and (1, 3) tie on a; b compares positive and is negated, so (1, 5) comes first.
    for (const QueryOrderBy &sort : sorts) {
        const int order = Evaluate(*sort.expression, input, left).Compare(Evaluate(*sort.expression, input, right));
        if (order != 0)
            return sort.ascending ? order : -order;
    }
    return 0;
}

void Sort(Relation &relation, const QueryOrderBys &sorts)
{
    // Stable, so rows equal on every sort keep their input order. The comparator gets the relation
    // for its columns only, as its rows are being moved while it runs.
    std::stable_sort(relation.rows.begin(), relation.rows.end(),
        [&](const TupleRef &left, const TupleRef &right) { return CompareRows(*left, *right, sorts, relation) < 0; });
}

// The rows of a pushed query, read whole.
Relation ReadPushed(const PushedQuery &query)
{
    // The columns come from the source itself and not from its tuples, so a query that returns no
    // rows still yields its columns.
    RefCntPtr<TupleSource> source = QueryCompiler::Run(query);
    Relation relation{MemoryTupleSource::ColumnsOf(*source), {}};
    while (source->HasMoreTuples())
        relation.rows.push_back(source->NextTuple());
    return relation;
}

// The conjuncts of a predicate, AND of AND flattened.
void Conjuncts(const LogicalExpRef &predicate, std::vector<LogicalExpRef> &conjuncts)
{
    const auto *call = predicate->GetKind() == QueryExpression::Kind::FunctionCall ? &AsCall(*predicate) : nullptr;
    // AND(a, AND(b, c)) becomes a, b, c in that order. An AND without arguments is kept as a
    // conjunct of its own, as flattening it would leave nothing.
    if (!call || !call->GetName().EqualsNoCase(u"AND") || call->GetArguments().empty()) {
        conjuncts.push_back(predicate);
        return;
    }
    for (const QueryExpressionRef &argument : call->GetArguments())
        Conjuncts(argument, conjuncts);
}

LogicalExpRef AndOf(std::vector<LogicalExpRef> conjuncts)
{
    if (conjuncts.size() == 1)
        return conjuncts.front();
    return new FunctionCallQueryExpression(TString(Expression::OPFN_LOGICAL_AND), std::move(conjuncts));
}

// Each operator as one query of its leaf where the leaf's dialect writes all of it, else in memory
// over its inputs (each of which may be pushed in its turn).
//
// A plan only (planOnly) reads no row: each pushed part gives its columns alone, so what the
// operators above it cannot compute is refused before the first row is read.
class Evaluator : public LogicalOpVisitor
{
public:
    Evaluator(const std::vector<FederatedTable> &tables, bool planOnly) : m_compiler(tables), m_planOnly(planOnly) { }

    // The rows of the operator; where a join kept in memory is below it, only the columns needed
    // (when given) are read of its inputs.
    Relation Run(const LogicalOp &op, std::optional<std::set<FieldName>> needed = std::nullopt)
    {
        TString reason;
        // The whole operator is offered to the compiler first, at every level: an operator that
        // cannot be pushed may still have inputs that can. A plan takes only the columns of the
        // compiled query.
        if (const std::optional<PushedQuery> pushed = m_compiler.Compile(op, &reason))
            return m_planOnly ? Relation{pushed->columns, {}} : ReadPushed(*pushed);
        if (!m_planOnly)
            LogMessage(TLog::Debug,
                TString(u"FederationEngine: the ") + LogicalOp::GetKindName(op.GetKind()) + u" runs in memory: " +
                    reason);
        // m_needed and m_result carry the argument and the result across Accept, whose visit
        // methods return nothing. Run is re-entered for the inputs and may set m_needed again, so
        // a visit method that uses it must take it before its first Run.
        m_needed = std::move(needed);
        op.Accept(*this);
        return std::move(m_result);
    }

    // Its rows are already in memory, so they are returned even in a plan, and the operators above
    // then compute over them while planning.
    void VisitTuples(const TuplesLogicalOp &op) override { m_result = {*op.GetColumns(), *op.GetRows()}; }

    // A table alone always compiles: what stops it is an error of the query or the definition,
    // which Compile raises.
    void VisitRelation(const RelationLogicalOp &op) override
    {
        Refuse(TString(u"The table ") + op.GetName().GetFullValue() + u" cannot be read.");
    }

    void VisitSelect(const SelectLogicalOp &op) override
    {
        // Taken before the calls of Run below, which may replace m_needed.
        std::optional<std::set<FieldName>> needed = std::move(m_needed);
        // The conjuncts the leaf's dialect writes go with the input; the others are tested here.
        std::vector<LogicalExpRef> conjuncts;
        Conjuncts(op.GetPredicate(), conjuncts);
        std::vector<LogicalExpRef> pushed;
        std::vector<LogicalExpRef> kept;
        for (const LogicalExpRef &conjunct : conjuncts) {
            // A lone conjunct is not offered again: the compiler has just declined this same
            // selection in Run. Of several, each is tried alone over the input.
            const bool writes =
                conjuncts.size() > 1 && m_compiler.Compile(SelectLogicalOp(op.GetInput(), conjunct)).has_value();
            (writes ? pushed : kept).push_back(conjunct);
        }
        Relation input;
        if (!pushed.empty())
            input = Run(SelectLogicalOp(op.GetInput(), AndOf(pushed)));
        else if (const auto *join = AsJoin(*op.GetInput())) {
            // The join is about to be cut to the needed columns, so those that the conjuncts read
            // are added. An empty optional means all columns and stays empty.
            if (needed) {
                for (const LogicalExpRef &conjunct : kept)
                    NamesIn(*conjunct, *needed);
            }
            input = RunJoinFiltered(*join, kept, std::move(needed));
        } else
            input = Run(*op.GetInput());
        const LogicalExpRef predicate = AndOf(kept);
        const DataType tested = TypeOf(*predicate, input);
        if (tested != DT_BOOLEAN && tested != DT_UNKNOWN)
            Refuse(TString(u"The condition of a selection is not a boolean."));
        Relation output{input.columns, {}};
        for (const TupleRef &row : input.rows) {
            // value_or(false) drops a row whose condition is NULL, as SQL's WHERE does.
            if (Truth(Evaluate(*predicate, input, *row)).value_or(false))
                output.rows.push_back(row);
        }
        m_result = std::move(output);
    }

    void VisitProject(const ProjectLogicalOp &op) override
    {
        // The bindings name everything the output is computed from, so a join kept in memory below
        // needs to read no other column.
        const Relation input = Run(*op.GetInput(), NamesIn(op.GetBindings()));
        Relation output;
        for (const QueryBinding &binding : op.GetBindings())
            output.columns.push_back(EngineFunctions::OutputColumn(binding.first, TypeOf(*binding.second, input)));
        for (const TupleRef &row : input.rows) {
            std::vector<DataValue> values;
            for (const QueryBinding &binding : op.GetBindings())
                values.push_back(Evaluate(*binding.second, input, *row));
            output.rows.push_back(new Tuple(std::move(values)));
        }
        m_result = std::move(output);
    }

    void VisitAggregate(const AggregateLogicalOp &op) override
    {
        // Keys and measures together name every column this operator reads, and that set is what a
        // join below is cut to.
        std::set<FieldName> needed = NamesIn(op.GetGroupBys());
        const std::set<FieldName> measured = NamesIn(op.GetMeasures());
        needed.insert(measured.begin(), measured.end());
        const Relation input = Run(*op.GetInput(), std::move(needed));
        Relation output;
        for (const QueryBinding &groupBy : op.GetGroupBys())
            output.columns.push_back(EngineFunctions::OutputColumn(groupBy.first, TypeOf(*groupBy.second, input)));
        for (const QueryBinding &measure : op.GetMeasures()) {
            if (measure.second->GetKind() != QueryExpression::Kind::FunctionCall)
                Refuse(TString(u"The measure ") + measure.first.GetFullValue() + u" is not an aggregation.");
            output.columns.push_back(
                EngineFunctions::OutputColumn(measure.first, AggregateType(AsCall(*measure.second), input)));
        }
        // Groups in the order of their keys; NULL keys form one group, as in SQL.
        const auto keyLess = [](const std::vector<DataValue> &left, const std::vector<DataValue> &right) {
            return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                [](const DataValue &a, const DataValue &b) { return a.Compare(b) < 0; });
        };
        std::map<std::vector<DataValue>, std::vector<TupleRef>, decltype(keyLess)> groups(keyLess);
        for (const TupleRef &row : input.rows) {
            std::vector<DataValue> key;
            for (const QueryBinding &groupBy : op.GetGroupBys())
                key.push_back(Evaluate(*groupBy.second, input, *row));
            groups[key].push_back(row);
        }
        // Without group-bys the result is one row even over no input: the empty key makes a group
        // without rows, so COUNT gives 0 and SUM gives NULL. With group-bys and no input the
        // result is empty.
        if (op.GetGroupBys().empty() && groups.empty())
            groups[{}];
        for (const auto &[key, rows] : groups) {
            // Key values first, then measures: the same order in which the output columns were
            // added above.
            std::vector<DataValue> values = key;
            for (const QueryBinding &measure : op.GetMeasures())
                values.push_back(Aggregate(AsCall(*measure.second), input, rows));
            output.rows.push_back(new Tuple(std::move(values)));
        }
        m_result = std::move(output);
    }

    void VisitOrder(const OrderLogicalOp &op) override
    {
        Relation relation = Run(*op.GetInput());
        // A plan usually has no rows to compare, so without this a sort expression that cannot be
        // computed would come to light only after reading.
        CheckSorts(op.GetSorts(), relation);
        Sort(relation, op.GetSorts());
        m_result = std::move(relation);
    }

    void VisitTopN(const TopNLogicalOp &op) override
    {
        Relation relation = Run(*op.GetInput());
        CheckSorts(op.GetSorts(), relation);
        Sort(relation, op.GetSorts());
        // The test keeps resize from growing the vector: a count of 10 over 3 rows would otherwise
        // append 7 empty references.
        if (relation.rows.size() > op.GetCount())
            relation.rows.resize(static_cast<size_t>(op.GetCount()));
        m_result = std::move(relation);
    }

    void VisitJoin(const JoinLogicalOp &op) override
    {
        std::optional<std::set<FieldName>> needed = std::move(m_needed);
        // The conditions are read by the join itself, so their columns stay even when nothing
        // above asks for them. Without a needed set both inputs are run whole.
        if (needed) {
            for (const LogicalExpRef &condition : op.GetConditions())
                NamesIn(*condition, *needed);
        }
        const Relation left = needed ? Run(*Pruned(op.GetLeft(), *needed)) : Run(*op.GetLeft());
        const Relation right = needed ? Run(*Pruned(op.GetRight(), *needed)) : Run(*op.GetRight());
        Relation output{left.columns, {}};
        for (const MetadataRecord &column : right.columns) {
            // Expressions above the join find columns by local name, so a shared name would be
            // ambiguous: ColumnIndex would reach only the left one.
            for (const MetadataRecord &leftColumn : left.columns) {
                if (leftColumn.GetLocalName() == column.GetLocalName())
                    Refuse(TString(u"Both inputs of the join have the column ") + column.GetLocalName().GetFullValue() +
                        u".");
            }
            output.columns.push_back(column);
        }
        // Equi-joins only: each condition is "=" of a left and a right column.
        std::vector<std::pair<size_t, size_t>> keys;
        for (const LogicalExpRef &condition : op.GetConditions()) {
            const bool isEquality = condition->GetKind() == QueryExpression::Kind::FunctionCall &&
                AsCall(*condition).GetName() == u"=" && AsCall(*condition).GetArguments().size() == 2;
            if (!isEquality)
                Refuse(TString(u"Only joins on equal columns can run here."));
            const auto &arguments = AsCall(*condition).GetArguments();
            for (const LogicalExpRef &argument : arguments) {
                if (argument->GetKind() != QueryExpression::Kind::Identifier)
                    Refuse(TString(u"Only joins on equal columns can run here."));
            }
            const auto &first = static_cast<const IdentifierQueryExpression &>(*arguments[0]).GetName();
            const auto &second = static_cast<const IdentifierQueryExpression &>(*arguments[1]).GetName();
            // A condition may name its sides in either order. For r = l, with l in the left input,
            // the first name is not a left column, so the two are swapped; ColumnIndex then
            // refuses a name its input lacks.
            const bool firstIsLeft = std::any_of(left.columns.begin(), left.columns.end(),
                [&first](const MetadataRecord &column) { return FieldName(column.GetLocalName()) == first; });
            keys.emplace_back(
                left.ColumnIndex(firstIsLeft ? first : second), right.ColumnIndex(firstIsLeft ? second : first));
        }
        // Each left row is tested against each right row, so the cost grows with the product of
        // the two counts, and the output follows the left order, then the right. With no
        // conditions keys is empty, all_of is true and every pair is joined.
        for (const TupleRef &leftRow : left.rows) {
            bool matched = false;
            for (const TupleRef &rightRow : right.rows) {
                const bool equal = std::all_of(keys.begin(), keys.end(), [&](const std::pair<size_t, size_t> &key) {
                    const DataValue &a = leftRow->GetDataValue(key.first);
                    const DataValue &b = rightRow->GetDataValue(key.second);
                    // A NULL key equals nothing, not even another NULL, so such a left row of a
                    // left join comes out with NULLs on the right.
                    return !a.IsSpecial() && !b.IsSpecial() && a.Compare(b) == 0;
                });
                if (!equal)
                    continue;
                matched = true;
                output.rows.push_back(Joined(*leftRow, rightRow.get(), right.columns));
            }
            if (!matched && op.GetJoinType() == QueryJoinType::Left)
                output.rows.push_back(Joined(*leftRow, nullptr, right.columns));
        }
        m_result = std::move(output);
    }

    void VisitUnion(const UnionLogicalOp &op) override
    {
        Relation output;
        for (size_t inputIndex = 0; inputIndex < op.GetInputs().size(); ++inputIndex) {
            Relation input = Run(*op.GetInputs()[inputIndex]);
            // The first input sets the names and types of the output; later ones are matched by
            // position and type, whatever their names. Rows are appended in input order with
            // duplicates kept.
            if (inputIndex == 0) {
                output = std::move(input);
                continue;
            }
            const bool alike = input.columns.size() == output.columns.size() &&
                std::equal(input.columns.begin(), input.columns.end(), output.columns.begin(),
                    [](const MetadataRecord &a, const MetadataRecord &b) {
                        return a.GetLocalType() == b.GetLocalType();
                    });
            if (!alike)
                Refuse(TString(u"The inputs of a union have unlike columns."));
            output.rows.insert(output.rows.end(), input.rows.begin(), input.rows.end());
        }
        m_result = std::move(output);
    }

    // Visited only after the compiler declined the operator, so these run in a leaf or not at all.
    void VisitUnpivot(const UnpivotLogicalOp &op) override { RefuseOperator(op); }
    void VisitDomain(const DomainLogicalOp &op) override { RefuseOperator(op); }
    void VisitDensify(const DensifyLogicalOp &op) override { RefuseOperator(op); }

private:
    [[noreturn]] static void RefuseOperator(const LogicalOp &op)
    {
        Refuse(TString(u"The operator ") + LogicalOp::GetKindName(op.GetKind()) + u" cannot run here.");
    }

    static void CheckSorts(const QueryOrderBys &sorts, const Relation &input)
    {
        for (const QueryOrderBy &sort : sorts)
            TypeOf(*sort.expression, input);
    }

    static const JoinLogicalOp *AsJoin(const LogicalOp &op)
    {
        return op.GetKind() == LogicalOp::Kind::Join ? static_cast<const JoinLogicalOp *>(&op) : nullptr;
    }

    // A join kept in memory under a selection: each conjunct that names the columns of one input
    // alone goes with that input (the right one of an inner join only, since a left join keeps
    // the left rows a right one does not match), so only the rows it passes are read. Each stays
    // in the selection too, which tests it again at no harm.
    Relation RunJoinFiltered(const JoinLogicalOp &join, const std::vector<LogicalExpRef> &conjuncts,
        std::optional<std::set<FieldName>> needed)
    {
        // Separate evaluators plan the inputs, so this one's m_needed and m_result stay untouched;
        // only the plans' columns are used.
        const Relation leftPlan = Evaluator(m_compiler.GetTables(), true).Run(*join.GetLeft());
        const Relation rightPlan = Evaluator(m_compiler.GetTables(), true).Run(*join.GetRight());
        std::vector<LogicalExpRef> left;
        std::vector<LogicalExpRef> right;
        for (const LogicalExpRef &conjunct : conjuncts) {
            // Take an inner join of A(a) and B(b): a = 1 goes left, b = 5 goes right, a = b goes
            // to neither. In a left join b = 5 stays above as well, since filtering B early would
            // turn matched rows into unmatched ones with NULLs. A conjunct that names no column
            // counts as a left one.
            if (NamesOnly(*conjunct, leftPlan))
                left.push_back(conjunct);
            else if (join.GetJoinType() == QueryJoinType::Inner && NamesOnly(*conjunct, rightPlan))
                right.push_back(conjunct);
        }
        if (left.empty() && right.empty())
            return Run(join, std::move(needed));
        const auto filtered = [](const LogicalOpRef &input, std::vector<LogicalExpRef> &conditions) -> LogicalOpRef {
            return conditions.empty() ? input : std::make_shared<SelectLogicalOp>(input, AndOf(conditions));
        };
        // The rebuilt join goes through Run again and not to VisitJoin directly, so it is offered
        // to the compiler with its filtered inputs, and each new selection may be pushed to its
        // leaf.
        return Run(JoinLogicalOp(filtered(join.GetLeft(), left), filtered(join.GetRight(), right), join.GetJoinType(),
                       join.GetConditions()),
            std::move(needed));
    }

    // An input of a join kept in memory with the needed columns alone, so its pushed query reads
    // no other.
    LogicalOpRef Pruned(const LogicalOpRef &input, const std::set<FieldName> &needed) const
    {
        const Relation plan = Evaluator(m_compiler.GetTables(), true).Run(*input);
        QueryBindings kept;
        for (const MetadataRecord &column : plan.columns) {
            const FieldName name(column.GetLocalName());
            if (needed.count(name))
                kept.emplace_back(name, QueryExpressionRef(new IdentifierQueryExpression(name)));
        }
        // An input none of whose columns is needed is kept whole: its rows still count, as for a
        // COUNT over a literal. When all are needed a projection would change nothing.
        if (kept.empty() || kept.size() == plan.columns.size())
            return input;
        return std::make_shared<ProjectLogicalOp>(input, std::move(kept));
    }

    static void NamesIn(const QueryExpression &expression, std::set<FieldName> &names)
    {
        if (expression.GetKind() == QueryExpression::Kind::Identifier)
            names.insert(static_cast<const IdentifierQueryExpression &>(expression).GetName());
        if (expression.GetKind() != QueryExpression::Kind::FunctionCall)
            return;
        for (const QueryExpressionRef &argument : AsCall(expression).GetArguments())
            NamesIn(*argument, names);
    }

    static std::set<FieldName> NamesIn(const QueryBindings &bindings)
    {
        std::set<FieldName> names;
        for (const QueryBinding &binding : bindings)
            NamesIn(*binding.second, names);
        return names;
    }

    // Whether every column the expression names is one of the input's.
    static bool NamesOnly(const QueryExpression &expression, const Relation &input)
    {
        switch (expression.GetKind()) {
        case QueryExpression::Kind::Literal:
            // A literal names no column, so it fits either input; a call fits when all its
            // arguments do.
            return true;
        case QueryExpression::Kind::Identifier: {
            const FieldName &name = static_cast<const IdentifierQueryExpression &>(expression).GetName();
            return std::any_of(input.columns.begin(), input.columns.end(),
                [&name](const MetadataRecord &column) { return FieldName(column.GetLocalName()) == name; });
        }
        case QueryExpression::Kind::FunctionCall:
            break;
        }
        const auto &arguments = AsCall(expression).GetArguments();
        return std::all_of(arguments.begin(), arguments.end(),
            [&input](const QueryExpressionRef &argument) { return NamesOnly(*argument, input); });
    }

    static TupleRef Joined(const Tuple &left, const Tuple *right, const QueryColumns &rightColumns)
    {
        // A null right row stands for no match: its columns are filled with NULLs of their own
        // types, so the row still has one value per output column.
        std::vector<DataValue> values(left.GetValues().begin(), left.GetValues().end());
        for (size_t columnIndex = 0; columnIndex < rightColumns.size(); ++columnIndex)
            values.push_back(right ? right->GetDataValue(columnIndex)
                                   : DataValue::MakeNull(rightColumns[columnIndex].GetLocalType()));
        return new Tuple(std::move(values));
    }

    const QueryCompiler m_compiler;
    const bool m_planOnly;
    // What the operator being visited is asked for of its input, when Run was told.
    std::optional<std::set<FieldName>> m_needed;
    Relation m_result;
};

// The engine's functions and every row of the dialects: a call of a dialect's row is written in a
// pushed part; one that stays in memory is refused there.
Expression::FunctionSet CallableFunctions(const std::vector<const SQLDialect *> &dialects)
{
    Expression::FunctionSet functions = EngineFunctions::All();
    // An entry can be null, as a connection may have no dialect; the engine's own functions are
    // there in any case.
    for (const SQLDialect *dialect : dialects) {
        if (dialect)
            dialect->GetFunctionSet().ForEachRow([&functions](const Expression::FunctionSet::Row &row) {
                functions.AddFunction(row.function, row.flag);
            });
    }
    return functions;
}

} // namespace

Expression::FunctionSet FederationEngine::GetEvaluableFunctions()
{
    // Narrower than GetQueryFunctions: just the engine's own functions, without the rows of the
    // leaves' dialects.
    return EngineFunctions::All();
}

Expression::FunctionSet FederationEngine::GetQueryFunctions(const SQLConnection &connection)
{
    // The dialects are those of the connections that read each relation; without a relation only
    // the engine's functions are left.
    std::vector<const SQLDialect *> dialects;
    if (connection.GetRelation())
        ForEachReadRelation(*connection.GetRelation(), [&](const SQLRelation &relation) {
            dialects.push_back(connection.GetReadingConnection(relation).GetDialect());
        });
    return CallableFunctions(dialects);
}

FederationEngine::FederationEngine(std::vector<FederatedTable> tables) : m_tables(std::move(tables))
{
    for (const FederatedTable &table : m_tables) {
        // The table space repeats the tables' names and columns in the checker's form, so Run can
        // check a query against exactly what the engine was given.
        QueryTable queryTable(table.name);
        for (const MetadataRecord &column : table.columns)
            queryTable.AddColumn(QueryColumn(FieldName(column.GetLocalName()),
                ExpressionEnumResolver::DataTypeToExprType(column.GetLocalType()), 2, column.GetCollation(), false,
                false));
        m_tableSpace.AddTable(queryTable);
    }
}

RefCntPtr<TupleSource> FederationEngine::Eval(const ::LogicalQuery::LogicalOp &query) const
{
    return Run(query, {});
}

RefCntPtr<TupleSource> FederationEngine::Run(
    const ::LogicalQuery::LogicalOp &query, const RawQuery::NameBindings &bindings) const
{
    std::vector<const SQLDialect *> dialects;
    for (const FederatedTable &table : m_tables)
        dialects.push_back(table.dialect);
    // The check comes before compiling, so a query with names outside the tables, or functions
    // neither the engine nor a dialect has, goes no further.
    QueryChecker(m_tableSpace, CallableFunctions(dialects)).Check(query);
    // Changes only the columns' remote alias, where a binding exists for the local name; both ways
    // out of this method apply it before they return.
    const auto bind = [&bindings](std::vector<MetadataRecord> &columns) {
        for (MetadataRecord &column : columns) {
            const auto bound = bindings.find(FieldName(column.GetLocalName()));
            if (bound != bindings.end())
                column.SetRemoteAlias(bound->second);
        }
    };
    // A query one leaf answers whole streams from it.
    TString reason;
    if (std::optional<PushedQuery> pushed = QueryCompiler(m_tables).Compile(query, &reason)) {
        bind(pushed->columns);
        return QueryCompiler::Run(*pushed);
    }
    // What memory cannot finish is refused before any row is read, naming the leaves' classes.
    try {
        // The plan's result is dropped; it is run for what it refuses. The message is then
        // extended with the classes of the tables' connections, each once and sorted: tables of
        // classes a, b and a give "a, b".
        Evaluator(m_tables, true).Run(query);
    } catch (const DataSourceException &refused) {
        // Errors of other types are not about pushing and keep their own message and type; so does
        // a refusal when no table names a class.
        if (refused.GetType() != kQueryCompile)
            throw;
        std::set<TString> classes;
        for (const FederatedTable &table : m_tables) {
            if (!table.connectionClass.isEmpty())
                classes.insert(table.connectionClass);
        }
        TString names;
        for (const TString &name : classes)
            names += (names.isEmpty() ? u"" : u", ") + name;
        if (names.isEmpty())
            throw;
        Refuse(refused.GetMessage() + u" The connection class " + names + u" does not push it.");
    }
    Relation result = Evaluator(m_tables, false).Run(query);
    bind(result.columns);
    return new MemoryTupleSource(std::move(result.columns), std::move(result.rows));
}

RunQueryState::RunQueryState(const SQLConnection &connection, RefCntPtr<ProtocolState> state,
    const QueryTableSpace *tableSpace, uint32_t queryCaching)
    : m_connection(connection), m_state(std::move(state)), m_tableSpace(tableSpace), m_queryCaching(queryCaching)
{
    COR_CHECK(m_state);
}

QueryTableSpace MakeQueryTableSpace(const SQLConnection &connection, const RefCntPtr<ProtocolState> &state)
{
    COR_CHECK(state);
    if (!connection.GetRelation())
        throw DataSourceException(TString(u"The connection ") + connection.GetName() + u" reads no relation.",
            DataSourceExceptionTypes::kGeneral);
    // The state keeps the columns per relation, so the metadata is read only when the state does
    // not have them yet.
    const std::vector<MetadataRecord> *read = state->GetRelationColumns(connection.GetRelation().get());
    if (!read) {
        std::vector<MetadataRecord> columns;
        connection.ReadMetadata(columns);
        state->SetRelationColumns(connection.GetRelation(), std::move(columns));
        read = state->GetRelationColumns(connection.GetRelation().get());
    }
    QueryTableSpace space;
    ForEachReadRelation(*connection.GetRelation(), [&](const SQLRelation &relation) {
        const QualifiedName name({relation.GetName()});
        // Columns are assigned to relations by this one-part name, so an empty or repeated name
        // could not tell them apart; FindTable sees the tables added so far.
        if (relation.GetName().isEmpty() || space.FindTable(name))
            throw DataSourceException(
                TString(u"The relations of the connection ") + connection.GetName() + u" need distinct names.",
                DataSourceExceptionTypes::kGeneral);
        QueryTable table(name);
        for (const MetadataRecord &column : *read) {
            if (column.GetParentName() == name)
                table.AddColumn(QueryColumn(FieldName(column.GetLocalName()),
                    ExpressionEnumResolver::DataTypeToExprType(column.GetLocalType()), 2, column.GetCollation(), false,
                    false));
        }
        space.AddTable(table);
    });
    return space;
}

FederationPlan FederationEngine::Federate(const ::LogicalQuery::LogicalQuery &query, const RunQueryState &state)
{
    COR_CHECK(query.GetQuery());
    const SQLConnection &connection = state.GetConnection();
    // Made in any case: it reads the relation's columns into the state.
    const QueryTableSpace ownSpace = MakeQueryTableSpace(connection, state.GetProtocolState());
    // A space held by the state takes precedence; ownSpace is then only a by-product of reading
    // the columns.
    const QueryTableSpace &space = state.GetTableSpace() ? *state.GetTableSpace() : ownSpace;
    // Names of the document reach nothing before they are found in the space.
    QueryChecker(space, GetQueryFunctions(connection)).Check(*query.GetQuery());

    // The relations the query names, as Relation leaves.
    class NamedRelations : public LogicalOpClonerImpl
    {
    public:
        // The cloner is used as a walker: the override notes the name and lets the base go on, and
        // the clone is not used. The names are a set, so a relation named twice is counted once.
        void VisitRelation(const RelationLogicalOp &op) override
        {
            names.insert(op.GetName());
            LogicalOpClonerImpl::VisitRelation(op);
        }
        std::set<QualifiedName> names;
    } named;
    named.Visit(*query.GetQuery());

    FederationPlan plan{query.GetQuery(), {}};
    const std::vector<MetadataRecord> &read =
        *state.GetProtocolState()->GetRelationColumns(connection.GetRelation().get());
    ForEachReadRelation(*connection.GetRelation(), [&](const SQLRelation &relation) {
        const QualifiedName name({relation.GetName()});
        // Relations the query does not name get no table, so ResolveInternalConnections does not
        // look up their connections.
        if (!named.names.count(name))
            return;
        FederatedTable table;
        table.name = name;
        // The counted pointer takes a non-const object; holding it keeps the relation alive for as
        // long as the plan has the table.
        table.relation = RefCntPtr<SQLRelation>(const_cast<SQLRelation *>(&relation));
        if (const auto *stored = dynamic_cast<const SQLTableRelation *>(&relation))
            table.remoteName = stored->GetTableName();
        for (const MetadataRecord &column : read) {
            if (column.GetParentName() == name)
                table.columns.push_back(column);
        }
        plan.tables.push_back(std::move(table));
    });
    return plan;
}

FederationPlan FederationEngine::ResolveInternalConnections(FederationPlan plan, const SQLConnection &connection)
{
    for (FederatedTable &table : plan.tables) {
        COR_CHECK(table.relation);
        const SQLConnection &reading = connection.GetReadingConnection(*table.relation);
        // The table takes a reference to the protocol, so the plan holds it independently of the
        // connection.
        table.protocol = RefCntPtr<IProtocol>(&reading.GetOpenProtocol());
        table.dialect = reading.GetDialect();
        table.connectionClass = reading.GetClass();
        if (!table.dialect) {
            // dialect is a bare pointer; in this case quotingDialect owns the object it points to,
            // and being shared it stays valid when the table is copied into an engine.
            table.quotingDialect = std::make_shared<const SQLDialect>(reading.QuotingDialect());
            table.dialect = table.quotingDialect.get();
        }
    }
    return plan;
}

RefCntPtr<TupleSource> FederationEngine::Eval(const FederationPlan &plan, const RawQuery::NameBindings &bindings)
{
    COR_CHECK(plan.query);
    // The engine gets a copy of the plan's tables and the plan is not changed, so the bindings of
    // one run leave no trace in it.
    return FederationEngine(plan.tables).Run(*plan.query, bindings);
}
