#pragma once

#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corquery/QueryTableSpace.h"

// Copies a query function so that each table of the table space it reads that database variables
// are bound to (their XMLTokens::attrDBVarRelationName is the table's last name part) carries those
// variables, with their current values, as QueryFunctionUserAttributes::attrLayeredDBVariables: a
// query read with other values is another query, and whoever compiles it has the values. Other
// tables, and a function without such tables, are copied as they are.
class QueryFunctionTransformDBVariables : public QueryFunctionCloner
{
public:
    QueryFunctionTransformDBVariables(QueryTableSpace tableSpace, DBVariablesRef variables);

    void VisitTable(const TableQueryFunction &function) override;

private:
    QueryTableSpace m_tableSpace;
    DBVariablesRef m_variables;
};
