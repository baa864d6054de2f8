#pragma once

#include "platform/cordata/SQLRelation.h"

class ConnectorConnection;

// Tells whether a relation reads only tables of the connector's test data set, so that the
// test-data-set rewriter may rewrite it: custom SQL anywhere (a query relation, also inside a
// join) never qualifies, and each table must pass the connector's table test. Lives for one
// call of a relation setter; the connection it reads is not counted.
class SQLRelationTestV1Filter : public SQLRelationVisitorImpl
{
public:
    // Which tables belong to the test data set.
    enum class TableTest {
        // Every table.
        EveryTable,
        // The first component (lower-cased, empty for a one-part name) equals the connection's
        // GetTestV1SchemaName; without a schema name the lower-cased leaf also begins with its
        // GetTestV1TablePrefix (Hive family, BigSQL, MapR).
        PrefixedInSchema,
        // The same with the leaf as written (EXASolution).
        PrefixedAsWrittenInSchema,
        // The first component equals the schema name (Informatica).
        InSchema,
    };

    SQLRelationTestV1Filter(const ConnectorConnection &connection, TableTest test);

    bool IsTestSet() const { return m_isTestSet; }

    void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) override;
    void VisitSQLTableRelation(const SQLTableRelation &relation) override;

    // The table test on a name's first component (lower-cased) and leaf.
    static bool PassesTableTest(
        TableTest test, const TString &first, const TString &leaf, const TString &schemaName, const TString &prefix);

private:
    const ConnectorConnection &m_connection;
    const TableTest m_test;
    bool m_isTestSet = true;
};
