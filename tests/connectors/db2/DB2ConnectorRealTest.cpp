// The DB2 connector over psqlodbc listed under DB2's driver names, against a look-alike of DB2's
// catalogue in the PostgreSQL fixture's database. PostgreSQL refuses "VALUES 1", so the platform
// probe answers z/OS there; capability 360 customised off gives the Linux, Unix and Windows path.
// The look-alike answers per login role: cor_user's user tables report IDENTITY, cor_brace's
// database is French Canadian, and only cor_user, its owner, may read the accelerator table.
#include "connectors/db2/BigSQLConnection.h"
#include "connectors/db2/BigSQLDialect.h"
#include "connectors/db2/DB2Connection.h"
#include "connectors/db2/DB2Dialect.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/PsqlRows.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace db2connector_real {

using namespace FrameTest;

// Capability numbers the connector reads while it connects. With 360 set beforehand the platform
// probe has nothing to decide; left alone, the probe's answer picks z/OS or the Linux path. With
// 361 on beforehand the accelerator counts as present and its table is not queried.
constexpr int kServerIsZOS = 360;
constexpr int kAcceleratorKnown = 361;

// Made once per database under a lock, whichever program gets there first.
const char kLookAlike[] = R"SQL(
BEGIN;
SELECT pg_advisory_xact_lock(6802);
CREATE SCHEMA IF NOT EXISTS sysibm;
CREATE SCHEMA IF NOT EXISTS "SYSIBM";
CREATE SCHEMA IF NOT EXISTS syscat;
CREATE SCHEMA IF NOT EXISTS sysibmadm;
CREATE SCHEMA IF NOT EXISTS sysaccel;
CREATE SCHEMA IF NOT EXISTS "SysMixed";
CREATE SCHEMA IF NOT EXISTS session;
CREATE SCHEMA IF NOT EXISTS db2_empty;
CREATE TABLE IF NOT EXISTS sysibm.sysdummy1 (ibmreqd char(1));
CREATE TABLE IF NOT EXISTS sysibm.systables (name text, creator text, type char(1));
CREATE TABLE IF NOT EXISTS "SYSIBM"."SYSTABLES" ("NAME" text, "CREATOR" text, "TYPE" char(1));
CREATE TABLE IF NOT EXISTS syscat.tables_by_role (role name, ownertype char(1), collationname_orderby text);
CREATE OR REPLACE VIEW syscat.tables AS SELECT ownertype, collationname_orderby FROM syscat.tables_by_role
    WHERE role = current_user;
CREATE TABLE IF NOT EXISTS sysibmadm.dbcfg_by_role (role name, name text, value text);
CREATE OR REPLACE VIEW sysibmadm.dbcfg AS SELECT name, value FROM sysibmadm.dbcfg_by_role WHERE role = current_user;
CREATE TABLE IF NOT EXISTS sysaccel.sysacceleratedtables (name text);
CREATE TABLE IF NOT EXISTS "SysMixed".hidden_table (id int);
CREATE TABLE IF NOT EXISTS session.hidden_table (id int);
CREATE TABLE IF NOT EXISTS db2_canary (id int);
CREATE TABLE IF NOT EXISTS testv1_bigsql (id int, label text);
DELETE FROM sysibm.sysdummy1;
INSERT INTO sysibm.sysdummy1 VALUES ('Y');
DELETE FROM "SYSIBM"."SYSTABLES";
INSERT INTO "SYSIBM"."SYSTABLES" VALUES ('ORDERS', 'O''NEIL', 'T'), ('VIEWED', 'O''NEIL', 'V'),
    ('SECRET', 'OTHER', 'T'), (NULL, 'O''NEIL', 'T');
DELETE FROM syscat.tables_by_role;
INSERT INTO syscat.tables_by_role VALUES ('cor_user', 'U', 'IDENTITY');
DELETE FROM sysibmadm.dbcfg_by_role;
INSERT INTO sysibmadm.dbcfg_by_role VALUES ('cor_brace', 'territory', 'CA'), ('cor_brace', 'country', '2');
GRANT USAGE ON SCHEMA sysibm, "SYSIBM", syscat, sysibmadm, sysaccel TO cor_brace, cor_special;
GRANT SELECT ON ALL TABLES IN SCHEMA sysibm, "SYSIBM", syscat, sysibmadm TO cor_brace, cor_special;
REVOKE ALL ON sysaccel.sysacceleratedtables FROM PUBLIC, cor_brace, cor_special;
COMMIT
)SQL";

