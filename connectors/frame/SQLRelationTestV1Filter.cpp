/*
 * Visits a relation and lowers one flag, which starts true and is never raised again, so a single
 * failing table disqualifies the whole relation.
 */
#include "connectors/frame/SQLRelationTestV1Filter.h"

#include "connectors/frame/ConnectorConnection.h"

SQLRelationTestV1Filter::SQLRelationTestV1Filter(const ConnectorConnection &connection, TableTest test)
    : m_connection(connection), m_test(test)
{ }

void SQLRelationTestV1Filter::VisitSQLSubqueryRelation(const SQLSubqueryRelation &)
{
    // Custom SQL: what it reads cannot be told, so it is never rewritten.
    m_isTestSet = false;
}

void SQLRelationTestV1Filter::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    if (m_test == TableTest::EveryTable)
        return;
    const QualifiedName &name = relation.GetTableName();
    // A one-part name has an empty first component, which matches only a connection without a
    // schema name.
    const TString first = name.GetComponents().size() != 1 ? name.GetRootValue().toLower() : TString();
    if (!PassesTableTest(m_test, first, name.GetLeafValue(), m_connection.GetTestV1SchemaName(),
            m_connection.GetTestV1TablePrefix()))
        m_isTestSet = false;
}

bool SQLRelationTestV1Filter::PassesTableTest(
    TableTest test, const TString &first, const TString &leaf, const TString &schemaName, const TString &prefix)
{
    switch (test) {
    case TableTest::EveryTable:
        return true;
    case TableTest::InSchema:
        return first == schemaName;
    case TableTest::PrefixedInSchema:
    case TableTest::PrefixedAsWrittenInSchema:
        break;
    }
    if (first != schemaName)
        return false;
    // The prefix counts only when both schema names are empty: leaf "PUBLIC_T" passes the prefix
    // "public" in the lower-cased form but not as written.
    if (!schemaName.empty())
        return true;
    return (test == TableTest::PrefixedInSchema ? leaf.toLower() : leaf).startsWith(prefix);
}
