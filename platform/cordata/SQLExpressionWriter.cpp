/*
 * Turns a query expression tree into SQL text for one dialect, and throws NotPushable when the
 * dialect cannot express a part of it faithfully. Each step returns the text together with facts
 * about its value: type, collation, nullability, and whether it is a condition or an aggregate.
 * Columns come from the scope and literals from the dialect's formatter, while calls have their
 * arguments written first and are then matched to a function row by argument types. WriteRowCall
 * is the common path for ordinary calls, aggregations and folded logic; null tests, raw SQL and
 * date parts take routes of their own. The methods are const and share just the dialect and the
 * scope, so one refusal abandons the whole expression without leaving partial state.
 */
#include "platform/cordata/SQLExpressionWriter.h"

#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/EngineFunctions.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using Expression::Type;

// Being noreturn lets callers such as Find end on a refusal without a return statement, and lets
// code after a check rely on the checked condition.
[[noreturn]] void RefuseWriting(const TString &reason)
{
    throw NotPushable(reason);
}

Type ExprTypeOf(const SQLValueInfo &info)
{
    return ExpressionEnumResolver::DataTypeToExprType(info.type);
}

const FunctionCallQueryExpression *AsCallOf(const QueryExpression &expression, const char16_t *name)
{
    // The kind has to be tested before the static_cast, which checks nothing at run time. The
    // returned pointer refers into the given expression and must not outlive it.
    if (expression.GetKind() != QueryExpression::Kind::FunctionCall)
        return nullptr;
    const auto &call = static_cast<const FunctionCallQueryExpression &>(expression);
    return call.GetName().EqualsNoCase(name) ? &call : nullptr;
}

bool IsCount(const TString &name)
{
    // These two names get special treatment in WriteRowCall: they accept a decimal kept as text,
    // their result is an integer, and it is not null.
    return name.EqualsNoCase(u"COUNT") || name.EqualsNoCase(u"COUNTD");
}

// A text of the call: two texts under collations that are not the same stay in memory, where
// neither is the answer's.
void RequireOneCollation(const TString &name, const std::vector<SQLExpression> &arguments)
{
    const Collation *first = nullptr;
    for (const SQLExpression &argument : arguments) {
        // Arguments without a known collation place no demand on the others. With collations
        // unknown, A and B, the first is skipped, A becomes the reference and B is refused unless
        // it is equivalent to A.
        if (argument.info.type != DT_STRING || argument.info.collation.IsUnknown())
            continue;
        if (!first) {
            first = &argument.info.collation;
            continue;
        }
        if (!first->Equivalent(argument.info.collation))
            RefuseWriting(TString(u"The call of ") + name + u" compares texts under two collations.");
    }
}

} // namespace

bool IsExactTextDecimal(const MetadataRecord &column)
{
    // Both halves matter: the remote type alone would also match decimals that are held locally as
    // numbers, and those can be compared like other numbers.
    return column.GetLocalType() == DT_STRING &&
        (column.GetRemoteType() == OLEDBType::DBTYPE_NUMERIC || column.GetRemoteType() == OLEDBType::DBTYPE_DECIMAL ||
            column.GetRemoteType() == OLEDBType::DBTYPE_VARNUMERIC);
}

SQLValueInfo ColumnValueInfo(const MetadataRecord &column)
{
    SQLValueInfo info;
    info.type = column.GetLocalType();
    // A column without a collation gets the unknown one, which RequireOneCollation skips and which
    // lets another argument supply the collation of a call's result.
    info.collation = column.HasCollation() ? column.GetCollation() : GetUnknownCollation();
    info.mayBeNull = column.GetContainsNull();
    info.exactDecimal = IsExactTextDecimal(column);
    return info;
}

// Searches in scope order, so the first of two columns with equal names wins. The reference points
// into the scope.
const SQLScopeColumn &SQLExpressionWriter::Find(const FieldName &name) const
{
    for (const SQLScopeColumn &column : m_scope) {
        if (column.name == name)
            return column;
    }
    RefuseWriting(TString(u"The column ") + name.GetFullValue() + u" is not in the pushed input.");
}