// Picks one of the fixture's three logins. The look-alike's views filter by current_user, so the
// role decides which rows of the catalogue a connection sees. Special is wanted just for its
// password.
enum class Role { User, Brace, Special };

// Reads the fixture afresh on each call and turns it into the attributes a DB2 data source would
// carry. The class attribute is what selects the connector, so another DB2-like class can reuse
// this map by changing that one entry.
AttributeMap DB2Attributes(Role role = Role::User)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    // Any role but User and Brace falls through to the special login. The password below is chosen
    // by the same chain in the same order; a new role has to be added to both, or a name would go
    // out with another login's password.
    const std::string user = role == Role::User ? postgres.user
        : role == Role::Brace                   ? postgres.braceUser
                                                : postgres.specialUser;
    const std::string password = role == Role::User ? postgres.password
        : role == Role::Brace                       ? postgres.bracePassword
                                                    : postgres.specialPassword;
    return AttributeMap{{DataConnectionAttrs::attrClass, DB2Constants::valueClassAttr},
        {DataConnectionAttrs::attrServer, TString::fromUtf8(postgres.host)},
        {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
        {DataConnectionAttrs::attrDatabase, TString::fromUtf8(postgres.database)},
        {DataConnectionAttrs::attrUsername, TString::fromUtf8(user)},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(password)}};
}

// Its collation load within reach of the tests.
class LoadingDB2Connection : public DB2Connection
{
public:
    using DB2Connection::DB2Connection;
    using DB2Connection::LoadDefaultCollation;
};

// One fixture class stands behind three suite names, made by the aliases further down. GoogleTest
// runs SetUpTestSuite for each suite, so what it does must bear repeating in one process as well
// as in several.
class DB2RealBase : public ::testing::Test
{
protected:
    // Data sources are registered and PGHOST is set before a case opens its first connection. The
    // final 1 lets setenv replace a PGHOST inherited from the shell, which could point the driver
    // at another server.
    static void SetUpTestSuite()
    {
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
        // psqlodbc reads no "Hostname": libpq takes the host from here.
        ::setenv("PGHOST", CorTest::PostgresFixture::Load().host.c_str(), 1);
        // Tables are created where missing, while their rows are deleted and inserted again on
        // each run. That happens in one transaction, so a program reading meanwhile sees the old
        // rows or the new ones, not an empty table; the advisory lock lasts until the COMMIT. Both
        // sysibm and "SYSIBM" exist because PostgreSQL folds unquoted names to lower case and
        // keeps quoted ones as written, and the connector sends both kinds.
        CorTest::PsqlRows(kLookAlike);
    }
    // The session must hold the pool before Connected() is called, since connections of the case
    // take their protocols through it. The protocol groups are process-wide state and are cleared
    // on both sides of a case, so that one case does not influence the next.
    void SetUp() override
    {
        DataConnection::ForgetProtocolGroupsForTesting();
        m_session->SetProtocolPool(m_pool);
    }
    // Runs before the members are destroyed, so the protocols are closed while the pool, the
    // session and the log still exist.
    void TearDown() override
    {
        m_pool->CloseAllProtocols();
        DataConnection::ForgetProtocolGroupsForTesting();
    }

    // A connection of the role, connected, with the platform given when it is.
    RefCntPtr<LoadingDB2Connection> Connected(Role role, std::optional<bool> zos = std::nullopt)
    {
        // Connect comes last: customisations must first be allowed, and capabilities set after
        // connecting would come too late to steer the choice of platform.
        RefCntPtr<LoadingDB2Connection> connection(new LoadingDB2Connection(DB2Attributes(role)));
        connection->SetAllowableCustomizations();
        // Tests whether a value was given, not what it is: false still enters and asks for the
        // Linux path. Without a value neither the customisation nor the capability is touched, and
        // the probe decides.
        if (zos) {
            connection->SetCapabilityCustomization(kServerIsZOS, *zos);
            connection->SetCapability(kServerIsZOS, *zos);
        }
        connection->Connect(false);
        return connection;
    }

