#pragma once

#include "platform/corquery/ExpressionFunction.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class BaseDialect;

// A dialect's function table as data: one Row per registration call of the dialect, in its
// order, read by BaseDialect::AddFunctionTable on the dialect being built. A row names its call
// (Form) and that call's arguments; a row listed by name only (no template) writes its name
// applied to its arguments. Its template is either the text given or the text of one of the
// dialect's own operations, asked of the dialect under construction, so that a derived class's
// override is used (Source).
namespace FunctionTable {

enum class Form : uint8_t {
    Function0,
    Function1,
    Function2,
    Function3,
    Function4,
    Real0,
    Real1,
    Real2,
    Int1,
    Int2,
    Agg,
    Agg2,
    DatepartFunction1,
    DatepartFunction2,
    DatepartFormula,
    DatepartFormulaForCustomSOW,
    Object,
};

enum class Source : uint8_t {
    Fixed,
    // FormatIsNull of "%1".
    IsNull,
    // AddCorvaneTypeConversion of "%1" from the first argument's type to the result's (ODBC family).
    TypeConversion,
    // FunctionFormatHelper2 of the helper reference and the two helper texts.
    Helper2,
    // What the row's operation writes for the dialect.
    Operation,
};

// The trailing bool of the call: the table's usual value, or the row's own.
enum class Flag : uint8_t { TableDefault, False, True };

using OperationFn = TString (*)(const BaseDialect &dialect);
using MakeFn = Expression::FunctionRef (*)(const BaseDialect &dialect);

struct Row
{
    using Type = Expression::Type;

    Form form = Form::Function0;
    const char16_t *name = nullptr;
    uint32_t category = 0;
    Type result = Type::Unknown;
    Type arguments[4] = {Type::Unknown, Type::Unknown, Type::Unknown, Type::Unknown};
    const char16_t *formula = nullptr;
    const char16_t *singleRow = nullptr;
    Flag flag = Flag::TableDefault;
    Expression::DateFunction dateFunction = Expression::DATENAME;
    Expression::DatePart datePart = Expression::DP_YEAR;
    Source source = Source::Fixed;
    const char16_t *helperName = nullptr;
    Type helperTypes[2] = {Type::Unknown, Type::Unknown};
    const char16_t *helperTexts[2] = {nullptr, nullptr};
    OperationFn operation = nullptr;
    MakeFn make = nullptr;

    constexpr Row WithFlag(bool value) const
    {
        Row row = *this;
        row.flag = value ? Flag::True : Flag::False;
        return row;
    }
    constexpr Row FromIsNull() const
    {
        Row row = *this;
        row.source = Source::IsNull;
        return row;
    }
    constexpr Row FromTypeConversion() const
    {
        Row row = *this;
        row.source = Source::TypeConversion;
        return row;
    }
    constexpr Row FromHelper2(
        const char16_t *reference, Type first, Type second, const char16_t *firstText, const char16_t *secondText) const
    {
        Row row = *this;
        row.source = Source::Helper2;
        row.helperName = reference;
        row.helperTypes[0] = first;
        row.helperTypes[1] = second;
        row.helperTexts[0] = firstText;
        row.helperTexts[1] = secondText;
        return row;
    }
    constexpr Row FromOperation(OperationFn fn) const
    {
        Row row = *this;
        row.source = Source::Operation;
        row.operation = fn;
        return row;
    }

