/*
 * Collects, for a table being copied, the variables whose relation name equals the table's last
 * name part, and hangs them as one XML text on a new table node. A table outside the table space,
 * or one with no match, goes to the base cloner instead.
 */
#include "platform/corquery/QueryFunctionTransformDBVariables.h"

#include "platform/corcore/XMLTokens.h"

QueryFunctionTransformDBVariables::QueryFunctionTransformDBVariables(
    QueryTableSpace tableSpace, DBVariablesRef variables)
    : m_tableSpace(std::move(tableSpace)), m_variables(std::move(variables))
{ }

void QueryFunctionTransformDBVariables::VisitTable(const TableQueryFunction &function)
{
    DBVariablesRef bound = new Database_VariablesCollection_DataModel();
    if (m_variables && m_tableSpace.FindTable(function.GetTableName())) {
        // Schemas play no part in the match: with both in the table space, [public].[orders] and
        // [sales].[orders] each take the variables bound to orders.
        const TString relationName = function.GetTableName().GetLeafValue();
        for (const DBVariableRef &variable : m_variables->GetVariables()) {
            const DataValue name = variable->GetAttribute(TString(XMLTokens::attrDBVarRelationName));
            const TString *text = name.GetStringIfText();
            if ((text ? *text : TString()) == relationName)
                bound->AddVariable(variable);
        }
    }
    if (bound->GetVariableCount() == 0) {
        QueryFunctionCloner::VisitTable(function);
        return;
    }
    const QueryFunctionRef table = new TableQueryFunction(function.GetTableName());
    SetResult(function, table);
    // After the original's attributes: the values now held are the ones the query reads with.
    table->SetUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables),
        DBVariablesDataModelBuilder::ToXMLString(*bound, false));
}