    // Joins columns 1 and 2 of a table list, schema and table name, and leaves out column 0, the
    // catalog. A row for O'NEIL and ORDERS becomes "O'NEIL.ORDERS". It reads the source to its
    // end, so a source can be passed once.
    static std::vector<TString> TableNames(TupleSource &rows)
    {
        std::vector<TString> names;
        while (rows.HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows.NextTuple();
            names.push_back(row->GetDataValue(1).GetString() + u"." + row->GetDataValue(2).GetString());
        }
        return names;
    }

    // Members are built in this order and destroyed in reverse. The log comes first so that it
    // outlives the session and the pool, and the restorer follows m_session because its
    // initialiser uses it.
    PlatformLog m_log;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

using DB2ConnectorReal = DB2RealBase;

// No platform is given, so the probe runs and is refused. Being z/OS then leads to the accelerator
// query, which cor_brace may not run, and that leaves the base dialect.
TEST_F(DB2ConnectorReal, ARefusedPlatformProbeIsZOSWithItsDialectAndBinaryCollation)
{
    const RefCntPtr<LoadingDB2Connection> connection = Connected(Role::Brace);
    EXPECT_EQ(connection->GetServerOS(), DB2Connection::ZOS);
    EXPECT_EQ(connection->GetDialect(), DB2ZOSDialect::Singleton());
    EXPECT_EQ(m_log.LinesWith("Connected to DB2 version \""), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("DB2 appears to be running on Z/OS."), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("No IDAA appliance detected. Using base DB2 z/OS dialect."), 1) << m_log.Text();
    // Starting from the unknown collation shows that the load itself set the binary one. On z/OS
    // it does so without looking at the system tables, hence no line about detecting it there.
    Collation collation = GetUnknownCollation();
    connection->LoadDefaultCollation(connection->GetProtocol(), collation);
    EXPECT_EQ(collation, GetBinaryCollation());
    EXPECT_EQ(m_log.LinesWith("DetectCollationFromSystemTable"), 0) << m_log.Text();
}

// Covers both sources of the collation on Linux, in the order the connector tries them: first the
// collation of user tables in syscat.tables, then the territory in sysibmadm.dbcfg.
TEST_F(DB2ConnectorReal, OnLinuxTheUserTablesOrTheTerritoryGiveTheCollation)
{
    const RefCntPtr<LoadingDB2Connection> identity = Connected(Role::User, false);
    EXPECT_EQ(identity->GetServerOS(), DB2Connection::LUW);
    // PostgreSQL 15 reads as a version above 9.7.
    EXPECT_EQ(identity->GetDialect(), DB2Cobra97Dialect::Singleton());
    Collation collation = GetUnknownCollation();
    identity->LoadDefaultCollation(identity->GetProtocol(), collation);
    EXPECT_EQ(collation, GetBinaryCollation());

    // cor_brace has no row in tables_by_role, so syscat.tables is empty for it and the load goes
    // on to the database configuration. Territory "CA" with country 2 gives French Canadian; "CA"
    // alone would not tell French from English.
    const RefCntPtr<LoadingDB2Connection> canadian = Connected(Role::Brace, false);
    Collation french = GetUnknownCollation();
    canadian->LoadDefaultCollation(canadian->GetProtocol(), french);
    EXPECT_EQ(french.GetName(), TString(u"LFR_RCA"));
    EXPECT_EQ(m_log.LinesWith("Server territory \"CA\" country 2 recognized as"), 1) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("server variable \"territory\" = CA"), 1) << m_log.Text();
}

// The second Connect meets a link that is already open and checks it instead of finding it stale.
// A failed check could still end in a working connection, so the absence of the log line is tested
// as well as IsConnected.
TEST_F(DB2ConnectorReal, TheStaleCheckAndTheServerTimeRunOnTheLookAlike)
{
    const RefCntPtr<LoadingDB2Connection> connection = Connected(Role::User, false);
    connection->Connect(true);
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(m_log.LinesWith("failed its probe"), 0) << m_log.Text();
    const DataValue time = connection->GetServerTime();
    EXPECT_EQ(time.GetDataType(), DT_DATETIME);
    EXPECT_FALSE(time.IsSpecial());
}

