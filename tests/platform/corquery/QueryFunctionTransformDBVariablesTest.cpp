/*
 * Checks how QueryFunctionTransformDBVariables hands database variables to the tables of a query.
 * A join of two tables is transformed with three variables, and the copy of each table is then
 * inspected for the serialized variables in its user attributes. The same query is run again with
 * an empty table space and with no variables, where the attribute must come through unchanged. The
 * source query is reused for all three runs, so the transform must not modify it.
 */
#include "platform/corquery/QueryFunctionTransformDBVariables.h"
#include "platform/corcore/XMLTokens.h"

#include <gtest/gtest.h>

namespace {

// The relation name is stored as an attribute of the variable, and that is what ties it to a
// table. The value is passed twice, as data and as alias, so a test can recognise it by its alias
// after the XML round trip.
DBVariableRef BoundVariable(const char16_t *guid, const char16_t *relation, const char16_t *value)
{
    DBVariableRef variable = CreateDatabaseVariable();
    variable->SetVariableGUID(TString(guid));
    variable->SetVariableName(QualifiedName::ParseUnquoted(TString(guid)));
    variable->SetDataType(DT_STRING);
    variable->SetAttribute(
        TString(XMLTokens::attrDBVarRelationName), DataValue(GetBinaryCollation(), TString(relation)));
    variable->SetCurrentValues({new DBVariableValueDataModel(DataValue(GetBinaryCollation(), TString(value)), value)});
    return variable;
}

// The casts are unchecked: the function must be a unary one over a join whose two inputs are both
// tables. The returned reference points into that tree, so the caller has to keep the tree alive.
const TableQueryFunction &TableAt(const QueryFunction &function, bool left)
{
    const auto &join =
        static_cast<const JoinQueryFunction &>(*static_cast<const UnaryQueryFunction &>(function).GetInput());
    return static_cast<const TableQueryFunction &>(left ? *join.GetLeftQuery() : *join.GetRightQuery());
}

TEST(QueryFunctionTransformDBVariables, TablesTheVariablesAreBoundToCarryThem)
{
    QueryTableSpace tables;
    tables.AddTable(QueryTable(QualifiedName::ParseUnquoted(TString(u"sales"))));
    tables.AddTable(QueryTable(QualifiedName::ParseUnquoted(TString(u"costs"))));
    DBVariablesRef variables = new Database_VariablesCollection_DataModel();
    variables->AddVariable(BoundVariable(u"g1", u"sales", u"North"));
    // No table of the query is called stock, so g2 must be left out and g1 and g3 must keep their
    // order.
    variables->AddVariable(BoundVariable(u"g2", u"stock", u"x"));
    variables->AddVariable(BoundVariable(u"g3", u"sales", u"2024"));

    const QueryFunctionRef sales = new TableQueryFunction(QualifiedName::ParseUnquoted(TString(u"sales")));
    // An old value under the same key shows which runs replace the attribute and which leave it
    // alone.
    sales->SetUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables), TString(u"stale"));
    sales->SetUserAttribute(TString(u"kept"), TString(u"yes"));
    const QueryFunctionRef costs = new TableQueryFunction(QualifiedName::ParseUnquoted(TString(u"costs")));
    const QueryFunctionRef query = new SelectQueryFunction(
        new JoinQueryFunction(sales, costs, QueryJoinType::Inner, {}), new LiteralQueryExpression(DataValue(true)));

    const QueryFunctionRef transformed = QueryFunctionTransformDBVariables(tables, variables)(*query);
    const TableQueryFunction &salesCopy = TableAt(*transformed, true);
    const DBVariablesRef carried = DBVariablesDataModelBuilder::FromXMLString(
        salesCopy.GetUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables)));
    // Stops the test here on a wrong count, since the lines below index into the collection.
    ASSERT_EQ(carried->GetVariableCount(), 2u);
    EXPECT_EQ(carried->GetVariable(0)->GetVariableGUID(), TString(u"g1"));
    EXPECT_EQ(carried->GetVariable(1)->GetVariableGUID(), TString(u"g3"));
    EXPECT_EQ(carried->GetVariable(0)->GetCurrentValues()[0]->GetAlias(), TString(u"North"));
    EXPECT_EQ(salesCopy.GetUserAttribute(TString(u"kept")), TString(u"yes"));
    EXPECT_FALSE(
        TableAt(*transformed, false).HasUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables)));
    // The original is left as it was.
    EXPECT_EQ(sales->GetUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables)), TString(u"stale"));

    // A table outside the space, or no variables: copied as it is.
    const QueryFunctionRef outside = QueryFunctionTransformDBVariables(QueryTableSpace(), variables)(*query);
    EXPECT_EQ(TableAt(*outside, true).GetUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables)),
        TString(u"stale"));
    const QueryFunctionRef none = QueryFunctionTransformDBVariables(tables, nullptr)(*query);
    EXPECT_EQ(TableAt(*none, true).GetUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables)),
        TString(u"stale"));
}

} // namespace