SQLExpression SQLExpressionWriter::Write(const QueryExpression &expression) const
{
    switch (expression.GetKind()) {
    case QueryExpression::Kind::Identifier:
        // The column's prepared text and info are copied as they stand, including flags such as
        // isAggregate and boolAsNumber that later decide how the text may be used.
        return Find(static_cast<const IdentifierQueryExpression &>(expression).GetName()).value;
    case QueryExpression::Kind::Literal:
        return WriteLiteral(static_cast<const LiteralQueryExpression &>(expression).GetValue());
    case QueryExpression::Kind::FunctionCall:
        break;
    }
    // The cast is unchecked, so a new expression kind needs its own case above; without one it
    // would arrive here and be read as a function call.
    return WriteCall(static_cast<const FunctionCallQueryExpression &>(expression));
}

SQLExpression SQLExpressionWriter::WriteAggregation(const QueryExpression &expression) const
{
    if (expression.GetKind() != QueryExpression::Kind::FunctionCall)
        RefuseWriting(TString(u"A measure that is no aggregation is not pushed."));
    const auto &call = static_cast<const FunctionCallQueryExpression &>(expression);
    // Calls WriteRowCall directly with aggregation set, while the arguments go through Write,
    // which leaves it unset. In SUM(SUM(x)) the inner SUM is therefore refused as an aggregation
    // outside a measure before the outer one is resolved.
    return WriteRowCall(call.GetName(), WriteArguments(call), true);
}

SQLExpression SQLExpressionWriter::WriteLiteral(const DataValue &value) const
{
    // IsSpecial is asked first so that GetReal is read just for an ordinary real value.
    if (!value.IsSpecial() && value.GetDataType() == DT_REAL && !std::isfinite(value.GetReal()))
        RefuseWriting(TString(u"NaN and the infinities have no literal."));
    const std::unique_ptr<BaseDialect::DataValueFormatter> formatter(m_dialect.MakeDataValueFormatter());
    if (!formatter)
        RefuseWriting(TString(u"The dialect writes no literals."));
    try {
        value.Accept(*formatter);
    } catch (const DataSourceException &refused) {
        // A formatter's refusal becomes NotPushable like the refusals around it, so the caller can
        // treat an unwritable literal as one more expression that stays in memory.
        RefuseWriting(TString(u"The dialect refuses the literal: ") + refused.GetMessage());
    }
    // The value travels beside its text because RowArguments hands it on to the row's formatting,
    // which may need the constant itself.
    SQLExpression literal{formatter->GetResult(), {}, value};
    if (literal.text.empty())
        RefuseWriting(TString(u"The dialect writes the literal as nothing."));
    literal.info.type = value.GetDataType();
    literal.info.collation = value.GetCollation();
    literal.info.mayBeNull = value.IsSpecial();
    literal.info.isLiteral = true;
    // A boolean literal is FormatTrueFalse's condition.
    literal.info.isCondition = value.GetDataType() == DT_BOOLEAN && !value.IsSpecial();
    return literal;
}

std::vector<SQLExpression> SQLExpressionWriter::WriteArguments(const FunctionCallQueryExpression &call) const
{
    std::vector<SQLExpression> arguments;
    arguments.reserve(call.GetArguments().size());
    // Keeps the order of the call, which the later matching of arguments to row types by index
    // depends on.
    for (const QueryExpressionRef &argument : call.GetArguments())
        arguments.push_back(Write(*argument));
    return arguments;
}

SQLExpression SQLExpressionWriter::WriteCall(const FunctionCallQueryExpression &call) const
{
    const TString &name = call.GetName();
    // The special forms must be tried before the general path. Logic calls may have more operands
    // than a row takes, and in a date-part call the first argument is a part name, which must not
    // be written as a string literal.
    if (EngineFunctions::IsLogic(name))
        return WriteLogic(call);
    if (name.EqualsNoCase(kRawSQLString))
        return WriteRawSQL(call);
    if (const std::optional<Expression::DateFunction> function = Expression::DateFunctionOf(name))
        return WriteDatePartCall(call, *function);
    return WriteRowCall(name, WriteArguments(call), false);
}