// ODBC encloses a connection string value with special characters in braces and doubles a closing
// brace inside it. Were it left single, the value would end early and the rest of the password
// would be read as further keywords, so a successful login shows the quoting held.
TEST_F(DB2ConnectorReal, APasswordThatWouldEndABracedValueLogsIn)
{
    const RefCntPtr<LoadingDB2Connection> connection = Connected(Role::Special, false);
    EXPECT_TRUE(connection->IsConnected());
}

TEST_F(DB2ConnectorReal, SystemAndSessionSchemasStayOutOfTableLists)
{
    const RefCntPtr<LoadingDB2Connection> connection = Connected(Role::User, false);
    const RefCntPtr<TupleSource> rows = connection->GetOpenProtocol().EnumerateTables(AttributeMap());
    const std::vector<TString> names = TableNames(*rows);
    // Makes sure the list is not empty before the loop below, which would pass on a list without
    // entries.
    EXPECT_NE(std::find(names.begin(), names.end(), TString(u"public.db2_canary")), names.end());
    for (const TString &name : names) {
        // The prefix is compared without regard to case, which covers sysibm, "SYSIBM" and
        // "SysMixed" alike. The session check includes the dot, so only the schema of exactly that
        // name is meant.
        EXPECT_FALSE(name.left(3).EqualsNoCase(u"sys")) << name.toUtf8();
        EXPECT_FALSE(name.startsWith(u"session.")) << name.toUtf8();
    }
}

// PostgreSQL has no schema called O'NEIL, so the driver's own table list comes back empty and the
// connector turns to SYSTABLES. Of the four rows there only ORDERS has the right creator, type T
// and a name.
TEST_F(DB2ConnectorReal, ASchemaWithoutTablesIsReadFromTheCatalogueWithItsNameAsOneLiteral)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const RefCntPtr<LoadingDB2Connection> connection = Connected(Role::User, false);
    // The size is noted before the lists are read, so the search below starts past statements that
    // earlier cases left in the log.
    const std::uintmax_t logStart = postgres.StatementLogSize();
    const RefCntPtr<TupleSource> rows =
        connection->GetOpenProtocol().EnumerateTables(AttributeMap{{DataConnectionAttrs::attrSchema, u"O'NEIL"}});
    // Tables only, a NULL name skipped.
    EXPECT_EQ(TableNames(*rows), std::vector<TString>{TString(u"O'NEIL.ORDERS")});

    // The leading quote would close the literal if it were sent single. Doubled, it stays inside:
    // '); DROP TABLE db2_canary; -- is sent as '''); DROP TABLE db2_canary; --' and matches no
    // creator.
    const TString injection(u"'); DROP TABLE db2_canary; --");
    const RefCntPtr<TupleSource> none =
        connection->GetOpenProtocol().EnumerateTables(AttributeMap{{DataConnectionAttrs::attrSchema, injection}});
    EXPECT_TRUE(TableNames(*none).empty());
    // The canary holds no rows, so the expected answer is a count of 0. A dropped table would make
    // the query fail rather than count 0.
    EXPECT_EQ(CorTest::PsqlRows("SELECT count(*) FROM db2_canary"), std::vector<std::string>{"0"});
    const std::string log = postgres.ReadStatementLog(logStart);
    EXPECT_NE(log.find("\"CREATOR\"='O''NEIL'"), std::string::npos) << log;
    EXPECT_NE(log.find("\"CREATOR\"='''); DROP TABLE db2_canary; --'"), std::string::npos) << log;
}

// MEDIAN stays in the process's z/OS dialect once found: each case runs in a process of its own.
using DB2ConnectorAccelerator = DB2RealBase;

