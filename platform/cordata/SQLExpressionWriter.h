#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataType.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryExpression.h"

#include <optional>
#include <vector>

class SQLDialect;

// Why a part of a query stays in memory: what the leaf's dialect cannot write. Thrown inside the
// query compiler only; the federation engine then runs that part itself.
class NotPushable
{
public:
    explicit NotPushable(TString reason) : m_reason(std::move(reason)) { }
    const TString &GetReason() const { return m_reason; }

private:
    TString m_reason;
};

// What the compiler knows of a value it has written.
struct SQLValueInfo
{
    // The type the federation engine gives the value; the rows read are converted to it.
    DataType type = DT_UNKNOWN;
    // Text: the collation it compares under; unknown stands for the leaf column's own.
    Collation collation;
    bool mayBeNull = true;
    // A decimal the engine keeps as its exact text (DT_STRING), which is a number on the server.
    bool exactDecimal = false;
    // The text is a condition, as WHERE takes one; a value of type DT_BOOLEAN is not.
    bool isCondition = false;
    // A boolean value the server holds as 1, 0 or NULL (FormatBoolAsValue's).
    bool boolAsNumber = false;
    // The text holds an aggregation: only a grouped query's select list, HAVING and ORDER BY read it.
    bool isAggregate = false;
    // A bare literal: a GROUP BY or ORDER BY would read an integer there as a column's position.
    bool isLiteral = false;
};

struct SQLExpression
{
    TString text;
    SQLValueInfo info;
    // A literal's value: function objects read it.
    std::optional<DataValue> literal;
};

// A column a written expression may read: the query's name for it and its text over the FROM of
// the query being written.
struct SQLScopeColumn
{
    FieldName name;
    SQLExpression value;
};
using SQLScope = std::vector<SQLScopeColumn>;

// A decimal of more digits than a double holds, which Connectivity reads as its exact text.
bool IsExactTextDecimal(const MetadataRecord &column);
// The value a column of the leaf holds, as the compiler reads it: its local type (DT_UNKNOWN
// when the record does not know it), collation and whether it may hold NULL.
SQLValueInfo ColumnValueInfo(const MetadataRecord &column);

// Writes the query model's expressions as one dialect's SQL, every part through the dialect's own
// writers: a call through the row its name and argument types find (the exact types, else integers
// taking a real row, else dates taking a datetime row, a date being its midnight) and that row's template or function
// object, date functions through GetDatepartFormula, literals through MakeDataValueFormatter, NULL tests through
// FormatIsNull and FormatIsNotNull, conditions as values through FormatBoolAsValue. Names of the query never reach the
// text: a field is the text its scope gives. What the dialect cannot write is NotPushable.
class SQLExpressionWriter
{
public:
    // A call of it is SQL of the query's own: its first argument a text literal, a template whose
    // "%1" to "%9" stand for the other arguments as written here; it gives a text.
    static constexpr const char16_t *kRawSQLString = u"RAWSQL_STR";

    SQLExpressionWriter(const SQLDialect &dialect, const SQLScope &scope) : m_dialect(dialect), m_scope(scope) { }

    // An expression without aggregations.
    SQLExpression Write(const QueryExpression &expression) const;
    // A measure: one aggregation call over expressions of the scope.
    SQLExpression WriteAggregation(const QueryExpression &expression) const;

    // The text as a value (a condition through FormatBoolAsValue) or as a condition (a boolean held
    // as a number compared with 1).
    TString AsValue(const SQLExpression &expression) const;
    TString AsCondition(const SQLExpression &expression) const;
    // The conditions joined through the dialect's AND row.
    TString Conjoin(const std::vector<TString> &conditions) const;

    // A literal as the dialect writes it; NaN, the infinities and what the formatter refuses or
    // leaves empty are NotPushable.
    SQLExpression WriteLiteral(const DataValue &value) const;

private:
    SQLExpression WriteCall(const FunctionCallQueryExpression &call) const;
    SQLExpression WriteLogic(const FunctionCallQueryExpression &call) const;
    SQLExpression WriteRawSQL(const FunctionCallQueryExpression &call) const;
    SQLExpression WriteDatePartCall(const FunctionCallQueryExpression &call, Expression::DateFunction function) const;
    // The call of the row found for the arguments, their texts in the forms its types take.
    SQLExpression WriteRowCall(
        const TString &name, const std::vector<SQLExpression> &arguments, bool aggregation) const;
    std::vector<SQLExpression> WriteArguments(const FunctionCallQueryExpression &call) const;
    // The row of a call: the dialect's for the types, else the one its datetime parameters give
    // where the dates are widened.
    Expression::FunctionRef ResolveRow(const TString &name, const std::vector<Expression::Type> &types) const;
    // The arguments in the forms the row's types take; an integer a real parameter takes is
    // converted through the dialect's FLOAT row, a date a datetime parameter takes through its
    // DATETIME row, except for the engine's own comparisons and aggregations, whose answer for
    // integers, or for dates alone, is their own.
    Expression::FormatArguments RowArguments(const TString &name, const Expression::Function &row,
        const std::vector<SQLExpression> &arguments, const std::vector<Expression::Type> &types) const;
    TString ConvertToReal(const TString &text) const;
    TString ConvertToDatetime(const TString &text) const;
    const SQLScopeColumn &Find(const FieldName &name) const;

    const SQLDialect &m_dialect;
    const SQLScope &m_scope;
};