SQLExpression SQLExpressionWriter::WriteRawSQL(const FunctionCallQueryExpression &call) const
{
    const std::vector<QueryExpressionRef> &arguments = call.GetArguments();
    // Ten arguments are the template plus nine values. The emptiness test comes first because
    // arguments[0] is read in the same condition.
    if (arguments.empty() || arguments.size() > 10 || arguments[0]->GetKind() != QueryExpression::Kind::Literal)
        RefuseWriting(TString(u"The call of ") + call.GetName() + u" takes a text template and at most nine values.");
    const DataValue &pattern = static_cast<const LiteralQueryExpression &>(*arguments[0]).GetValue();
    if (pattern.GetDataType() != DT_STRING || pattern.IsSpecial())
        RefuseWriting(TString(u"The template of ") + call.GetName() + u" is no text.");
    TFormatString text(pattern.GetString());
    SQLExpression written;
    // Starts at 1 because index 0 is the template. With a template and two values the loop runs
    // for 1 and 2, filling the placeholders in argument order; a condition is turned into a value
    // first.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const SQLExpression value = Write(*arguments[index]);
        text.arg(AsValue(value));
        written.info.isAggregate = written.info.isAggregate || value.info.isAggregate;
    }
    written.text = text.str();
    // The template's text is not analysed, so the result counts as text whatever the SQL inside
    // yields. Just the aggregate flag is carried over from the values.
    written.info.type = DT_STRING;
    return written;
}

SQLExpression SQLExpressionWriter::WriteLogic(const FunctionCallQueryExpression &call) const
{
    const TString &name = call.GetName();
    const std::vector<QueryExpressionRef> &arguments = call.GetArguments();
    const bool isNull = name.EqualsNoCase(u"ISNULL");
    if ((isNull || name.EqualsNoCase(u"NOT")) && arguments.size() != 1)
        RefuseWriting(TString(u"The call of ") + name + u" takes one argument.");
    if (arguments.empty())
        RefuseWriting(TString(u"The call of ") + name + u" has no arguments.");
    // NULL tests through the dialect's own writers, of every type.
    const FunctionCallQueryExpression *tested = isNull ? &call : AsCallOf(*arguments[0], u"ISNULL");
    // ISNULL(x) gives FormatIsNull and NOT(ISNULL(x)) gives FormatIsNotNull. For AND(ISNULL(a), b)
    // the pointer is set as well, so the name test is what keeps that call out of this branch. An
    // inner ISNULL with a wrong argument count falls through and is refused when WriteArguments
    // reaches it.
    if (tested && (isNull || name.EqualsNoCase(u"NOT")) && tested->GetArguments().size() == 1) {
        // This route bypasses WriteRowCall, so an exact-text decimal can be tested for null here:
        // the answer does not depend on whether it is read as text or as a number.
        const SQLExpression value = Write(*tested->GetArguments()[0]);
        SQLExpression test;
        test.text = isNull ? m_dialect.FormatIsNull(AsValue(value)) : m_dialect.FormatIsNotNull(AsValue(value));
        test.info.type = DT_BOOLEAN;
        test.info.isCondition = true;
        test.info.mayBeNull = false;
        test.info.isAggregate = value.info.isAggregate;
        return test;
    }
    std::vector<SQLExpression> written = WriteArguments(call);
    if (name.EqualsNoCase(u"NOT"))
        return WriteRowCall(name, written, false);
    // AND and OR of any number of operands: folded through the two-operand row, left to right.
    SQLExpression folded = written.front();
    // With a single operand the loop below does not run and the operand is returned unchanged, so
    // no row would check its type. This test does it instead.
    if (folded.info.type != DT_BOOLEAN)
        RefuseWriting(TString(u"An operand of ") + name + u" is not a condition.");
    // For AND(a, b, c) the first pass writes a with b and the second writes that result with c, so
    // a dialect needs just the two-operand row.
    for (size_t index = 1; index < written.size(); ++index)
        folded = WriteRowCall(name, {folded, written[index]}, false);
    return folded;
}