// Logs in as the table's owner, the one role whose accelerator query succeeds. The function is
// added to the singleton dialect itself, so a connection that finds no accelerator shares it
// afterwards.
TEST_F(DB2ConnectorAccelerator, AReadableAcceleratorTableAddsMedianForEveryLaterConnection)
{
    // Fails if an earlier case in the same process has already added MEDIAN, in which case the
    // checks below would prove nothing.
    EXPECT_FALSE(DB2ZOSDialect::Singleton()->GetFunctionSet().HasFunction(TString(u"MEDIAN")));
    const RefCntPtr<LoadingDB2Connection> first = Connected(Role::User);
    EXPECT_EQ(m_log.LinesWith("IDAA appliance detected. Adding support for additional functions."), 1) << m_log.Text();
    EXPECT_TRUE(first->GetDialect()->GetFunctionSet().HasFunction(TString(u"MEDIAN")));
    // A later z/OS connection without the table still writes MEDIAN.
    const RefCntPtr<LoadingDB2Connection> later = Connected(Role::Brace);
    EXPECT_EQ(later->GetDialect(), DB2ZOSDialect::Singleton());
    EXPECT_TRUE(later->GetDialect()->GetFunctionSet().HasFunction(TString(u"MEDIAN")));
}

TEST_F(DB2ConnectorAccelerator, CapabilityOnSkipsTheAcceleratorQuery)
{
    // cor_brace may not read the accelerator table: had the query run, it would have found none.
    RefCntPtr<LoadingDB2Connection> connection(new LoadingDB2Connection(DB2Attributes(Role::Brace)));
    // Set before Connect and without a customisation. The platform is still probed and found to be
    // z/OS; only the accelerator query is skipped.
    connection->SetCapability(kAcceleratorKnown, true);
    connection->Connect(false);
    EXPECT_EQ(m_log.LinesWith("No IDAA appliance detected"), 0) << m_log.Text();
    // The refusal's log line also contains "IDAA appliance detected.", so the text that follows it
    // is needed to tell the two apart.
    EXPECT_EQ(m_log.LinesWith("IDAA appliance detected. Adding support for additional functions."), 1) << m_log.Text();
    EXPECT_TRUE(connection->GetDialect()->GetFunctionSet().HasFunction(TString(u"MEDIAN")));
}

// The read is refused for lack of rights, and the connector takes that as having no accelerator:
// the connection still succeeds, with the base dialect.
TEST_F(DB2ConnectorAccelerator, NoAcceleratorTableLeavesMedianOut)
{
    const RefCntPtr<LoadingDB2Connection> connection = Connected(Role::Brace);
    EXPECT_EQ(m_log.LinesWith("No IDAA appliance detected. Using base DB2 z/OS dialect."), 1) << m_log.Text();
    EXPECT_FALSE(connection->GetDialect()->GetFunctionSet().HasFunction(TString(u"MEDIAN")));
}

// BigSQL over the same look-alike: DB2's driver, its own dialect, no platform probe, and the test
// data set's rewriter given what it asks for.
using BigSQLConnectorReal = DB2RealBase;

// Changes the class and nothing else, so BigSQL reaches the same server as cor_user, the default
// role.
AttributeMap BigSQLAttributes()
{
    AttributeMap attributes = DB2Attributes();
    attributes[DataConnectionAttrs::attrClass] = BigSQLConstants::valueClassAttr;
    return attributes;
}

// Keeps the table names it was given and drops every column but the first; relations it is given
// become the one test table.
class RecordingRewriter : public SQLMetadataRewriter
{
public:
    // Ignores the relation it receives and answers with testv1_bigsql each time, so a caller's
    // relation under that name can only have come through here.
    RefCntPtr<SQLRelation> RewriteSQLRelation(const RefCntPtr<SQLRelation> &) override
    {
        ++relations;
        return new SQLTableRelation(TString(), TString(u"testv1_bigsql"), QualifiedName({u"testv1_bigsql"}), {}, {});
    }
    void RewriteSQLRelationNames(const RelationNames &names, RelationNames &rewritten) override { rewritten = names; }
    void RewriteMetadata(const TString &table, std::vector<MetadataRecord> &records) override
    {
        tables.push_back(table);
        // Noted before the cut, so it tells what the server listed and not what is left over.
        columnsGiven.push_back(records.size());
        // The minimum keeps an empty list empty: two records become one, none stay none. A plain
        // resize to 1 would add a blank record.
        records.resize(std::min<std::size_t>(records.size(), 1));
    }

