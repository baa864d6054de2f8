#pragma once

// Calls of a dialect's function rows as the query formatter makes them, for the case tables and the
// real runs: a row by its name and argument types, and a date function by its part, the part's
// formula when the dialect has one (the custom start-of-week one when a start is given), else the
// function's row with "%1" the dialect's text of the part.
#include "platform/cordata/BaseDialect.h"

#include <memory>
#include <string>
#include <vector>

namespace DialectCalls {

inline TString Call(const BaseDialect &dialect, const TString &name, const std::vector<Expression::Type> &types,
    const Expression::FormatArguments &arguments)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(name, types);
    return row ? row->Format(arguments, false) : TString(u"no row");
}

// The row's text for one row of data (an aggregation over a single row).
inline TString SingleRowCall(const BaseDialect &dialect, const TString &name,
    const std::vector<Expression::Type> &types, const std::vector<TString> &arguments)
{
    const auto row =
        std::dynamic_pointer_cast<const Expression::TemplateFunction>(dialect.TryResolveFunction(name, types));
    return row ? row->FormatSingleRow(arguments) : TString(u"no row");
}

// A literal text argument and a literal token, as the functions that read their values get them.
inline Expression::FormatArgument Text(const BaseDialect &dialect, const char16_t *text)
{
    const DataValue value{Collation(), TString(text)};
    return Expression::FormatArgument(dialect.FormatDataValue(value), value);
}

inline Expression::FormatArgument Token(int64_t token)
{
    return Expression::FormatArgument(TString::number(static_cast<long long>(token)), DataValue(token));
}

inline std::vector<Expression::Type> DateTypes(Expression::DateFunction function)
{
    using Expression::Type;
    switch (function) {
    case Expression::DATEADD:
        return {Type::Int, Type::DateTime};
    case Expression::DATEDIFF:
        return {Type::DateTime, Type::DateTime};
    default:
        return {Type::DateTime};
    }
}

inline TString DateCall(const BaseDialect &dialect, Expression::DateFunction function, Expression::DatePart part,
    const std::vector<TString> &operands, Expression::DateStartOfWeek sow = Expression::DSW_INVALID)
{
    static const char16_t *const kNames[] = {u"DATENAME", u"DATEPART", u"DATEADD", u"DATEDIFF", u"DATETRUNC"};
    const bool custom = sow != Expression::DSW_INVALID;
    std::vector<TString> texts{dialect.FormatDatepart(function, part)};
    texts.insert(texts.end(), operands.begin(), operands.end());
    const TString formula = dialect.GetDatepartFormula(function, part, custom);
    if (!formula.empty()) {
        if (custom)
            texts.push_back(dialect.FormatStartOfWeek(sow));
        return Expression::TranslateFormula(formula, texts);
    }
    return Call(dialect, TString(kNames[function]), DateTypes(function),
        Expression::FormatArguments(texts.begin(), texts.end()));
}

} // namespace DialectCalls