SQLExpression SQLExpressionWriter::WriteDatePartCall(
    const FunctionCallQueryExpression &call, Expression::DateFunction function) const
{
    const TString &name = call.GetName();
    const std::vector<QueryExpressionRef> &given = call.GetArguments();
    const TString *partName = nullptr;
    // The part must be a literal because it selects the SQL to write and is not sent as a value. A
    // literal that is not text leaves partName null and is refused below, like an absent argument.
    if (!given.empty() && given[0]->GetKind() == QueryExpression::Kind::Literal)
        partName = static_cast<const LiteralQueryExpression &>(*given[0]).GetValue().GetStringIfText();
    if (!partName)
        RefuseWriting(TString(u"The date part of ") + name + u" is not a constant text.");
    const std::optional<Expression::DatePart> part = Expression::DatePartOf(*partName);
    if (!part)
        RefuseWriting(TString(u"The date part of ") + name + u" is not one the dialect knows.");
    std::vector<SQLExpression> arguments;
    std::vector<Type> types;
    // The part is left out of both lists, so the row is resolved on the real operands. A call of a
    // part, an integer and a date gives the types Int and Date.
    for (size_t index = 1; index < given.size(); ++index) {
        arguments.push_back(Write(*given[index]));
        // Such a value has a string as its local type, so it would otherwise be matched to a row
        // as text.
        if (arguments.back().info.exactDecimal)
            RefuseWriting(TString(u"A decimal kept as exact text is not a date part's argument."));
        types.push_back(ExprTypeOf(arguments.back().info));
    }
    const Expression::FunctionRef row = ResolveRow(name, types);
    // A null row passes through the dynamic_cast as null, so one test covers both no row at all
    // and a row of another kind.
    const auto *datePartRow = dynamic_cast<const Expression::TemplateFunction *>(row.get());
    if (!datePartRow || datePartRow->GetKind() != Expression::TemplateFunction::Kind::DatePart)
        RefuseWriting(TString(u"The dialect has no date-part row for ") + name + u" of these types.");
    RequireOneCollation(name, arguments);

    Expression::FormatArguments texts = RowArguments(name, *row, arguments, types);
    // The part goes in after RowArguments has run, since that method pairs arguments with row
    // types by index and an extra first entry would shift each pair. Formatting then sees the part
    // first, followed by the operands.
    texts.insert(texts.begin(), Expression::FormatArgument(m_dialect.FormatDatepart(function, *part)));
    SQLExpression result;
    const TString formula = m_dialect.GetDatepartFormula(function, *part, false);
    // A formula from the dialect takes precedence over the row's template, but both receive the
    // same texts, so date and real conversions already applied are kept.
    if (formula.empty()) {
        result.text = row->Format(texts, false);
    } else {
        // Checked before translating: with a part and two operands there are three texts, so a
        // formula whose highest placeholder is 4 is refused.
        if (Expression::HighestPlaceholder(formula) > static_cast<int>(texts.size()))
            RefuseWriting(TString(u"The date-part formula of ") + name + u" names more arguments than the call has.");
        result.text = Expression::TranslateFormula(formula, Expression::ArgumentTexts(texts));
    }
    result.info.type = ExpressionEnumResolver::ExprTypeToDataType(row->resultType);
    if (result.info.type == DT_UNKNOWN)
        RefuseWriting(TString(u"The row of ") + name + u" has no known result type.");
    result.info.isCondition = result.info.type == DT_BOOLEAN;
    for (const SQLExpression &argument : arguments)
        result.info.isAggregate = result.info.isAggregate || argument.info.isAggregate;
    return result;
}

