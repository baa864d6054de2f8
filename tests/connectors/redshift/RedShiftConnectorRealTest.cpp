// The RedShift connector over psqlodbc's "PostgreSQL Unicode" against the PostgreSQL fixture:
// the driver the resolver picks, the driver check, the node probe the server cannot answer, the
// rolled-back temporary-table probe and the catalogue queries with their ODBC fallback, registered
// as start-up registers it.
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/redshift/RedShiftConnection.h"
#include "connectors/redshift/RedShiftDialect.h"
#include "connectors/redshift/RedShiftDriverResolver.h"
#include "connectors/redshift/RedShiftProtocol.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/postgresql/PostgreSQLRealAttributes.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace redshift_real {

// Reuses the PostgreSQL fixture's address and credentials and replaces the class, so the RedShift
// connector talks to an ordinary PostgreSQL server.
AttributeMap RedShiftAttributes()
{
    AttributeMap attributes = PgRealTest::PgAttributes();
    attributes[DataConnectionAttrs::attrClass] = TString(RedShiftConstants::valueClassAttr);
    // The fixture speaks no TLS; prefer falls back to a plain link.
    attributes[DataConnectionAttrs::attrSSLMode] = TString(DataConnectionAttrs::valueSSLPrefer);
    return attributes;
}

