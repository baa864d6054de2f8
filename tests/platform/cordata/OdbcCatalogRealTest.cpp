// The catalogue functions against a real PostgreSQL server: names matched exactly, columns as
// records of the type table, foreign keys and routines as the callers read them.
#include "platform/cordata/OdbcCatalog.h"
#include "platform/corquery/MetadataRecordAttributes.h"

#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cordata/OdbcRealServers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace OdbcRealServers;

// Each test gets its own connection and a fresh set of tables and one function in the server's
// public schema. The fixed object names mean that two runs against the same database at the same
// time would drop each other's objects.
class OdbcProtocolCatalog : public ::testing::Test
{
protected:
    // Dropping before creating clears what an interrupted earlier run left behind; without it the
    // first CREATE would fail on a name that already exists.
    void SetUp() override
    {
        m_connection = Open(PostgresString());
        DropAll();
        // The parent table has to exist before the child, whose constraint refers to it. The
        // constraint is named so that the foreign key test can expect a fixed name, not one the
        // server makes up.
        for (const char16_t *statement : {
                 u"CREATE TABLE odbc_cat_parent (id integer PRIMARY KEY, name varchar(20) NOT NULL)",
                 u"CREATE TABLE odbc_cat_child (id integer, parent_id integer CONSTRAINT odbc_cat_fk REFERENCES "
                 u"odbc_cat_parent (id), note text)",
                 // Matches "odbc_cat_child" when '_' is taken as a wildcard.
                 u"CREATE TABLE odbc_catxchild (other integer)",
                 u"CREATE FUNCTION odbc_cat_add(a integer, b integer) RETURNS integer AS 'SELECT a + b' LANGUAGE sql",
             })
            m_connection->ExecuteCommand(statement);
    }
    void TearDown() override { DropAll(); }

    // The child goes before the parent, because PostgreSQL refuses to drop a table that a foreign
    // key still refers to. IF EXISTS lets the same list run both before the objects exist and
    // after a test.
    void DropAll()
    {
        for (const char16_t *statement :
            {u"DROP TABLE IF EXISTS odbc_cat_child", u"DROP TABLE IF EXISTS odbc_cat_parent",
                u"DROP TABLE IF EXISTS odbc_catxchild", u"DROP FUNCTION IF EXISTS odbc_cat_add(integer, integer)"})
            m_connection->ExecuteCommand(statement);
    }

    RefCntPtr<OdbcConnection> m_connection;
};

TEST_F(OdbcProtocolCatalog, ListsTablesByExactName)
{
    OdbcCatalog catalog(m_connection);
    // In ODBC catalogue patterns '_' stands for one character of any kind. Passed on unescaped,
    // this name would also match odbc_catxchild and two entries would come back, so the count of 1
    // is the check for an exact match.
    const std::vector<OdbcTableEntry> tables = catalog.ListTables(u"", u"public", u"odbc_cat_child", u"");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].name, u"odbc_cat_child");
    EXPECT_EQ(tables[0].schema, u"public");
    EXPECT_EQ(tables[0].type, u"TABLE");

    std::vector<TString> names;
    // An empty table name sets no filter here, and the type filter is written with its own single
    // quotes. The loop looks for the three known names and not for an exact list, as the schema
    // may hold other tables too.
    for (const OdbcTableEntry &entry : catalog.ListTables(u"", u"public", u"", u"'TABLE'"))
        names.push_back(entry.name);
    for (const char16_t *name : {u"odbc_cat_child", u"odbc_cat_parent", u"odbc_catxchild"})
        EXPECT_NE(std::find(names.begin(), names.end(), TString(name)), names.end()) << TString(name).toUtf8();

    const std::vector<TString> catalogs = catalog.ListCatalogs();
    EXPECT_NE(std::find(catalogs.begin(), catalogs.end(), TString(u"cor_test")), catalogs.end());
    const std::vector<TString> schemas = catalog.ListSchemas(u"");
    EXPECT_NE(std::find(schemas.begin(), schemas.end(), TString(u"public")), schemas.end());
}

TEST_F(OdbcProtocolCatalog, ReadsColumnsAsTypedRecords)
{
    // The primary key column was declared without NOT NULL, yet it must read as not nullable since
    // the key implies it. Ordinals count from 1, so the first vector element has ordinal 1. The
    // width of the second column is the 20 of varchar(20), while the server's own type name is
    // kept as a string attribute.
    const std::vector<MetadataRecord> columns =
        OdbcCatalog(m_connection).ReadColumns(u"", u"public", u"odbc_cat_parent");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].GetRemoteName(), u"id");
    EXPECT_EQ(columns[0].GetRemoteType(), OLEDBType::DBTYPE_I4);
    EXPECT_EQ(columns[0].GetLocalType(), DT_INTEGER);
    EXPECT_EQ(columns[0].GetOrdinal(), 1);
    EXPECT_FALSE(columns[0].GetContainsNull());
    EXPECT_EQ(columns[1].GetRemoteName(), u"name");
    EXPECT_EQ(columns[1].GetRemoteType(), OLEDBType::DBTYPE_WSTR);
    EXPECT_EQ(columns[1].GetLocalType(), DT_STRING);
    EXPECT_EQ(columns[1].GetWidth(), 20u);
    EXPECT_EQ(columns[1].GetStringAttribute(OdbcCatalog::kAttrTypeName), u"varchar");
}