    // Counts calls for relations. The two lists below grow together, one entry for each call of
    // RewriteMetadata.
    int relations = 0;
    std::vector<TString> tables;
    std::vector<std::size_t> columnsGiven;
};

// Connects twice so that the reconnect is covered too. The program's log gives the version and
// driver lines; the server's statement log shows which statements were really sent.
TEST_F(BigSQLConnectorReal, ItConnectsThroughDB2sDriverWithItsOwnDialectAndNoPlatformProbe)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const std::uintmax_t logStart = postgres.StatementLogSize();
    RefCntPtr<BigSQLConnection> connection(new BigSQLConnection(BigSQLAttributes()));
    connection->Connect(false);
    connection->Connect(true);
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(connection->GetDialect(), BigSQLDialect::Singleton());
    EXPECT_NE(dynamic_cast<BigSQLProtocol *>(&connection->GetOpenProtocol()), nullptr);
    // One line each connect.
    EXPECT_EQ(m_log.LinesWith("Connected to BigInsights version \""), 2) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("DB2 appears to be running"), 0) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("DRIVER=IBM DB2 ODBC DRIVER - "), 2) << m_log.Text();
    const std::string log = postgres.ReadStatementLog(logStart);
    // PostgreSQL logs statements as they were written, so these searches depend on the upper case
    // the connectors use. The SYSDUMMY1 query is the one expected to arrive, while DB2's platform
    // probe and accelerator query are not.
    EXPECT_EQ(log.find("VALUES 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("SYSACCEL"), std::string::npos) << log;
    EXPECT_NE(log.find("SELECT 1 FROM SYSIBM.SYSDUMMY1"), std::string::npos) << log;
}

// Reads the same columns twice, without and then with a rewriter, and afterwards passes a relation
// through it. The table goes in as testv1_bigsql and reaches the rewriter as TESTV1_BIGSQL.
TEST_F(BigSQLConnectorReal, TheTestRewriterGetsTheUpperCasedTableAndTheColumnsTheServerListed)
{
    const RefCntPtr<RecordingRewriter> rewriter(new RecordingRewriter);
    RefCntPtr<BigSQLConnection> connection(new BigSQLConnection(BigSQLAttributes()));
    connection->Connect(false);
    const AttributeMap table{
        {DataConnectionAttrs::attrSchema, u"public"}, {DataConnectionAttrs::attrTablename, u"testv1_bigsql"}};
    std::vector<MetadataRecord> records;
    // Without a rewriter the columns pass as they are.
    connection->GetOpenProtocol().ReadMetadata(table, records);
    // The look-alike's table has two columns, id and label.
    EXPECT_EQ(records.size(), 2u);

    SQLMetadataRewriterPool::Register(BigSQLConstants::valueClassAttr, rewriter);
    // Reuses the filled records on purpose. The rewriter is given 2 records, not 4, so a second
    // read replaces the earlier ones instead of adding to them.
    connection->GetOpenProtocol().ReadMetadata(table, records);
    connection->SetRelation(
        new SQLTableRelation(TString(), TString(u"testv1_other"), QualifiedName({u"testv1_other"}), {}, {}));
    // The rewriter pool is shared by the process. Unregistering comes after both uses but before
    // the checks, so that the ASSERT below cannot return early and leave the rewriter in place for
    // later cases.
    SQLMetadataRewriterPool::Register(BigSQLConstants::valueClassAttr, nullptr);
    EXPECT_EQ(rewriter->tables, std::vector<TString>{u"TESTV1_BIGSQL"});
    EXPECT_EQ(rewriter->columnsGiven, std::vector<std::size_t>{2});
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(rewriter->relations, 1);
    // The relation set was testv1_other; finding testv1_bigsql shows that the connection kept what
    // the rewriter returned.
    const auto *relation = dynamic_cast<const SQLTableRelation *>(connection->GetRelation().get());
    ASSERT_NE(relation, nullptr);
    EXPECT_EQ(relation->GetName(), u"testv1_bigsql");
}

} // namespace db2connector_real