TString SQLExpressionWriter::ConvertToReal(const TString &text) const
{
    const Expression::FunctionRef conversion = m_dialect.ResolveDependentFunction({u"FLOAT", {Type::Int}}, true);
    // A row found by name is not enough. It must also return a real and be flagged as a
    // conversion, or an unrelated function called FLOAT could change the value.
    if (!conversion || conversion->resultType != Type::Real || !(conversion->flags & Expression::FC_TYPE_CONVERSION))
        RefuseWriting(TString(u"The dialect cannot convert an integer to a real for a row of reals."));
    return conversion->Format({Expression::FormatArgument(text)}, false);
}

TString SQLExpressionWriter::ConvertToDatetime(const TString &text) const
{
    // Used for a date whose row wants a datetime. As in ConvertToReal, the result type and the
    // conversion flag are both verified before the row's format is trusted with the text.
    const Expression::FunctionRef conversion = m_dialect.ResolveDependentFunction({u"DATETIME", {Type::Date}}, false);
    if (!conversion || conversion->resultType != Type::DateTime ||
        !(conversion->flags & Expression::FC_TYPE_CONVERSION))
        RefuseWriting(TString(u"The dialect cannot convert a date to a datetime for a row of datetimes."));
    return conversion->Format({Expression::FormatArgument(text)}, false);
}

Expression::FunctionRef SQLExpressionWriter::ResolveRow(const TString &name, const std::vector<Type> &types) const
{
    const bool hasDate = std::find(types.begin(), types.end(), Type::Date) != types.end();
    // The engine compares a date with a datetime as its midnight; a row of the two types may
    // compare otherwise (as the datetime's date), so the datetimes' row answers for it.
    const bool mixed = hasDate && std::find(types.begin(), types.end(), Type::DateTime) != types.end();
    // Exact types are tried first, except when a comparison mixes Date and DateTime. Two dates
    // thus use a date row if the dialect has one, while a date against a datetime goes straight to
    // the widened lookup.
    if (!(mixed && EngineFunctions::IsComparison(name))) {
        if (Expression::FunctionRef row = m_dialect.ResolveDependentFunction({name, types}, true))
            return row;
    }
    // Without a date there is nothing to widen, and the empty reference tells the caller that no
    // row fits.
    if (!hasDate)
        return {};
    std::vector<Type> widened = types;
    // Replaces each Date, so (Date, Int) becomes (DateTime, Int). The row found then asks for
    // DateTime, which is how RowArguments knows to convert the date's text.
    std::replace(widened.begin(), widened.end(), Type::Date, Type::DateTime);
    return m_dialect.ResolveDependentFunction({name, widened}, true);
}

Expression::FormatArguments SQLExpressionWriter::RowArguments(const TString &name, const Expression::Function &row,
    const std::vector<SQLExpression> &arguments, const std::vector<Type> &types) const
{
    Expression::FormatArguments texts;
    texts.reserve(arguments.size());
    // For comparisons and aggregations the server's own handling of integers is kept: an integer
    // compared with a real is passed as it is, while an integer given to another function's real
    // parameter is wrapped in a conversion.
    const bool enginesOwn = EngineFunctions::IsComparison(name) || EngineFunctions::IsAggregation(name);
    // The server compares and aggregates its dates as dates; only a date beside a datetime is widened.
    const bool onlyDates =
        !types.empty() && std::all_of(types.begin(), types.end(), [](Type type) { return type == Type::Date; });
    for (size_t index = 0; index < arguments.size(); ++index) {
        // The types list must be as long as the arguments. Arguments beyond the row's declared
        // types, as in a call of variable length, keep their own type and so are not converted.
        const Type wanted = index < row.argumentTypes.size() ? row.argumentTypes[index] : types[index];
        // Filled in place: g++ 12 takes a temporary text moved in here for one left uninitialized.
        Expression::FormatArgument &argument = texts.emplace_back(u"");
        argument.text = wanted == Type::Bool ? AsCondition(arguments[index]) : AsValue(arguments[index]);
        if (types[index] == Type::Int && wanted == Type::Real && !enginesOwn)
            argument.text = ConvertToReal(argument.text);
        // The maximum of a date column resolved to a datetime row stays unconverted, because its
        // arguments are all dates. In a comparison of a date with a datetime the date is
        // converted, so both sides are datetimes.
        if (types[index] == Type::Date && wanted == Type::DateTime && !(enginesOwn && onlyDates))
            argument.text = ConvertToDatetime(argument.text);
        argument.literal = arguments[index].literal;
    }
    return texts;
}

