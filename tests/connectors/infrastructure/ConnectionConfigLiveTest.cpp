// A relational configuration of the configuration table over a data source whose connection is
// the generic ODBC class on the PostgreSQL fixture: once connected it lists the server's
// databases, schemas and tables through the real driver, and a listed table becomes the
// connection's relation.
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/PsqlRows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace connection_config_live_test {

using Names = std::vector<TString>;

// The fixtures hold UTF-8 std::string values, while attributes and listed names are TString.
TString Utf8(const std::string &text)
{
    return TString::fromUtf8(text);
}

// The fixture's connection as attributes of the generic ODBC class. The name leaf has to match the
// one the configuration is built with.
AttributeMap FixtureAttributes()
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return AttributeMap{{DataConnectionAttrs::attrClass, GenericODBCConstants::valueClassAttr},
        {DataConnectionAttrs::attrName, u"leaf"},
        {ODBCConstants::attrODBCDriver, Utf8(CorTest::OdbcFixture::Load().postgresDriver)},
        {DataConnectionAttrs::attrServer, Utf8(postgres.host)},
        {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
        {DataConnectionAttrs::attrDatabase, Utf8(postgres.database)},
        {DataConnectionAttrs::attrUsername, Utf8(postgres.user)},
        {DataConnectionAttrs::attrPassword, Utf8(postgres.password)},
        {ODBCConstants::attrODBCConnectStringExtras, u"BoolsAsChar=0"}};
}

// Looks for one exact name. The server may hold other databases and schemas, so the tests ask for
// membership and do not compare whole lists.
bool Holds(const Names &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), Utf8(name)) != names.end();
}

// Runs against a real server: the schema is created through psql, and everything after that goes
// through the ODBC driver.
TEST(ConnectionConfigLive, AConnectedConfigurationListsTheFixturesSchemasAndTables)
{
    // Done before the factory is called, which builds the connection from the class attribute.
    CorTest::RegisterDesktopDataSourcesOnce();
    // Dropping the schema first lets the test start afresh when an earlier run stopped before its
    // own cleanup. The view is there so that both table types are listed.
    CorTest::PsqlRows("DROP SCHEMA IF EXISTS cfg_live CASCADE; CREATE SCHEMA cfg_live; "
                      "CREATE TABLE cfg_live.orders (id integer, placed date); "
                      "CREATE VIEW cfg_live.recent_orders AS SELECT id FROM cfg_live.orders;");
    const RefCntPtr<DataConnection> connection = DataConnectionFactory(FixtureAttributes());
    const RefCntPtr<GreenplumConnectionConfig> config(
        new GreenplumConnectionConfig(new DataSource(TString(u"orders"), connection), nullptr, TString(u"leaf")));
    // An existing connection in the data source makes this a configuration of that connection, not
    // of a new one.
    ASSERT_FALSE(config->IsNewConnection());

    Names schemas;
    // Having a connection is not enough: until Connect is called on the configuration, listing is
    // refused.
    EXPECT_EQ(config->EnumerateSchemas(schemas), DSConnectionConfig::ErrorCodeNotConnected);
    config->Connect();
    ASSERT_TRUE(config->IsConnected());
    EXPECT_TRUE(config->HasFastMetadata(TString()));

    Names databases;
    EXPECT_EQ(config->EnumerateDatabases(databases), DSConnectionConfig::ErrorCodeDone);
    EXPECT_TRUE(Holds(databases, CorTest::PostgresFixture::Load().database));
    EXPECT_EQ(config->EnumerateSchemas(schemas), DSConnectionConfig::ErrorCodeDone);
    EXPECT_TRUE(Holds(schemas, "cfg_live"));
    EXPECT_TRUE(Holds(schemas, "public"));

    // The schema chosen narrows the tables to its own.
    AttributeMap attributes = config->GetConnectionAttributes();
    // This changes only the local copy of the attributes. UpdateConnectionInfo then puts the
    // schema into the connection, which the listing works from; leaving that step out would leave
    // the tables unnarrowed.
    config->SetSchemaName(attributes, TString(u"cfg_live"));
    connection->UpdateConnectionInfo(attributes);
    std::vector<RelationalDSConnectionConfig::TableInfo> tables;
    EXPECT_EQ(config->EnumerateTables(tables), DSConnectionConfig::ErrorCodeDone);
    // Fatal on purpose, because the checks below index the first two tables.
    ASSERT_EQ(tables.size(), 2u);
    // The order in which the tables arrive is not relied on. Sorting by the last part of the name
    // puts orders before recent_orders.
    std::sort(tables.begin(), tables.end(),
        [](const auto &left, const auto &right) { return left.name.GetLeafValue() < right.name.GetLeafValue(); });
    EXPECT_EQ(tables[0].name.GetLeafValue(), TString(u"orders"));
    EXPECT_EQ(tables[0].type, TString(u"TABLE"));
    EXPECT_EQ(tables[1].name.GetLeafValue(), TString(u"recent_orders"));
    EXPECT_EQ(tables[1].type, TString(u"VIEW"));
    const std::vector<TString> &parts = tables[0].name.GetComponents();
    // The name may start with further parts, such as a database, so the schema is found by
    // counting from the end: second to last, just before the table.
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ(parts[parts.size() - 2], TString(u"cfg_live"));

    // A listed table becomes the connection's relation, whose columns the server then gives.
    const RefCntPtr<SQLConnection> sqlConnection = connection.DynamicCast<SQLConnection>();
    const auto built = config->BuildNewTableRelation(sqlConnection, TString(), tables[0].name);
    // Stops the test before the result is dereferenced.
    ASSERT_TRUE(built);
    EXPECT_EQ(built->GetRelation()->GetName(), TString(u"orders"));
    std::vector<MetadataRecord> columns;
    sqlConnection->ReadMetadata(columns);
    // The two columns are id and placed of orders; the view has only one, so the count also shows
    // that the right relation was built.
    EXPECT_EQ(columns.size(), 2u);
    // Reached only when no fatal check has failed; otherwise the drop at the start of the next run
    // removes the schema.
    CorTest::PsqlRows("DROP SCHEMA cfg_live CASCADE;");
}

} // namespace connection_config_live_test