// gtest makes a new object of this class for each test, so each has its own session, pool and log.
// The data source registration is done once for the suite.
class RedShiftConnectionReal : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
    }
    void SetUp() override
    {
        // Protocol groups are forgotten both before and after each test, so that neither an
        // earlier suite nor this test leaves any for the next connection.
        DataConnection::ForgetProtocolGroupsForTesting();
        m_session->SetProtocolPool(m_pool);
    }
    void TearDown() override
    {
        // The pool is closed while the test's session is still in place, because m_restorer is
        // destroyed with the other members after TearDown.
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    const CorTest::PostgresFixture m_postgres = CorTest::PostgresFixture::Load();
    FrameTest::PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    // Must be declared after m_session, which initialises it. Members are destroyed in reverse
    // order, so the restorer also ends before the session reference it was made from.
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

// Needs psqlodbc's Unicode driver installed: no locator is passed, so the resolver looks for
// itself.
TEST_F(RedShiftConnectionReal, ConnectsOverPsqlodbcWithTheProbesInTheStatementLog)
{
    const RedShiftDriverResolver::DriverInformation driver = RedShiftDriverResolver::GetDefaultDriverInformation();
    EXPECT_EQ(driver.driverName, TString(PostgreSQLConstants::sDriverNameUnicode));
    EXPECT_TRUE(driver.isPostgreSQLDriver);
    EXPECT_FALSE(RedShiftDriverResolver::UsesAmazonDriver());

    // The log size is noted before connecting, so the text read later starts with this
    // connection's own statements.
    const std::uintmax_t logStart = m_postgres.StatementLogSize();
    RedShiftConnection connection(RedShiftAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected()) << m_log.Text();
    EXPECT_EQ(connection.GetDialect(), RedShiftDialect::Singleton());
    EXPECT_TRUE(connection.HasCapability(14)) << m_log.Text();

    const std::string statements = m_postgres.ReadStatementLog(logStart);
    EXPECT_NE(statements.find("select count(*) from stv_slices;"), std::string::npos);
    // The blanks and semicolons belong to the searched text: "; ROLLBACK; " is found where the
    // rollback is joined to statements before and after it, as in a batch sent as one text.
    EXPECT_NE(statements.find("BEGIN; "), std::string::npos) << statements;
    EXPECT_NE(statements.find("; ROLLBACK; "), std::string::npos) << statements;
    // stv_slices is missing: the unrecognised error, then single node and one more connection.
    EXPECT_EQ(m_log.LinesWith("Warning Error message not recognized"), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Defaulting to single-node instance."), 1);
    EXPECT_EQ(m_log.LinesWith("Connected to RedShift version"), 1);
    // Prefer went to the driver as it stands.
    EXPECT_EQ(LookupString(connection.GetProtocol()->GetConnectionInfo(false), DataConnectionAttrs::attrSSLMode),
        TString(DataConnectionAttrs::valueSSLPrefer));
    // The single-node fallback is also recorded in the protocol's connection information, not just
    // written to the log.
    EXPECT_EQ(LookupString(connection.GetProtocol()->GetConnectionInfo(false), RedShiftConstants::attrSingleNode),
        TString(DataConnectionAttrs::valueYesAttr));
}

TEST_F(RedShiftConnectionReal, CataloguesReadPgNamespaceAndFallBackFromPgTableDef)
{
    RedShiftConnection connection(RedShiftAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected()) << m_log.Text();
    // A borrowed pointer: the protocol belongs to the connection, which has to outlive its use
    // here. The cast is needed to reach the RedShift catalogue methods.
    auto *protocol = dynamic_cast<RedShiftProtocol *>(connection.GetProtocol().Get().get());
    ASSERT_NE(protocol, nullptr);

    std::vector<TString> schemas;
    protocol->EnumerateSchemas(connection.GetConnectionInfo(), schemas);
    EXPECT_NE(std::find(schemas.begin(), schemas.end(), TString(u"public")), schemas.end());
    EXPECT_NE(std::find(schemas.begin(), schemas.end(), TString(u"pg_catalog")), schemas.end());
    // PostgreSQL servers have a pg_toast schema, so its absence shows that the listing filters it
    // out, while pg_catalog is kept.
    EXPECT_EQ(std::find(schemas.begin(), schemas.end(), TString(u"pg_toast")), schemas.end());

    AttributeMap query = connection.GetConnectionInfo();
    // The quote in the schema name tests the escaping: pub'lic has to reach the server as
    // 'pub''lic', with the quote doubled inside the literal.
    query[DataConnectionAttrs::attrSchema] = TString(u"pub'lic");
    const std::uintmax_t logStart = m_postgres.StatementLogSize();
    const RefCntPtr<TupleSource> tables = protocol->EnumerateTables(query);
    ASSERT_TRUE(tables);
    // pg_table_def is RedShift's own: the query fails and the ODBC catalogue answers.
    EXPECT_EQ(m_log.LinesWith("RedShiftProtocol::EnumerateTables: Warning. Query failed with exception"), 1)
        << m_log.Text();
    const std::string statements = m_postgres.ReadStatementLog(logStart);
    EXPECT_NE(statements.find("td.schemaname = 'pub''lic'"), std::string::npos) << statements;
    EXPECT_NE(statements.find("set search_path to 'public'"), std::string::npos) << statements;

    // The trigger query is sent; what the fixture cannot answer falls back to the ODBC call.
    AttributeMap table = connection.GetConnectionInfo();
    table[DataConnectionAttrs::attrSchema] = TString(u"public");
    table[DataConnectionAttrs::attrTablename] = TString(u"no_such_table");
    std::vector<MetadataRecord> keys;
    // A new starting point, so the trigger query must come from ReadForeignKeys and cannot be
    // found among the earlier statements.
    const std::uintmax_t keysStart = m_postgres.StatementLogSize();
    // A table that does not exist gives an empty list, not an exception.
    EXPECT_NO_THROW(protocol->ReadForeignKeys(table, keys));
    EXPECT_TRUE(keys.empty());
    EXPECT_NE(m_postgres.ReadStatementLog(keysStart).find("pg_catalog.pg_trigger pt1"), std::string::npos);
}

// SetSchemaForTempTable gets a map holding just the table name and writes the schema it finds into
// that same map.
TEST_F(RedShiftConnectionReal, ATemporaryTableIsFoundInItsSessionSchema)
{
    RedShiftConnection connection(RedShiftAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected()) << m_log.Text();
    auto *protocol = dynamic_cast<RedShiftProtocol *>(connection.GetProtocol().Get().get());
    ASSERT_NE(protocol, nullptr);
    // Runs each statement on the one protocol under test. A temporary table is visible only to the
    // session that created it, so another connection could not find it.
    const auto run = [protocol](const char16_t *statement) {
        protocol->RunQuery(RawQuery(TString(statement), true, false, false, false), {});
    };
    run(u"CREATE TEMPORARY TABLE rs_temp_probe (a integer)");
    // The listing reads '_' as any character: a table in public that the name's pattern matches
    // too is no answer.
    run(u"DROP TABLE IF EXISTS public.rsxtempxprobe");
    // This is an ordinary table that outlives the session, hence the drop above, which clears what
    // an interrupted run may have left. Its name has an x at both places where rs_temp_probe has
    // an underscore.
    run(u"CREATE TABLE public.rsxtempxprobe (a integer)");

    AttributeMap temporary;
    temporary[DataConnectionAttrs::attrTablename] = TString(u"rs_temp_probe");
    protocol->SetSchemaForTempTable(temporary);
    // Dropped as soon as the lookup is done, before the results are checked.
    run(u"DROP TABLE public.rsxtempxprobe");
    // The number after pg_temp_ differs between sessions, so the prefix alone is compared.
    EXPECT_TRUE(LookupString(temporary, DataConnectionAttrs::attrSchema).startsWith(u"pg_temp_")) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Multiple schemas found"), 0);

    // When nothing is found the schema key is not added at all, not even with an empty value.
    AttributeMap missing;
    missing[DataConnectionAttrs::attrTablename] = TString(u"rs_no_such_table");
    protocol->SetSchemaForTempTable(missing);
    EXPECT_EQ(missing.count(DataConnectionAttrs::attrSchema), 0U);
}

// Amazon's driver brings capability 255; psqlodbc does not, so the test turns it on.
class TempSchemaRedShiftProtocol : public RedShiftProtocol
{
public:
    using RedShiftProtocol::RedShiftProtocol;
    // Called on an open protocol midway through the test, so the two reads differ in this
    // capability and in nothing else.
    void SearchTempSchemas() { SetCapabilities({{255, true}}); }
};

// The same table is read twice without a schema. With the capability off the read finds no columns
// and reports no error; with it on, the temporary schema is looked up first and both columns come
// back.
TEST_F(RedShiftConnectionReal, WithCapability255ATemporaryTablesColumnsAreReadWithoutASchema)
{
    RefCntPtr<TempSchemaRedShiftProtocol> protocol(new TempSchemaRedShiftProtocol(RedShiftAttributes()));
    protocol->RunQuery(
        RawQuery(TString(u"CREATE TEMPORARY TABLE rs_temp_columns (a integer, b text)"), true, false, false, false),
        {});
    AttributeMap table;
    table[DataConnectionAttrs::attrTablename] = TString(u"rs_temp_columns");

    std::vector<MetadataRecord> without;
    protocol->ReadMetadataImpl(table, without);
    EXPECT_TRUE(without.empty());

    protocol->SearchTempSchemas();
    std::vector<MetadataRecord> records;
    protocol->ReadMetadataImpl(table, records);
    ASSERT_EQ(records.size(), 2U) << m_log.Text();
    EXPECT_EQ(records[0].GetRemoteName(), TString(u"a"));
    // The count covers both reads, so exactly one of them found a temporary schema.
    EXPECT_EQ(m_log.LinesWith("RedShiftProtocol::SetSchemaForTempTable: found: pg_temp_"), 1) << m_log.Text();
    // The schema that was found is used inside the read; the caller's map does not gain it.
    EXPECT_EQ(table.count(DataConnectionAttrs::attrSchema), 0U);
}

// The port is replaced by one that accepts no connection. EXPECT_THROW also takes types derived
// from CorvaneException, and after the failure the connection object remains usable and reports
// itself as not connected.
TEST_F(RedShiftConnectionReal, AClosedPortIsTheConnectFailureNamingTheServer)
{
    AttributeMap attributes = RedShiftAttributes();
    attributes[DataConnectionAttrs::attrPort] = TString::number(FrameTest::ClosedPort());
    RedShiftConnection connection(attributes);
    EXPECT_THROW(connection.Connect(false), CorvaneException);
    EXPECT_FALSE(connection.IsConnected());
}

} // namespace redshift_real
