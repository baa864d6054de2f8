#pragma once

#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/QueryTableSpace.h"

#include <set>

class QueryFunction;

// Refuses a query that names a table, a column or a function outside what the data source offers,
// before any part of it is compiled for a connection: query documents come from outside, and no
// name of theirs may reach SQL unchecked. A refusal is a DataSourceException of type 14 naming
// what was refused.
class QueryChecker
{
public:
    QueryChecker(const QueryTableSpace &tableSpace, const Expression::FunctionSet &functions)
        : m_tableSpace(tableSpace), m_functions(functions)
    { }

    // References to the fields of the parameters data source of that name ("[Parameters].[x]")
    // are let through: they are bound to the parameters' values before anything is compiled, and a
    // reference without a value is refused then.
    void AllowParameterReferences(const TString &parametersDataSourceName)
    {
        m_parametersName = parametersDataSourceName;
    }

    void Check(const QueryFunction &function) const;
    void Check(const LogicalQuery::LogicalOp &op) const;
    // The fields the operator yields, once it is checked.
    std::set<FieldName> CheckScope(const LogicalQuery::LogicalOp &op) const;

private:
    void CheckExpression(const QueryExpression &expression, const std::set<FieldName> &scope) const;
    void CheckBindings(const QueryBindings &bindings, const std::set<FieldName> &scope) const;
    void CheckSorts(const QueryOrderBys &sorts, const std::set<FieldName> &scope) const;

    enum class ColumnCheck { InScope, NotChecked };
    QueryChecker(const QueryChecker &checker, ColumnCheck columnCheck)
        : m_tableSpace(checker.m_tableSpace)
        , m_functions(checker.m_functions)
        , m_columnCheck(columnCheck)
        , m_parametersName(checker.m_parametersName)
    { }
    bool IsParameterReference(const FieldName &name) const;

    const QueryTableSpace &m_tableSpace;
    const Expression::FunctionSet &m_functions;
    ColumnCheck m_columnCheck = ColumnCheck::InScope;
    TString m_parametersName;
};