TEST_F(OdbcProtocolCatalog, ReadsForeignKeysAsRecords)
{
    std::vector<MetadataRecord> keys;
    // The record describes the key from the child's side: the local name is the referring column
    // and the parent name the referenced one, each qualified by schema, table and column. A key
    // has no data type of its own, hence DT_UNKNOWN.
    OdbcCatalog(m_connection).ReadForeignKeys(u"", u"public", u"odbc_cat_child", keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].GetClass(), MetadataRecordClass::ForeignKey);
    EXPECT_EQ(keys[0].GetRemoteName(), u"odbc_cat_fk");
    EXPECT_EQ(keys[0].GetLocalName(), QualifiedName({u"public", u"odbc_cat_child", u"parent_id"}));
    EXPECT_EQ(keys[0].GetParentName(), QualifiedName({u"public", u"odbc_cat_parent", u"id"}));
    EXPECT_EQ(keys[0].GetLocalType(), DT_UNKNOWN);
}

TEST_F(OdbcProtocolCatalog, ReadsRoutinesAndTheirParameters)
{
    OdbcCatalog catalog(m_connection);
    const std::vector<QualifiedName> routines = catalog.ListProcedures(u"", u"public", u"odbc_cat_add");
    ASSERT_EQ(routines.size(), 1u);
    EXPECT_EQ(routines[0].GetLeafValue(), u"odbc_cat_add");

    std::vector<TString> inputs;
    for (const MetadataRecord &parameter : catalog.ReadProcedureColumns(u"", u"public", u"odbc_cat_add")) {
        // Rows of another kind, such as a return value, are passed over, so the test holds whether
        // or not the driver reports one for the function.
        if (parameter.GetIntAttribute(OdbcCatalog::kAttrParameterKind) == SQL_PARAM_INPUT) {
            inputs.push_back(parameter.GetRemoteName());
            EXPECT_EQ(parameter.GetLocalType(), DT_INTEGER);
            EXPECT_EQ(parameter.GetAttribute(MetadataRecordAttributes::attrColumnType).GetString(),
                SQLStoredProcedureConstants::sParamTypeInput);
        }
    }
    // Comparing whole vectors checks the order as well: a must come before b, as in the
    // declaration.
    EXPECT_EQ(inputs, (std::vector<TString>{u"a", u"b"}));
}

// On this server the database is passed as the catalogue and the schema stays empty, the other way
// round from the PostgreSQL tests, which leave the catalogue empty and name a schema.
TEST(OdbcProtocolCatalogMariaDb, ReadsColumnsOfATable)
{
    const RefCntPtr<OdbcConnection> connection = Open(MariaDbString());
    connection->ExecuteCommand(u"DROP TABLE IF EXISTS odbc_cat_maria");
    connection->ExecuteCommand(
        u"CREATE TABLE odbc_cat_maria (id bigint unsigned NOT NULL, amount decimal(20,4), label varchar(10))");
    const std::vector<MetadataRecord> columns =
        OdbcCatalog(connection).ReadColumns(Utf8(CorTest::MariaDbFixture::Load().database), u"", u"odbc_cat_maria");
    // Dropped before the first assertion, because a failing ASSERT_EQ leaves the function at once
    // and the table would stay on the server.
    connection->ExecuteCommand(u"DROP TABLE odbc_cat_maria");
    ASSERT_EQ(columns.size(), 3u);
    // The remote type keeps the server's numeric kind while the local type is a string. An
    // unsigned bigint reaches 18446744073709551615, beyond a signed 64-bit integer, and
    // decimal(20,4) holds 20 digits, more than a double keeps exactly.
    EXPECT_EQ(columns[0].GetRemoteType(), OLEDBType::DBTYPE_UI8);
    EXPECT_EQ(columns[0].GetLocalType(), DT_STRING);
    EXPECT_EQ(columns[1].GetRemoteType(), OLEDBType::DBTYPE_NUMERIC);
    EXPECT_EQ(columns[1].GetLocalType(), DT_STRING);
    EXPECT_EQ(columns[1].GetScale(), 4);
    EXPECT_EQ(columns[2].GetLocalType(), DT_STRING);
    EXPECT_EQ(columns[2].GetWidth(), 10u);
}

} // namespace
