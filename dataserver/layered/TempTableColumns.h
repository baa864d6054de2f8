#pragma once

#include "platform/corquery/QueryExpression.h"
#include "platform/corquery/QueryTuples.h"

#include <optional>

// The column rewrites both temporary-table expanders share: a table reference becomes its rows
// under the columns' remote aliases, and a projection that only renames the "X_" columns the
// layered formatter writes folds into it.
struct TempTableColumns
{
    QueryColumns columns;
    QueryBindings bindings;
    std::vector<FieldName> names;
};

// Each column under its remote alias, bound to its local name.
TempTableColumns AliasTempTableColumns(const QueryColumns &definitionColumns);

// The columns under the projection's names (a column it does not name keeps its own), each bound
// to its column; nothing when the projection is not one identifier of an "X_" column per column.
std::optional<TempTableColumns> FoldTempTableRenames(const QueryColumns &columns, const QueryBindings &projection);

// A temporary table whose top-0 part is not an unordered top-0 (of the form named) cannot be
// expanded: logged and raised, type 4.
[[noreturn]] void RefuseOrderedTempTable(const QualifiedName &table, const char16_t *top0Form);