SQLExpression SQLExpressionWriter::WriteRowCall(
    const TString &name, const std::vector<SQLExpression> &arguments, bool aggregation) const
{
    std::vector<Type> types;
    for (const SQLExpression &argument : arguments) {
        // Catches arguments that are already aggregates, such as a scope column whose flag is set;
        // a nested aggregation call has been refused earlier, while its arguments were written.
        if (aggregation && argument.info.isAggregate)
            RefuseWriting(TString(u"An aggregation of an aggregation is not pushed."));
        // The engine reads such a decimal as its text; the server as a number. Only what memory
        // does not run on the text goes to the server: its sum and average, and its count.
        if (argument.info.exactDecimal) {
            const bool sumOrAverage = name.EqualsNoCase(u"SUM") || name.EqualsNoCase(u"AVG");
            if (!aggregation || !(sumOrAverage || IsCount(name)))
                RefuseWriting(TString(u"A decimal kept as exact text is compared as its text in memory: ") + name +
                    u" of it stays there.");
            // The lookup type follows what the server holds: SUM and AVG look for a row of reals.
            // A count does not use the number, so the value keeps its local type, text.
            types.push_back(sumOrAverage ? Type::Real : Type::Str);
            continue;
        }
        types.push_back(ExprTypeOf(argument.info));
        if (types.back() == Type::Unknown)
            RefuseWriting(TString(u"An argument of ") + name + u" has no known type.");
    }
    Expression::FunctionRef row = ResolveRow(name, types);
    if (!row)
        RefuseWriting(TString(u"The dialect has no row for ") + name + u" of these types.");
    // Such a row gives no result type, so neither the type of this call nor the row of an
    // enclosing one could be determined.
    if (row->resultType == Type::Unknown)
        RefuseWriting(TString(u"The dialect knows ") + name + u" by its name only.");
    // The flag must agree in both directions: an ordinary function is no measure, and SUM inside a
    // row-level expression is refused.
    if (((row->flags & Expression::FC_AGGREGATE) != 0) != aggregation)
        RefuseWriting(aggregation ? TString(u"The row of ") + name + u" is no aggregation."
                                  : TString(u"The aggregation ") + name + u" is not pushed outside a measure.");
    if (aggregation) {
        const std::optional<int> aggType = Expression::AggTypeOf(name);
        // Just names that map to an aggregation type are checked against the declared set; for
        // others the resolved row is enough.
        if (aggType && m_dialect.GetSupportedAggTypes().count(*aggType) == 0)
            RefuseWriting(TString(u"The dialect does not declare the aggregation ") + name + u".");
    }
    if (!row->CheckArgs(arguments.size()))
        RefuseWriting(TString(u"The row of ") + name + u" takes another number of arguments.");
    RequireOneCollation(name, arguments);

    SQLExpression result;
    try {
        result.text = row->Format(RowArguments(name, *row, arguments, types), false);
    } catch (const DataSourceException &refused) {
        RefuseWriting(TString(u"The dialect refuses the call of ") + name + u": " + refused.GetMessage());
    }
    if (result.text.empty())
        RefuseWriting(TString(u"The dialect writes the call of ") + name + u" as nothing.");

    // The engine's own functions keep the engine's types; any other has its row's.
    if (EngineFunctions::IsComparison(name))
        result.info.type = DT_BOOLEAN;
    else if (aggregation && IsCount(name))
        result.info.type = DT_INTEGER;
    else if (aggregation && name.EqualsNoCase(u"AVG"))
        result.info.type = DT_REAL;
    else if (aggregation && EngineFunctions::IsAggregation(name) && !arguments.empty())
        result.info.type = arguments.front().info.type;
    else
        result.info.type = ExpressionEnumResolver::ExprTypeToDataType(row->resultType);
    if (result.info.type == DT_UNKNOWN)
        RefuseWriting(TString(u"The row of ") + name + u" has no known result type.");
    // The sum of an exact-text decimal is looked up as a real, but its result keeps the argument's
    // string type and this mark. Using that sum in a comparison is therefore refused, as it would
    // be for the column itself. AVG becomes a plain real and loses the mark.
    result.info.exactDecimal = aggregation && name.EqualsNoCase(u"SUM") && arguments.front().info.exactDecimal;
    // An aggregate of booleans comes back as a value, not a condition, so AsValue must leave its
    // text alone.
    result.info.isCondition = !aggregation && result.info.type == DT_BOOLEAN;
    result.info.mayBeNull = !(aggregation && IsCount(name));
    result.info.isAggregate = aggregation;
    for (const SQLExpression &argument : arguments) {
        // An ordinary call over an aggregate counts as an aggregate too, which keeps it from being
        // aggregated again further up.
        result.info.isAggregate = result.info.isAggregate || argument.info.isAggregate;
        // The first text argument with a known collation supplies the result's. Taking the first
        // is enough because RequireOneCollation has established that the known ones are
        // equivalent.
        if (result.info.type == DT_STRING && argument.info.type == DT_STRING && result.info.collation.IsUnknown())
            result.info.collation = argument.info.collation;
    }
    return result;
}