    // The number of argument types the form takes.
    size_t ArgumentCount() const;
    // The placeholders a template of the row may use.
    size_t Arity() const;
    bool IsDatepartFormula() const
    {
        return form == Form::DatepartFormula || form == Form::DatepartFormulaForCustomSOW;
    }
};

// The placeholders of a date-part formula: "%1" the keyword; DATENAME, DATEPART and DATETRUNC
// take the date as "%2", DATEADD the number and the date, DATEDIFF the two dates. A formula for a
// custom start of week takes it as the next placeholder; DATEADD has none.
size_t FormulaArity(Expression::DateFunction function, bool customStartOfWeek);

// What is wrong with a row as data (its form, category, date function and part, and a given
// template's placeholders against its arity); none for a sound row. The loader refuses such a row
// with the logic exception, and the table audit reports it.
std::optional<TString> CheckRow(const Row &row);

// A dialect's rows as its data file holds them, with the name the table audit reports.
struct Table
{
    const char *name;
    const Row *rows;
    size_t count;
};

template<size_t count>
constexpr Table MakeTable(const char *name, const Row (&rows)[count])
{
    return Table{name, rows, count};
}

// The type letters the tables are written with, and the category bits; a data file takes them with
// "using namespace FunctionTable::Letters".
namespace Letters {
constexpr Expression::Type b = Expression::Type::Bool;
constexpr Expression::Type r = Expression::Type::Real;
constexpr Expression::Type i = Expression::Type::Int;
constexpr Expression::Type s = Expression::Type::Str;
constexpr Expression::Type t = Expression::Type::DateTime;
constexpr Expression::Type d = Expression::Type::Date;
constexpr Expression::Type g = Expression::Type::Spatial;
constexpr Expression::Type f = Expression::Type::ConstantReal;
constexpr Expression::Type o = Expression::Type::InSetOperand;
using Expression::FC_AGGREGATE;
using Expression::FC_DATE;
using Expression::FC_INTERNAL;
using Expression::FC_LOGICAL;
using Expression::FC_NUMBER;
using Expression::FC_OPERATOR;
using Expression::FC_STRING;
using Expression::FC_TYPE_CONVERSION;
} // namespace Letters

// The forms, by the registration call they make.
using T = Expression::Type;

constexpr Row Function0(const char16_t *name, uint32_t category, T result, const char16_t *formula = nullptr)
{
    Row row;
    row.form = Form::Function0;
    row.name = name;
    row.category = category;
    row.result = result;
    row.formula = formula;
    return row;
}
constexpr Row Function1(const char16_t *name, uint32_t category, T a, T result, const char16_t *formula = nullptr)
{
    Row row = Function0(name, category, result, formula);
    row.form = Form::Function1;
    row.arguments[0] = a;
    return row;
}
constexpr Row Function2(const char16_t *name, uint32_t category, T a, T b, T result, const char16_t *formula = nullptr)
{
    Row row = Function1(name, category, a, result, formula);
    row.form = Form::Function2;
    row.arguments[1] = b;
    return row;
}
constexpr Row Function3(
    const char16_t *name, uint32_t category, T a, T b, T c, T result, const char16_t *formula = nullptr)
{
    Row row = Function2(name, category, a, b, result, formula);
    row.form = Form::Function3;
    row.arguments[2] = c;
    return row;
}
constexpr Row Function4(
    const char16_t *name, uint32_t category, T a, T b, T c, T d, T result, const char16_t *formula = nullptr)
{
    Row row = Function3(name, category, a, b, c, result, formula);
    row.form = Form::Function4;
    row.arguments[3] = d;
    return row;
}
constexpr Row Real0(const char16_t *name, uint32_t category, const char16_t *formula = nullptr)
{
    Row row = Function0(name, category, T::Real, formula);
    row.form = Form::Real0;
    return row;
}
constexpr Row Real1(const char16_t *name, uint32_t category, const char16_t *formula = nullptr)
{
    Row row = Function1(name, category, T::Real, T::Real, formula);
    row.form = Form::Real1;
    return row;
}
constexpr Row Real2(const char16_t *name, uint32_t category, const char16_t *formula = nullptr)
{
    Row row = Function2(name, category, T::Real, T::Real, T::Real, formula);
    row.form = Form::Real2;
    return row;
}
constexpr Row Int1(const char16_t *name, uint32_t category, const char16_t *formula = nullptr)
{
    Row row = Function1(name, category, T::Int, T::Int, formula);
    row.form = Form::Int1;
    return row;
}
constexpr Row Int2(const char16_t *name, uint32_t category, const char16_t *formula = nullptr)
{
    Row row = Function2(name, category, T::Int, T::Int, T::Int, formula);
    row.form = Form::Int2;
    return row;
}
constexpr Row Agg(
    const char16_t *name, uint32_t category, T a, T result, const char16_t *formula, const char16_t *singleRow)
{
    Row row = Function1(name, category, a, result, formula);
    row.form = Form::Agg;
    row.singleRow = singleRow;
    return row;
}
constexpr Row Agg2(
    const char16_t *name, uint32_t category, T a, T b, T result, const char16_t *formula, const char16_t *singleRow)
{
    Row row = Function2(name, category, a, b, result, formula);
    row.form = Form::Agg2;
    row.singleRow = singleRow;
    return row;
}
// "%1" of a date-part function's template is the date-part keyword; its arguments follow.
constexpr Row DatepartFunction1(const char16_t *name, T a, T result, const char16_t *formula)
{
    Row row = Function1(name, Expression::FC_DATE, a, result, formula);
    row.form = Form::DatepartFunction1;
    return row;
}
constexpr Row DatepartFunction2(const char16_t *name, T a, T b, T result, const char16_t *formula)
{
    Row row = Function2(name, Expression::FC_DATE, a, b, result, formula);
    row.form = Form::DatepartFunction2;
    return row;
}
constexpr Row DatepartFormula(Expression::DateFunction function, Expression::DatePart part, const char16_t *formula)
{
    Row row;
    row.form = Form::DatepartFormula;
    row.dateFunction = function;
    row.datePart = part;
    row.formula = formula;
    return row;
}
constexpr Row DatepartFormulaForCustomSOW(
    Expression::DateFunction function, Expression::DatePart part, const char16_t *formula)
{
    Row row = DatepartFormula(function, part, formula);
    row.form = Form::DatepartFormulaForCustomSOW;
    return row;
}
// A function object the dialect makes of itself (AddFunction).
constexpr Row Object(MakeFn make)
{
    Row row;
    row.form = Form::Object;
    row.make = make;
    return row;
}

} // namespace FunctionTable
