#pragma once

// Case tables of the dialects: one table per construct, one row per dialect and input, the text
// transcribed from the dialect's own description (never copied from what the code writes):
//
//     ExpectCases({
//         {"join, PostgreSQL", [] { return PostgreSQLDialect::Singleton()->FormatJoin(...); }, u"..."},
//     });
//
// Every construct that takes a name has rows with both hostile names, and every refusal a row in a
// table of refused calls naming the logic exception's expression or the DataSourceException's type.
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/ColumnDefinition.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TString.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DialectCases {

// Names from outside that try to end their quoting, in double quotes and in back quotes.
constexpr const char16_t *kHostileName = u"x\"]; DROP TABLE t; --";
constexpr const char16_t *kHostileBackQuoteName = u"x`]; DROP TABLE t; --";

// A column of a value type and an OLE DB storage type (ColumnDefinition.h), for the statements.
inline SQL::ColumnDefinition Column(const char16_t *name, DataType type, int32_t storage)
{
    SQL::ColumnDefinition column = SQL::ColumnDefinition().WithType(type, storage);
    column.name = TString(name);
    return column;
}

struct Case
{
    const char *name;
    std::function<TString()> write;
    const char16_t *expected;
};

inline void ExpectCases(const std::vector<Case> &cases)
{
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            EXPECT_EQ(testCase.write().toUtf8(), TString(testCase.expected).toUtf8());
        } catch (const CorvaneException &error) {
            ADD_FAILURE() << "refused: " << error.GetConcatenatedMessages().toUtf8();
        }
    }
}

// A call that must be refused: by the logic exception of the expression, or (expression null) by
// a DataSourceException of the type.
struct Refusal
{
    const char *name;
    std::function<void()> call;
    const char16_t *expression;
    int type = 0;
};

inline void ExpectRefusals(const std::vector<Refusal> &refusals)
{
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        try {
            refusal.call();
            ADD_FAILURE() << "not refused";
        } catch (const LogicException &error) {
            if (refusal.expression)
                EXPECT_EQ(error.GetExpression().toUtf8(), TString(refusal.expression).toUtf8());
            else
                ADD_FAILURE() << "a logic exception: " << error.GetExpression().toUtf8();
        } catch (const DataSourceException &error) {
            EXPECT_EQ(refusal.expression, nullptr) << error.GetConcatenatedMessages().toUtf8();
            EXPECT_EQ(error.GetType(), refusal.type) << error.GetConcatenatedMessages().toUtf8();
        }
    }
}

// The dialect's row of the name and argument types applied to the arguments; a table without the
// row fails the case.
inline TString FormatRow(const BaseDialect &dialect, const char16_t *name, const std::vector<Expression::Type> &types,
    const Expression::FormatArguments &arguments)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(TString(name), types);
    if (!row)
        throw std::runtime_error("no row " + TString(name).toUtf8());
    return row->Format(arguments, false);
}

} // namespace DialectCases