TString SQLExpressionWriter::AsValue(const SQLExpression &expression) const
{
    // Counterpart of AsCondition: a comparison such as a = b may be no legal select item or
    // argument in a dialect, so conditions go through the dialect's wrapper and everything else is
    // passed unchanged.
    return expression.info.isCondition ? m_dialect.FormatBoolAsValue(expression.text) : expression.text;
}

TString SQLExpressionWriter::AsCondition(const SQLExpression &expression) const
{
    if (expression.info.isCondition)
        return expression.text;
    if (expression.info.type != DT_BOOLEAN)
        RefuseWriting(TString(u"A value that is not a boolean is no condition."));
    // A boolean that is not stored as a number can stand as a condition by its text alone.
    if (!expression.info.boolAsNumber)
        return expression.text;
    SQLExpression number = expression;
    // Retyping the copy as an integer makes WriteRowCall look for an equality of two integers, so
    // a flag column b becomes the test that b equals 1. Left as a boolean, it would be matched
    // against an integer literal under the wrong type.
    number.info.type = DT_INTEGER;
    number.info.boolAsNumber = false;
    return WriteRowCall(TString(Expression::OPFN_EQUALS), {number, WriteLiteral(DataValue(int64_t(1)))}, false).text;
}

TString SQLExpressionWriter::Conjoin(const std::vector<TString> &conditions) const
{
    // No conditions give an empty text, which the caller has to treat as no filter, and a single
    // one is returned unchanged.
    if (conditions.empty())
        return TString();
    SQLExpression folded{conditions.front(), {}, std::nullopt};
    // The texts arrive without info, so it is set by hand: callers must pass finished conditions,
    // as nothing here can verify them. Marked this way, AsCondition uses them as they are.
    folded.info.type = DT_BOOLEAN;
    folded.info.isCondition = true;
    for (size_t index = 1; index < conditions.size(); ++index) {
        SQLExpression next{conditions[index], folded.info, std::nullopt};
        // Three conditions a, b and c are written as a with b, then that result with c, through
        // the dialect's own AND row, so its template decides on any parentheses.
        folded = WriteRowCall(TString(Expression::OPFN_LOGICAL_AND), {folded, next}, false);
    }
    return folded.text;
}
