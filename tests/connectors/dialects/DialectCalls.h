#pragma once

// Calls the dialect tests make of a dialect's rows and instance, as the query formatter would: a
// row applied to argument texts, an aggregate over one row, a date function on a part, the first
// use of a Singleton from many threads at once, and the integer a server gave back.
#include "platform/cordata/BaseDialect.h"

#include <gtest/gtest.h>

#include <charconv>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace DialectCalls {

// The statements of a list, each in brackets, so that a table row names them all in one text.
inline TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += u"[" + statement + u"]";
    return joined;
}

// The row of the name and argument types applied to the arguments; "no row" when the dialect has
// none.
inline TString Call(const BaseDialect &dialect, const char16_t *name, const std::vector<Expression::Type> &types,
    const Expression::FormatArguments &arguments)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(TString(name), types);
    return row ? row->Format(arguments, false) : TString(u"no row");
}

// An aggregate's single-row template applied to "x".
inline TString SingleRow(const BaseDialect &dialect, const char16_t *name, Expression::Type type)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(TString(name), {type});
    const auto *aggregate = dynamic_cast<const Expression::TemplateFunction *>(row.get());
    return aggregate ? aggregate->FormatSingleRow({TString(u"x")}) : TString(u"no row");
}

// A date function on a part: the dialect's formula for the part (its custom one for a start of the
// week, which takes the start as its last argument) when it has one, else the function's row; "%1"
// is the dialect's name of the part. The operands are date-times, DATEADD's first the count.
inline TString DateCall(const BaseDialect &dialect, Expression::DateFunction function, Expression::DatePart part,
    const std::vector<TString> &operands, Expression::DateStartOfWeek sow = Expression::DSW_INVALID)
{
    const char16_t *const names[] = {u"DATENAME", u"DATEPART", u"DATEADD", u"DATEDIFF", u"DATETRUNC"};
    std::vector<Expression::Type> types(operands.size(), Expression::Type::DateTime);
    if (function == Expression::DATEADD && !types.empty())
        types.front() = Expression::Type::Int;
    std::vector<TString> arguments{dialect.FormatDatepart(function, part)};
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    const bool custom = sow != Expression::DSW_INVALID;
    const TString formula = dialect.GetDatepartFormula(function, part, custom);
    if (!formula.empty()) {
        if (custom)
            arguments.push_back(dialect.FormatStartOfWeek(sow));
        return Expression::TranslateFormula(formula, arguments);
    }
    return Call(dialect, names[function], types, Expression::FormatArguments(arguments.begin(), arguments.end()));
}

// What count threads got of instance() when they all called it at once, as distinct pointers.
template<typename Dialect>
std::set<const Dialect *> InstancesFromThreads(size_t count, const std::function<const Dialect *()> &instance)
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::vector<const Dialect *> seen(count, nullptr);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < count; ++index) {
        threads.emplace_back([&, index] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                opened.wait(lock, [&] { return open; });
            }
            seen[index] = instance();
        });
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    opened.notify_all();
    for (std::thread &thread : threads)
        thread.join();
    return std::set<const Dialect *>(seen.begin(), seen.end());
}

// A server's integer: PostgreSQL's numeric results reach the driver as text.
inline int64_t IntegerOf(const DataValue &value)
{
    const TString *text = value.GetStringIfText();
    if (!text)
        return value.GetInt();
    const std::string digits = text->toUtf8();
    int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    EXPECT_TRUE(error == std::errc() && end == digits.data() + digits.size()) << digits;
    return number;
}

// A server's real, read the same way.
inline double RealOf(const DataValue &value)
{
    const TString *text = value.GetStringIfText();
    if (!text)
        return value.GetReal();
    const std::string digits = text->toUtf8();
    double number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    EXPECT_TRUE(error == std::errc() && end == digits.data() + digits.size()) << digits;
    return number;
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

} // namespace DialectCalls
