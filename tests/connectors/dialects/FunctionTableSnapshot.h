#pragma once

// A dialect's function table as text, to tell two classes' tables apart: every row by its name and
// argument types (its template, or the object's class), every date-part formula by its function,
// part and start of week.
#include "platform/cordata/BaseDialect.h"

#include <map>
#include <set>
#include <string>
#include <typeinfo>

namespace FunctionTableSnapshot {

inline char Letter(Expression::Type type)
{
    switch (type) {
    case Expression::Type::Bool:
        return 'b';
    case Expression::Type::Real:
        return 'r';
    case Expression::Type::Int:
        return 'i';
    case Expression::Type::Str:
        return 's';
    case Expression::Type::DateTime:
        return 't';
    case Expression::Type::Date:
        return 'd';
    default:
        return '?';
    }
}

inline std::string Signature(const TString &name, const std::vector<Expression::Type> &types)
{
    std::string key = name.toUtf8() + "(";
    for (const Expression::Type type : types)
        key += Letter(type);
    return key + ")";
}

inline std::map<std::string, std::string> Take(const BaseDialect &dialect)
{
    std::map<std::string, std::string> rows;
    dialect.GetFunctionSet().ForEachRow([&rows](const Expression::FunctionSet::Row &row) {
        const auto *templated = dynamic_cast<const Expression::TemplateFunction *>(row.function.get());
        std::string text = templated ? templated->GetTemplate().toUtf8() : typeid(*row.function).name();
        text += row.flag ? " [true]" : " [false]";
        rows[Signature(row.function->name, row.function->argumentTypes)] = text;
    });
    for (int function = 0; function < 5; ++function) {
        for (int part = 0; part < static_cast<int>(Expression::kDatePartCount); ++part) {
            for (const bool custom : {false, true}) {
                const TString formula = dialect.GetDatepartFormula(
                    static_cast<Expression::DateFunction>(function), static_cast<Expression::DatePart>(part), custom);
                if (!formula.empty())
                    rows["formula " + std::to_string(function) + " " + std::to_string(part) + (custom ? " sow" : "")] =
                        formula.toUtf8();
            }
        }
    }
    return rows;
}

// The entries in which the two tables differ: those one holds and the other lacks, and those with
// another text.
inline std::set<std::string> Differences(const BaseDialect &from, const BaseDialect &to)
{
    const std::map<std::string, std::string> before = Take(from);
    const std::map<std::string, std::string> after = Take(to);
    std::set<std::string> keys;
    for (const auto &[key, text] : before) {
        const auto found = after.find(key);
        if (found == after.end() || found->second != text)
            keys.insert(key);
    }
    for (const auto &entry : after) {
        if (!before.count(entry.first))
            keys.insert(entry.first);
    }
    return keys;
}

} // namespace FunctionTableSnapshot
