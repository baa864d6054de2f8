// The data server's operations on the real layered protocol, registered for the layered class as
// the connector providers will register it: a definition file over the PostgreSQL fixture (file
// channel) and an inline SQLite connection (sync-client channel), rows compared with psql's and
// sqlite3's.
#include "dataserver/layered/LayeredProtocol.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "dataserver/layered/SQLProxyDialect.h"
#include "dataserver/layered/WebChannel.h"
#include "dataserver/server/DataServer.h"
#include "dataserver/server/DataSession.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/CorvaneCounters.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TCertificate.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cordata/BinaryTupleWriter.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/Message.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordata/SQLDialectDecorator.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/LogicalQueryXML.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "platform/corquery/QueryTableSpace.h"
#include "tests/platform/cormixins/TestOdbcProtocol.h"
#include "tests/support/DataServerFront.h"
#include "tests/support/DataServerReplies.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/LayeredDocuments.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLayeredProtocol.h"
#include "tests/support/XmlText.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace LayeredEndToEndTests {

// The SQL that fills the tables spells out the same 10000, so the two have to be changed together.
// It is also the upper bound for the number of blocks that PrepareAndRead asks for.
constexpr int kEndToEndRows = 10000;

using ServerReply = CorTest::DataServerReply;

ServerReply SendToServer(const char16_t *operation, const AttributeMap &request)
{
    return CorTest::SendToDataServer(operation, request);
}

TString RecordsDocument(const std::vector<MetadataRecord> &records)
{
    return CorTest::MetadataRecordsDocument(records);
}

QueryExpressionRef EndToEndField(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

// Project over the served relation, restricted to the projected fields: the shape a layered
// connection sends.
TString ProjectRestrictDocument(const std::vector<const char16_t *> &fields)
{
    // Each field is bound to itself and then listed again for the restriction. For id and amount
    // this gives a projection of id as id and amount as amount, restricted to id and amount in
    // that order.
    QueryBindings bindings;
    std::vector<FieldName> names;
    for (const char16_t *field : fields) {
        bindings.push_back({FieldName::ParseUnquoted(TString(field)), EndToEndField(field)});
        names.push_back(FieldName::ParseUnquoted(TString(field)));
    }
    QueryFunctionRef table = new RelationQueryFunction();
    QueryFunctionRef project = new ProjectQueryFunction(table, bindings);
    return CorTest::LayeredDocument(RestrictQueryFunction(project, names, 0));
}

// Runs the data server inside the test's own process. Requests go through create.xml, prepare.xml,
// results.dat, release.xml and delete.xml, and the rows are compared with those of the database's
// own client. A new fixture object is made for each test, so folder, pool and cache are not shared
// between tests.
class LayeredEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CorTest::RegisterDesktopDataSourcesOnce();
        // Row 100 has amount (100 % 97) * 1.5 = 4.5 and a NULL region, and row 101 has region
        // 'r2'. The amounts are multiples of 1.5, which a double holds exactly. The table is
        // dropped first because a suite derived from this fixture runs this step again.
        CorTest::PsqlRows("DROP TABLE IF EXISTS le2e_orders; CREATE TABLE le2e_orders (id integer, amount double "
                          "precision, region text); INSERT INTO le2e_orders SELECT g, (g % 97) * 1.5, CASE WHEN g % "
                          "10 = 0 THEN NULL ELSE 'r' || (g % 3) END FROM generate_series(1, 10000) AS g");
    }

    void SetUp() override
    {
        // The log goes to the test's own folder, so a search in it meets only what this test
        // caused.
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
        // Debug severity lets the detailed messages through as well, which makes the later search
        // for the password cover more than the default output.
        LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
        TestLayeredProtocol::RegisterRealProtocol();
        // The sessions take their protocols and cached results from these two objects. They have
        // to be in place before the first create.xml, and the test keeps its own references in
        // order to count the pool's protocols.
        DataSession::InitializeDefaultContext(m_pool, m_cache);
        // The counters belong to the whole process and may not stand at zero, so the tests compare
        // against the values found here.
        m_active = CorvaneCounters::ActiveSessions;
        m_inFlight = CorvaneCounters::SessionsInFlight;
    }
    void TearDown() override
    {
        // The default context is released while the fixture's pool and cache still exist, since
        // members are destroyed only after TearDown.
        DataSession::ReleaseDefaultContext();
        LogImpl::Get().Close();
        LogImpl::Get().SetMinimalAcceptedSeverity(TString());
    }

    std::string Log() { return CorTest::ReadOpenLogFile(m_folder / "log.txt"); }

    TPath WriteDefinition()
    {
        return WriteDefinition("le2e_orders",
            "<column name='[id]' datatype='integer' role='dimension'/>"
            "<column name='[amount]' datatype='real' role='measure'/>"
            "<column name='[region]' datatype='string' role='dimension'/>");
    }

    // A definition serving one PostgreSQL table with the columns as declared.
    TPath WriteDefinition(const std::string &table, const std::string &columns)
    {
        // Host, port, database and user go into the definition, but the password does not. It
        // travels separately in the keychain of the create request.
        const auto postgres = CorTest::PostgresFixture::Load();
        const std::string definition = "<?xml version='1.0' encoding='utf-8'?>\n<datasource name='le2e' version='18.1'>"
                                       "<connection class='genericodbc' odbc-driver='" +
            CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().postgresDriver) + "' server='" + postgres.host +
            "' port='" + std::to_string(postgres.port) + "' database='" + postgres.database + "' username='" +
            CorTest::XmlAttributeText(postgres.user) +
            "' odbc-connect-string-extras='BoolsAsChar=0'>"
            "<relation name='" +
            table + "' table='[public].[" + table + "]' type='table'/></connection>" + columns + "</datasource>";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the server opens it. A second call in the same test overwrites the
        // first definition.
        std::ofstream(m_folder / "orders.cds", std::ios::binary) << definition;
        return TPath(m_folder / "orders.cds");
    }

    static TString Keychain()
    {
        // The credential names the same class, server and port as the connection that
        // WriteDefinition writes, which ties the password to that connection.
        const auto postgres = CorTest::PostgresFixture::Load();
        return TString::fromUtf8("<keychain><credential class='genericodbc' server='" + postgres.host + "' port='" +
            std::to_string(postgres.port) + "' password='" + CorTest::XmlAttributeText(postgres.password) +
            "'/></keychain>");
    }

    // create.xml as a 1.2 client sends it, wire format 3.
    static AttributeMap CreateRequest(const TString &dataSource)
    {
        // The versions are sent in short form, "1.2" and "3", and the server answers them in full
        // as "1.2.0" and "3.0.0". Tests with an inline connection pass an empty data source and
        // take the keychain out again.
        return AttributeMap{{TString(DataSession::attrDataServerVersion), TString(u"1.2")},
            {TString(DataSession::attrWireFormat), TString(u"3")}, {TString(XMLTokens::attrDatasource), dataSource},
            {TString(u"keychain"), Keychain()}};
    }

    // The data source's columns, as "metadata.xml" answers them.
    static std::vector<MetadataRecord> ServedColumns(const TString &sessionId)
    {
        const ServerReply metadata = SendToServer(u"metadata.xml", {{TString(DataServer::attrSessionId), sessionId}});
        EXPECT_EQ(metadata.root, TString(u"result")) << metadata.detail.toUtf8();
        std::vector<MetadataRecord> columns;
        // The metadata answer may hold records of other classes too, and only those of columns are
        // to be sent back with prepare.xml.
        for (const MetadataRecord &record : metadata.records) {
            if (record.GetClass() == MetadataRecordClass::Column)
                columns.push_back(record);
        }
        return columns;
    }

    // prepare.xml, then results.dat of the given size until "all": the rows as text.
    std::vector<std::string> PrepareAndRead(const TString &sessionId, const TString &query,
        const std::vector<MetadataRecord> &columns, const AttributeMap &perRequest = AttributeMap())
    {
        // The caller's extra attributes go in first, so the session, the query and the records set
        // below win over entries of the same name.
        AttributeMap prepareRequest = perRequest;
        prepareRequest[TString(DataServer::attrSessionId)] = sessionId;
        prepareRequest[TString(DataServer::attrQuery)] = query;
        prepareRequest[TString(MetadataRecordFormatter::tagMetadataRecords)] = RecordsDocument(columns);
        const ServerReply prepared = SendToServer(u"prepare.xml", prepareRequest);
        EXPECT_EQ(prepared.root, TString(u"result")) << prepared.detail.toUtf8();
        const TString queryId = LookupString(prepared.attributes, TString(XMLTokens::attrId));
        const RefCntPtr<DataServer> server = DataServer::GetInstance();
        // The blocks are binary and do not describe themselves to this test, so they are decoded
        // by the columns that prepare.xml answered and not by those that were asked for.
        const BinaryTupleReader reader(prepared.records);
        std::vector<std::string> rows;
        m_blocksRead = 0;
        // The bound keeps a server that never reports "all" from hanging the test. If each block
        // brings at least one row, 10001 rounds are more than 10000 rows can need.
        for (std::size_t blocks = 0; blocks <= static_cast<std::size_t>(kEndToEndRows); ++blocks) {
            const ServerReply results = SendToServer(u"results.dat",
                {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), queryId},
                    {TString(XMLTokens::attrSize), TString(u"4096")}});
            EXPECT_EQ(results.root, TString(u"result")) << results.detail.toUtf8();
            if (results.root != u"result")
                break;
            // The reply holds only attributes, so the bytes are taken from the block that the
            // server stored for this session and query. It is decoded before the next results.dat
            // is sent.
            const RefCntPtr<QueryResult> block = server->GetQueryResult(sessionId, queryId);
            if (!block) {
                // Records the failure and leaves the loop, because there are no bytes to read. The
                // release below is still sent, so the query does not outlive the helper.
                ADD_FAILURE() << "no block stored";
                break;
            }
            std::vector<RefCntPtr<Tuple>> blockRows;
            reader.ReadTuples(block->m_bytes.data(), block->m_bytes.size(), blockRows);
            for (const RefCntPtr<Tuple> &row : blockRows)
                rows.push_back(CorTest::RowText(*row));
            ++m_blocksRead;
            // Tested only after the rows were taken, because the block that is marked as the last
            // one can carry rows itself.
            if (LookupString(results.attributes, TString(XMLTokens::attrAll)) == u"true")
                break;
        }
        const ServerReply released = SendToServer(
            u"release.xml", {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), queryId}});
        EXPECT_EQ(released.root, TString(u"result")) << released.detail.toUtf8();
        // After the release the server must have nothing left for this query id, neither the query
        // nor its last block.
        EXPECT_FALSE(server->GetQueryResult(sessionId, queryId));
        return rows;
    }

    CorTest::TempDir m_folder;
    // Made anew for each test, so the pooled and idle counts speak only of the protocols that this
    // test's sessions borrowed.
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    std::shared_ptr<QueryCacheService> m_cache = QueryCacheService::MakeNew(16, 100, true);
    std::int64_t m_active = 0;
    std::int64_t m_inFlight = 0;
    // The blocks the last PrepareAndRead fetched.
    std::size_t m_blocksRead = 0;
};

// Goes through a whole session on a definition file, from create to delete, and compares the rows,
// the counters, the pool and the log with what a finished session should leave.
TEST_F(LayeredEndToEnd, ADefinitionOfAPostgresTableServesThePsqlRowsAndLeavesNoSessionNorPassword)
{
    const ServerReply created = SendToServer(u"create.xml", CreateRequest(WriteDefinition().String()));
    ASSERT_EQ(created.root, TString(u"result")) << created.detail.toUtf8();
    EXPECT_EQ(LookupString(created.attributes, TString(DataSession::attrWireFormat)), TString(u"3.0.0"));
    EXPECT_EQ(LookupString(created.attributes, TString(DataSession::attrDataServerVersion)), TString(u"1.2.0"));
    const TString sessionId = LookupString(created.attributes, TString(DataServer::attrSessionId));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active + 1);
    // The session's protocol went back to the pool between the operations.
    ASSERT_GE(m_pool->GetPooledCount(), 1u);

    // The columns are asked for over the same session before the query is prepared, so prepare.xml
    // gets back the server's own description of them.
    const std::vector<std::string> rows =
        PrepareAndRead(sessionId, ProjectRestrictDocument({u"id", u"amount", u"region"}), ServedColumns(sessionId));
    const std::vector<std::string> psql = CorTest::PsqlRows("SELECT id, amount, region FROM le2e_orders");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kEndToEndRows));
    // Neither query asks for an order, so the rows are compared as multisets. Unlike a set, these
    // also notice a row that was delivered twice in place of another.
    EXPECT_EQ(
        std::multiset<std::string>(rows.begin(), rows.end()), std::multiset<std::string>(psql.begin(), psql.end()));
    // Rows that all arrived in one or two blocks would not have tried out the passage from block
    // to block.
    EXPECT_GT(m_blocksRead, 2u) << "the rows came in blocks of 4096";

    EXPECT_EQ(SendToServer(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
    // Sessions in flight are counted apart from active ones, so both have to return to the value
    // noted in SetUp.
    EXPECT_EQ(CorvaneCounters::SessionsInFlight, m_inFlight);
    // Every protocol the session borrowed is back in the pool.
    EXPECT_EQ(m_pool->GetIdleCount(), m_pool->GetPooledCount());
    const std::string log = Log();
    // Shows first that the protocol did write to this log. Without it, the search for the password
    // below would also pass on an empty file.
    EXPECT_NE(log.find("LayeredProtocol"), std::string::npos);
    EXPECT_EQ(log.find(CorTest::PostgresFixture::Load().password), std::string::npos) << "a password was logged";
}

// Here the request itself carries the connection, and the query is plain SQL. There is no
// definition file, no metadata request and no keychain.
TEST_F(LayeredEndToEnd, AnInlineSqliteConnectionServesTheSqliteRows)
{
    const std::filesystem::path database = m_folder / "inline.sqlite";
    // The rows include a NULL and a label with a quote in it, the two values that are most easily
    // damaged on the way through SQL text and binary blocks.
    CorTest::SqliteRows(database,
        "CREATE TABLE inline_items (id INTEGER, label VARCHAR(20)); INSERT INTO inline_items VALUES (1, 'one'), (2, "
        "NULL), (3, 'th''ree')");
    const AttributeMap connection = OdbcProtocolTesting::GenericSqliteAttributes(database);
    // Builds a connection element inside a sqlproxy element. Writing it with the formatter and not
    // by joining strings leaves the escaping of the path and the driver attributes to the
    // formatter.
    XMLStringFormatter encoder{TString(), TString()};
    encoder.OpenElement(TString(u"sqlproxy"));
    XMLFormatter::AttributeList list(connection.begin(), connection.end());
    encoder.OutputTag(TString(XMLTokens::tagConnection), list);
    encoder.CloseElement();
    AttributeMap request = CreateRequest(TString());
    // The keychain made by CreateRequest holds the PostgreSQL credential, which has no place in a
    // request for a SQLite file.
    request.erase(TString(u"keychain"));
    request[TString(SQLLayeredConstants::attrEncodedConnection)] = encoder.GetOutput();
    // The relation travels with each request; the query is the connection's own SQL.
    const AttributeMap relation{{TString(SQLLayeredConstants::attrEncodedRelation),
        TString(u"<sqlproxy><relation type='table' name='items' table='[inline_items]'/></sqlproxy>")}};
    const ServerReply created = SendToServer(u"create.xml", request);
    ASSERT_EQ(created.root, TString(u"result")) << created.detail.toUtf8();
    const TString sessionId = LookupString(created.attributes, TString(DataServer::attrSessionId));

    // The columns are written out by hand because this test never asks the session for its
    // metadata. The relation goes along with prepare.xml as an extra attribute.
    const std::vector<std::string> rows = PrepareAndRead(sessionId, TString(u"SELECT id, label FROM inline_items"),
        {MetadataRecord(MetadataRecordClass::Column, TString(u"id"), 0, DT_INTEGER),
            MetadataRecord(MetadataRecordClass::Column, TString(u"label"), 0, DT_STRING)},
        relation);
    const std::vector<std::string> sqlite = CorTest::SqliteRows(database, "SELECT id, label FROM inline_items");
    EXPECT_EQ(
        std::multiset<std::string>(rows.begin(), rows.end()), std::multiset<std::string>(sqlite.begin(), sqlite.end()));
    EXPECT_EQ(SendToServer(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
}

// A decimal of more digits than a double holds is read as its exact text; a definition that
// declares it real is served reals in every block, as psql converts them.
TEST_F(LayeredEndToEnd, AnExactDecimalColumnDeclaredRealIsServedAsRealsNotRefusedInEveryBlock)
{
    // Each product has ten decimals. Row 9999 holds 12344435556.4444433211, which is 21 digits,
    // while a double keeps about 17. Every tenth amount is NULL, so that case passes through the
    // conversion as well.
    CorTest::PsqlRows("DROP TABLE IF EXISTS le2e_amounts; CREATE TABLE le2e_amounts (id integer, amount "
                      "numeric(30,10), label text); INSERT INTO le2e_amounts SELECT g, CASE WHEN g % 10 = 0 THEN NULL "
                      "ELSE g * 1234567.0123456789 END, 'n' || g FROM generate_series(1, 10000) AS g");
    // The amount is declared real although the table stores an exact decimal, and the label
    // integer although it holds text such as 'n1'. The first mismatch can be converted and the
    // second cannot.
    const TPath definition = WriteDefinition("le2e_amounts",
        "<column name='[id]' datatype='integer' role='dimension'/>"
        "<column name='[amount]' datatype='real' role='dimension'/>"
        "<column name='[label]' datatype='integer' role='dimension'/>");
    const ServerReply created = SendToServer(u"create.xml", CreateRequest(definition.String()));
    ASSERT_EQ(created.root, TString(u"result")) << created.detail.toUtf8();
    const TString sessionId = LookupString(created.attributes, TString(DataServer::attrSessionId));
    const std::vector<MetadataRecord> columns = ServedColumns(sessionId);
    // Looked up by name, so the test does not depend on the order in which the server lists the
    // columns.
    const auto amount = std::find_if(columns.begin(), columns.end(),
        [](const MetadataRecord &column) { return column.GetLocalName().GetLeafValue() == u"amount"; });
    ASSERT_NE(amount, columns.end());
    EXPECT_EQ(amount->GetLocalType(), DT_REAL);

    // The label is left out of this query. Its wrong declaration does no harm as long as no query
    // asks for that column.
    const std::vector<std::string> rows =
        PrepareAndRead(sessionId, ProjectRestrictDocument({u"id", u"amount"}), columns);
    // The cast makes PostgreSQL round each decimal to a double itself, so both sides print the
    // same rounded value.
    const std::vector<std::string> psql = CorTest::PsqlRows("SELECT id, amount::double precision FROM le2e_amounts");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kEndToEndRows));
    EXPECT_EQ(
        std::multiset<std::string>(rows.begin(), rows.end()), std::multiset<std::string>(psql.begin(), psql.end()));
    EXPECT_GT(m_blocksRead, 2u);

    // Text that is no integer refuses the prepare of a column declared integer, naming it.
    const ServerReply refused = SendToServer(u"prepare.xml",
        {{TString(DataServer::attrSessionId), sessionId},
            {TString(DataServer::attrQuery), ProjectRestrictDocument({u"id", u"label"})},
            {TString(MetadataRecordFormatter::tagMetadataRecords), RecordsDocument(columns)}});
    EXPECT_EQ(refused.root, TString(u"exception"));
    EXPECT_NE(refused.detail.toUtf8().find("label"), std::string::npos) << refused.detail.toUtf8();
    // A refused prepare must not end the session: it can still be deleted in the ordinary way.
    EXPECT_EQ(SendToServer(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
}

// The sync client's channel connects to a database the request itself names: "temp-file" never
// makes the session delete it, not even inside the folder of the program's definition files.
TEST_F(LayeredEndToEnd, TempFileOnTheSyncClientChannelLeavesTheRequestsDatabase)
{
    // Has to come before MakeProgramTempFolder, which then makes its folder below the test's own
    // instead of in the machine's shared one.
    const CorTest::ScopedEnv temporaryFolder("TMPDIR", m_folder.StdPath().c_str());
    // The file lies in the very folder meant for the program's own definition files, so its
    // location alone would not protect it from being deleted.
    const std::filesystem::path database = MakeProgramTempFolder(kDefinitionFilesKind).StdPath() / "other.txt";
    CorTest::SqliteRows(database, "CREATE TABLE kept (id INTEGER); INSERT INTO kept VALUES (1)");
    XMLStringFormatter encoder{TString(), TString()};
    encoder.OpenElement(TString(u"sqlproxy"));
    const AttributeMap connection = OdbcProtocolTesting::GenericSqliteAttributes(database);
    encoder.OutputTag(
        TString(XMLTokens::tagConnection), XMLFormatter::AttributeList(connection.begin(), connection.end()));
    encoder.CloseElement();
    AttributeMap request = CreateRequest(TString());
    request.erase(TString(u"keychain"));
    request[TString(SQLLayeredConstants::attrEncodedConnection)] = encoder.GetOutput();
    // The flag and the database path are sent together, so the request holds everything a session
    // would need in order to find the file and delete it when it ends.
    request[TString(DataSession::attrTempFile)] = TString(u"1");
    request[TString(DataConnectionAttrs::attrDatabase)] = TString::fromUtf8(database.string());
    const ServerReply created = SendToServer(u"create.xml", request);
    ASSERT_EQ(created.root, TString(u"result")) << created.detail.toUtf8();
    const TString sessionId = LookupString(created.attributes, TString(DataServer::attrSessionId));
    EXPECT_EQ(SendToServer(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
    EXPECT_TRUE(std::filesystem::exists(database));
    // The file still being there is not enough, since it could have been emptied. The row has to
    // be readable as well.
    EXPECT_EQ(CorTest::SqliteRows(database, "SELECT id FROM kept"), std::vector<std::string>{"1"});
}

MetadataRecord TempTableColumn(const char16_t *name, DataType type)
{
    // The column keeps its plain name in the temporary table but is known to queries by its alias:
    // "id" becomes "X_id". JoinDocument relies on this to tell the two id columns apart.
    MetadataRecord column(MetadataRecordClass::Column, TString(name), 0, type);
    column.SetRemoteName(TString(name));
    column.SetRemoteAlias(TString(u"X_") + TString(name));
    return column;
}

// A column of a query's answer, by the name the query binds (the session binds it by its alias).
MetadataRecord ResultColumn(const char16_t *name, DataType type)
{
    MetadataRecord column(MetadataRecordClass::Column, TString(name), 0, type);
    column.SetRemoteName(TString(name));
    column.SetRemoteAlias(TString(name));
    return column;
}

// One block as "data-binary" carries it for "insertData.xml".
TString InsertBlock(const std::vector<MetadataRecord> &columns, const std::vector<RefCntPtr<Tuple>> &rows)
{
    // The block is binary and has to travel as the value of a request attribute, so it is turned
    // into base64 text.
    const std::vector<unsigned char> bytes = CorTest::InsertDataBlock(columns, rows);
    return Base64Encode(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).front();
}

TString LogicalQueryDocument(const LogicalQuery::LogicalOpRef &op)
{
    return CorTest::LayeredDocument(LogicalQuery::LogicalQuery(op, {}));
}

QueryExpressionRef EndToEndCall(const char16_t *name, std::vector<QueryExpressionRef> arguments)
{
    return new FunctionCallQueryExpression(TString(name), std::move(arguments));
}

// Temporary tables in both query forms the data server takes them in: logical queries (the flag
// on) and query functions (off).
class LayeredEndToEndTempTables : public LayeredEndToEnd
{
protected:
    // The base class sets up the server's context first. The options apply to the whole process,
    // which is why TearDown has to take them back.
    void SetUp() override
    {
        LayeredEndToEnd::SetUp();
        AppOptions::Map options;
        options.SetOptionValue(TString(corvane::appoptions::kDataserverTempTablesEnabled), TString(u"true"));
        options.SetOptionValue(TString(corvane::appoptions::kDataserverTempTablesAPIEnabled), TString(u"true"));
        AppConfig::GetInstance().SetAppOptions(options);
    }
    // Undoes the steps of SetUp in reverse order. The feature is turned off whichever form the
    // test used last, so later suites do not inherit it.
    void TearDown() override
    {
        FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        LayeredEndToEnd::TearDown();
    }

    // The flag decides which form the server takes, and m_logical which form the document helpers
    // write. They are changed together here so that the two cannot disagree.
    void UseLogicalQueries(bool logical)
    {
        m_logical = logical;
        if (logical)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLogicalQueryTempTables);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kLogicalQueryTempTables);
    }

    // The request is taken by value, so the caller's map stays as it is. Session and table name
    // are set last and replace any the caller gave. All requests use the one name "#labels", which
    // lets two sessions hold tables of the same name.
    static ServerReply OnTable(const char16_t *operation, const TString &sessionId, AttributeMap request = {})
    {
        request[TString(DataServer::attrSessionId)] = sessionId;
        request[TString(DataConnectionAttrs::attrTablename)] = TString(u"#labels");
        return SendToServer(operation, request);
    }

    // The top-0 query over the served relation that defines a temporary table, in the active form.
    TString TopZeroDocument() const
    {
        // A limit of 0 gives the query columns but no rows, so the table it defines starts out
        // empty. The relation is the one the session serves, under the name "sqlproxy".
        const QualifiedName proxy = QualifiedName::ParseUnquoted(TString(u"sqlproxy"));
        if (m_logical) {
            using namespace LogicalQuery;
            return LogicalQueryDocument(std::make_shared<TopNLogicalOp>(std::make_shared<RelationLogicalOp>(proxy), 0));
        }
        return CorTest::LayeredDocument(TopNQueryFunction(new TableQueryFunction(proxy), 0));
    }

    // The served relation joined with the temporary table on id, as id, label and amount.
    TString JoinDocument() const
    {
        // Both forms say the same: an inner join on id = X_id. The label is read from X_region,
        // because the texts were put into the temporary table's region column.
        const QualifiedName proxy = QualifiedName::ParseUnquoted(TString(u"sqlproxy"));
        const QualifiedName labels = QualifiedName::ParseUnquoted(TString(u"#labels"));
        const std::vector<LogicalQuery::LogicalExpRef> on{
            EndToEndCall(u"=", {EndToEndField(u"id"), EndToEndField(u"X_id")})};
        const QueryBindings fields{{FieldName::ParseUnquoted(TString(u"id")), EndToEndField(u"id")},
            {FieldName::ParseUnquoted(TString(u"label")), EndToEndField(u"X_region")},
            {FieldName::ParseUnquoted(TString(u"amount")), EndToEndField(u"amount")}};
        if (m_logical) {
            using namespace LogicalQuery;
            return LogicalQueryDocument(std::make_shared<ProjectLogicalOp>(
                std::make_shared<JoinLogicalOp>(std::make_shared<RelationLogicalOp>(proxy),
                    std::make_shared<RelationLogicalOp>(labels), QueryJoinType::Inner, on),
                fields));
        }
        return CorTest::LayeredDocument(
            ProjectQueryFunction(new JoinQueryFunction(new TableQueryFunction(proxy), new TableQueryFunction(labels),
                                     QueryJoinType::Inner, on),
                fields));
    }

    // A failed ASSERT leaves only this helper and not the test, so a caller that cannot go on
    // without the table has to check HasFatalFailure.
    void CreateTempTable(const TString &sessionId, const std::vector<MetadataRecord> &columns) const
    {
        const ServerReply created = OnTable(u"createTable.xml", sessionId,
            {{TString(DataServer::attrQuery), TopZeroDocument()},
                {TString(MetadataRecordFormatter::tagMetadataRecords), RecordsDocument(columns)}});
        ASSERT_EQ(created.root, TString(u"result")) << created.detail.toUtf8();
    }

    // Gives the names in the order of the answer, so a comparison with a list checks the order of
    // the columns too.
    static std::vector<TString> TempTableColumnNames(const TString &sessionId)
    {
        const ServerReply metadata = OnTable(u"metadata.xml", sessionId);
        std::vector<TString> names;
        for (const MetadataRecord &record : metadata.records)
            names.push_back(record.GetRemoteName());
        return names;
    }

    bool m_logical = false;
};

// Runs the life of a temporary table once for each query form: create, fill, join, compare with a
// second session, drop and create again. Each round ends both of its sessions, so the next one
// starts from the same state.
TEST_F(LayeredEndToEndTempTables, AFilledTemporaryTableJoinsThePostgresTableAndEachSessionSeesOnlyItsOwn)
{
    const TPath definition = WriteDefinition();
    // The VALUES list repeats the rows inserted below. The ids of the table end at 10000, so 20000
    // finds no partner and two rows remain: 7 with 7 * 1.5 = 10.5, and 9001 with 77 * 1.5 = 115.5.
    const std::vector<std::string> psql =
        CorTest::PsqlRows("SELECT o.id, t.label, o.amount FROM le2e_orders o JOIN (VALUES (7, 'seven'), (9001, "
                          "'it''s 9001'), (20000, 'none')) AS t(id, label) ON o.id = t.id");
    for (const bool logical : {true, false}) {
        SCOPED_TRACE(logical ? "logical queries" : "query functions");
        UseLogicalQueries(logical);
        const TString sessionId =
            LookupString(SendToServer(u"create.xml", CreateRequest(definition.String())).attributes,
                TString(DataServer::attrSessionId));
        ASSERT_FALSE(sessionId.empty());
        const std::vector<MetadataRecord> columns{
            TempTableColumn(u"id", DT_INTEGER), TempTableColumn(u"region", DT_STRING)};
        CreateTempTable(sessionId, columns);
        if (HasFatalFailure())
            return;

        // The id ties the next two requests together: the rows are sent to this inserter, and the
        // commit has to name the same one.
        const TString inserter = LookupString(
            OnTable(u"makeDataInserter.xml", sessionId).attributes, TString(DataSession::attrDataInserterId));
        ASSERT_FALSE(inserter.empty());
        // Each tuple follows the order of the columns above, first the integer and then the
        // string. The quote in the second label must arrive as data and not end a string in the
        // SQL.
        const std::vector<RefCntPtr<Tuple>> rows{
            new Tuple({DataValue(7), DataValue(GetUnknownCollation(), TString(u"seven"))}),
            new Tuple({DataValue(9001), DataValue(GetUnknownCollation(), TString(u"it's 9001"))}),
            new Tuple({DataValue(20000), DataValue(GetUnknownCollation(), TString(u"none"))})};
        const ServerReply inserted = OnTable(u"insertData.xml", sessionId,
            {{TString(DataSession::attrDataInserterId), inserter},
                {TString(u"data-binary"), InsertBlock(columns, rows)}});
        ASSERT_EQ(inserted.root, TString(u"result")) << inserted.detail.toUtf8();
        // The rows have to be committed before the join is prepared, since the insert is complete
        // only with this step.
        const ServerReply committed =
            OnTable(u"commitInsertData.xml", sessionId, {{TString(DataSession::attrDataInserterId), inserter}});
        ASSERT_EQ(committed.root, TString(u"result")) << committed.detail.toUtf8();

        // The join as SQL joins the two tables.
        const std::vector<std::string> joined = PrepareAndRead(sessionId, JoinDocument(),
            {ResultColumn(u"id", DT_INTEGER), ResultColumn(u"label", DT_STRING), ResultColumn(u"amount", DT_REAL)});
        EXPECT_EQ(std::multiset<std::string>(joined.begin(), joined.end()),
            std::multiset<std::string>(psql.begin(), psql.end()));

        // A second session with equal attributes sees none of it, and keeps its own.
        const TString otherId = LookupString(SendToServer(u"create.xml", CreateRequest(definition.String())).attributes,
            TString(DataServer::attrSessionId));
        ASSERT_FALSE(otherId.empty());
        // The second session was made from the same definition and request, yet asking it for
        // "#labels" must fail before it has created a table of that name.
        EXPECT_NE(OnTable(u"metadata.xml", otherId).root, TString(u"result"));
        // From here on both sessions hold a "#labels", with different columns. The two checks
        // below would fail if either session saw the other's table.
        CreateTempTable(otherId, {TempTableColumn(u"code", DT_STRING)});
        EXPECT_EQ(TempTableColumnNames(otherId), std::vector<TString>{TString(u"code")});
        EXPECT_EQ(TempTableColumnNames(sessionId), (std::vector<TString>{TString(u"id"), TString(u"region")}));

        // Dropped and re-created with other columns: the metadata names the new ones.
        EXPECT_EQ(OnTable(u"dropTable.xml", sessionId).root, TString(u"result"));
        CreateTempTable(sessionId, {TempTableColumn(u"id", DT_INTEGER), TempTableColumn(u"extra", DT_REAL)});
        // The old column "region" must be gone. A description kept from before the drop would
        // still name it.
        EXPECT_EQ(TempTableColumnNames(sessionId), (std::vector<TString>{TString(u"id"), TString(u"extra")}));

        for (const TString &session : {sessionId, otherId})
            EXPECT_EQ(
                SendToServer(u"delete.xml", {{TString(DataServer::attrSessionId), session}}).root, TString(u"result"));
        // Checked in each round, so a session left open in one query form is reported under that
        // form.
        EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
    }
}

// Over loopback to the data-server front, whose sessions run on the real layered protocol too:
// our protocol → web channel → front → data server → file channel → PostgreSQL.
constexpr const char *kLoopbackTable = "le2e_loopback";
// The front stores the definition under this name, and the clients send the same name as their
// database attribute.
constexpr const char *kLoopbackDefinition = "le2e_loopback.cds";
constexpr const char *kLoopbackSql = "SELECT id, amount, region FROM le2e_loopback";

// Starts a data-server front on the loopback address, in the same process as the test. The front's
// certificate is made known to the client and the system's proxy settings are bypassed, so that
// HTTP and HTTPS both reach the front directly.
class LayeredLoopbackFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // libcurl's global set-up is done here, before the front and the web channels start their
        // work.
        curl_global_init(CURL_GLOBAL_ALL);
        CorTest::RegisterDesktopDataSourcesOnce();
        // Row 10 has amount 10 * 2.5 = 25 and region 'l2', and row 9 has a NULL region. The
        // multipliers differ from those of the in-process table, so rows from the wrong table
        // would not match.
        CorTest::PsqlRows("DROP TABLE IF EXISTS le2e_loopback; CREATE TABLE le2e_loopback (id integer, amount double "
                          "precision, region text); INSERT INTO le2e_loopback SELECT g, (g % 89) * 2.5, CASE WHEN g % "
                          "9 = 0 THEN NULL ELSE 'l' || (g % 4) END FROM generate_series(1, 10000) AS g");
    }

    void SetUp() override
    {
        TestLayeredProtocol::RegisterRealProtocol();
        // The served fields named as the in-process definition names them.
        std::string definition = CorTest::PostgresTableDefinition(kLoopbackTable);
        // The columns go directly before the last closing tag. If the tag were not found, insert
        // would throw, because the position would lie beyond the end of the string.
        definition.insert(definition.rfind("</datasource>"),
            "<column name='[id]' datatype='integer' role='dimension'/><column name='[amount]' datatype='real' "
            "role='measure'/><column name='[region]' datatype='string' role='dimension'/>");
        m_front.AddDefinition(kLoopbackDefinition, definition);
        const std::filesystem::path stores = m_folder.StdPath() / "stores";
        std::filesystem::create_directories(stores / "Root");
        // The front's certificate comes from an authority of its own. Placed in the Root folder of
        // a private store, it lets the HTTPS client verify the front without touching the
        // machine's certificates.
        std::ofstream(stores / "Root" / "certificates.pem") << m_front.CaCertificatePem();
        TCertificate::SetStoresFolderForTesting(TPath(stores));
        // Returns an empty proxy for each address, so a proxy configured on the machine cannot
        // take the loopback requests elsewhere.
        TNetworkProxy::SetSystemProxySourceForTesting([](const TString &) { return TNetworkProxy(); });
        m_active = CorvaneCounters::ActiveSessions;
    }
    void TearDown() override
    {
        // Store folder and proxy source are settings of the whole process and would otherwise stay
        // in force for the suites that follow.
        TNetworkProxy::SetSystemProxySourceForTesting(nullptr);
        TCertificate::SetStoresFolderForTesting(TPath());
    }

    // A layered connection's attributes naming the front's definition; small result pieces.
    AttributeMap RemoteAttributes(const char16_t *channel) const
    {
        // The port is known only once the front is running. The database variables are included so
        // that a test can show the web channel leaving them out, and the size keeps the pieces
        // small enough to need many results.dat requests.
        return AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
            {TString(SQLLayeredConstants::attrChannel), TString(channel)},
            {TString(DataConnectionAttrs::attrServer), TString(u"127.0.0.1")},
            {TString(DataConnectionAttrs::attrPort), TString::number(static_cast<unsigned>(m_front.Port()))},
            {TString(DataConnectionAttrs::attrDirectory), TString(u"/ds")},
            {TString(DataConnectionAttrs::attrDatabase), TString::fromUtf8(kLoopbackDefinition)},
            {TString(XMLTokens::attrSize), TString(u"4096")},
            {TString(DataConnectionAttrs::attrDatabaseVariables), TString(u"<variables/>")}};
    }

    static std::vector<MetadataRecord> Columns(LayeredProtocol &protocol)
    {
        std::vector<MetadataRecord> records;
        protocol.ReadMetadata(AttributeMap(), records);
        std::vector<MetadataRecord> columns;
        for (const MetadataRecord &record : records) {
            if (record.GetClass() == MetadataRecordClass::Column)
                columns.push_back(record);
        }
        return columns;
    }

    static std::multiset<std::string> Rows(LayeredProtocol &protocol, const std::vector<MetadataRecord> &columns)
    {
        // A failure may come from RunQuery or from fetching a tuple. Neither is caught here, so
        // the helper that expects a failure sees both.
        const RefCntPtr<TupleSource> source = protocol.RunQuery(
            RawQuery(ProjectRestrictDocument({u"id", u"amount", u"region"}), false, false, false, true), columns);
        std::multiset<std::string> rows;
        while (source->HasMoreTuples())
            rows.insert(CorTest::RowText(*source->NextTuple()));
        return rows;
    }

    // The query's rows cannot be read: the failure that ends it is a link failure.
    static void ExpectLinkFailureReadingRows(LayeredProtocol &protocol, const std::vector<MetadataRecord> &columns)
    {
        try {
            Rows(protocol, columns);
            // Records the failure without throwing, so it cannot be taken for the expected
            // exception. One that is not a DataSourceException leaves the helper and fails the
            // test.
            ADD_FAILURE() << "nothing raised";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure);
        }
    }

    static std::multiset<std::string> PsqlLoopbackRows()
    {
        const std::vector<std::string> rows = CorTest::PsqlRows(kLoopbackSql);
        return std::multiset<std::string>(rows.begin(), rows.end());
    }

    // The session documents the front received, in order, with the session each named.
    std::vector<std::pair<std::string, std::string>> SessionDocuments() const
    {
        std::vector<std::pair<std::string, std::string>> documents;
        // A create.xml request has no session to name yet, so its id is read from the answer,
        // while the other two name it in the request. Other documents are left out, so the list
        // shows only how sessions begin, run queries and end.
        for (const CorTest::DataServerFrontRequest &request : m_front.Requests()) {
            if (request.document == "create.xml")
                documents.emplace_back(request.document, request.AnswerAttribute(kSessionIdName));
            else if (request.document == "prepare.xml" || request.document == "delete.xml")
                documents.emplace_back(request.document, request.Parameter(kSessionIdName));
        }
        return documents;
    }

    static CorTest::DataServerFrontScript Answer(unsigned status, std::string body)
    {
        // Each script stands in for one answer of the front: after a single one the next request
        // is served normally, and two in a row spoil two requests.
        CorTest::DataServerFrontScript script;
        script.status = status;
        script.body = std::move(body);
        return script;
    }

    static constexpr const char *kSessionIdName = "session-id";

    CorTest::TempDir m_folder;
    CorTest::DataServerFront m_front{CorTest::RealLayeredFrontOptions("/ds")};
    std::int64_t m_active = 0;
};

class LayeredEndToEndOverLoopback : public LayeredLoopbackFixture, public ::testing::WithParamInterface<bool>
{
protected:
    // The test parameter chooses the scheme: false is plain HTTP and true is HTTPS. Both run
    // against the same front.
    const char16_t *Channel() const
    {
        return GetParam() ? SQLLayeredConstants::channelHTTPS : SQLLayeredConstants::channelHTTP;
    }
};

INSTANTIATE_TEST_SUITE_P(Schemes, LayeredEndToEndOverLoopback, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Https" : "Http"; });

// Looks at the requests the front received, because what the web channel sent cannot be read from
// the protocol, whose own attributes are changed after the channel took its copy.
TEST_P(LayeredEndToEndOverLoopback, HttpAndHttpsOpenARemoteSessionWithoutTheDatabaseVariables)
{
    {
        // The inner block is there to end the protocol's life. Its release closes the remote
        // session, and the checks on delete.xml below depend on that.
        const RefCntPtr<LayeredProtocol> remote(new LayeredProtocol(RemoteAttributes(Channel())));
        ASSERT_NE(dynamic_cast<const LayeredProtocolNs::WebChannel *>(remote->GetChannel()), nullptr);
        // The front's server runs in this process, so its sessions show up in the same counter
        // that the test reads.
        EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active + 1);
        // Normalised after the channel took its copy.
        EXPECT_EQ(remote->GetConnectionInfo().count(TString(XMLTokens::attrSize)), 0u);
    }
    const std::vector<CorTest::DataServerFrontRequest> creates = m_front.RequestsFor("create.xml");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates.front().tls, GetParam());
    // The web channel took the attributes before normalising, without the database variables.
    EXPECT_FALSE(creates.front().Has(TString(DataConnectionAttrs::attrDatabaseVariables).toUtf8()));
    // The size is gone from the protocol's own attributes, as checked above, but was sent to the
    // server. This proves that the channel copied the attributes first.
    EXPECT_EQ(creates.front().Parameter("size"), "4096");
    EXPECT_FALSE(creates.front().AnswerAttribute(kSessionIdName).empty());
    // The remote session ended with the protocol.
    const std::vector<CorTest::DataServerFrontRequest> deletes = m_front.RequestsFor("delete.xml");
    ASSERT_EQ(deletes.size(), 1u);
    // The session that is ended has to be the very one that create.xml opened, not just any.
    EXPECT_EQ(deletes.front().Parameter(kSessionIdName), creates.front().AnswerAttribute(kSessionIdName));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
}

// Compares three sources of the same rows: the front over the network, a file channel in this
// process, and psql.
TEST_P(LayeredEndToEndOverLoopback, TheFrontServesTheRowsTheFileChannelServesInProcess)
{
    std::multiset<std::string> remoteRows;
    {
        const RefCntPtr<LayeredProtocol> remote(new LayeredProtocol(RemoteAttributes(Channel())));
        remoteRows = Rows(*remote, Columns(*remote));
        EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active + 1);
    }
    // The same definition on this process's own file channel, in a session of its own as the data
    // server's sessions run it (the file channel keeps its temporary tables per session).
    std::multiset<std::string> localRows;
    {
        // Gives the local protocol a session context of its own for the length of this block. The
        // object is declared first, so it outlives the protocol, which is destroyed before the
        // former context returns.
        const SessionContextRestorer session(RefCntPtr<SessionContext>(new SessionContext()));
        // Opens the front's own definition file by its full path, so the two protocols differ in
        // the channel and not in the data.
        const RefCntPtr<LayeredProtocol> local(new LayeredProtocol(
            {{TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
                {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelFile)},
                {TString(DataConnectionAttrs::attrDatabase),
                    TString::fromUtf8((m_front.DefinitionFolder() / kLoopbackDefinition).string())}}));
        localRows = Rows(*local, Columns(*local));
    }

    // The count is checked on its own because two empty results would also be equal to each other.
    EXPECT_EQ(remoteRows.size(), static_cast<std::size_t>(kEndToEndRows));
    EXPECT_EQ(remoteRows, localRows);
    EXPECT_EQ(remoteRows, PsqlLoopbackRows());

    const std::vector<CorTest::DataServerFrontRequest> requests = m_front.Requests();
    // Without any requests the loop below would pass without having checked anything.
    ASSERT_FALSE(requests.empty());
    for (const CorTest::DataServerFrontRequest &request : requests)
        EXPECT_EQ(request.tls, GetParam()) << request.document;
    EXPECT_GT(m_front.CountOf("results.dat"), 10u) << "the rows came in small pieces";
    // The web channel took the attributes before normalising, without the database variables.
    const CorTest::DataServerFrontRequest create = m_front.RequestsFor("create.xml").front();
    EXPECT_FALSE(create.Has(TString(DataConnectionAttrs::attrDatabaseVariables).toUtf8()));
    EXPECT_EQ(create.Parameter("size"), "4096");
    // The remote session ended with the protocol.
    EXPECT_EQ(m_front.CountOf("delete.xml"), 1u);
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
}

// Connects through SQLLayeredConnection instead of using the protocol directly, and checks what
// the connection takes over from the remote side: its dialect, its query version and its data
// source record.
TEST_P(LayeredEndToEndOverLoopback, ALayeredConnectionAdoptsTheRemoteDialectBehindAProxyAndTheRecordNamesIt)
{
    // As the connector registration will register the class.
    DataConnectionImpls::Register(
        TString(SQLLayeredConstants::valueClassAttr),
        [](const AttributeMap &attributes) -> RefCntPtr<DataConnection> {
            return new SQLLayeredConnection(attributes);
        },
        nullptr, nullptr);
    // The factory picks the class by the class attribute, so it depends on the registration just
    // above.
    const RefCntPtr<DataConnection> connection = DataConnectionFactory(RemoteAttributes(Channel()));
    auto *layered = dynamic_cast<SQLLayeredConnection *>(connection.get());
    ASSERT_NE(layered, nullptr);
    layered->Connect(false);
    LayeredProtocol *protocol = AsLayeredProtocol(layered->GetProtocolIfAvailable());
    ASSERT_NE(protocol, nullptr);
    ASSERT_NE(dynamic_cast<const LayeredProtocolNs::WebChannel *>(protocol->GetChannel()), nullptr);

    // The remote source's dialect, behind a proxy made for the remote data server's version.
    const auto *proxy = dynamic_cast<const SQLProxyDialect *>(layered->GetDialect());
    ASSERT_NE(proxy, nullptr);
    // The wrapped dialect has to be the same object that the protocol offers. The next two checks
    // then rule out the data engine's dialect and confirm the class of the source behind the
    // front.
    EXPECT_EQ(proxy->GetWrappedDialect(), protocol->GetBaseDialect());
    EXPECT_NE(proxy->GetWrappedDialect(), DataEngineDialect::Singleton());
    EXPECT_EQ(proxy->GetWrappedDialect()->GetClass(), TString(u"genericodbc"));
    EXPECT_EQ(GetProxyServerVersion(layered->GetBaseDialect()), protocol->GetServerVersion());
    EXPECT_EQ(layered->GetQueryVersion(), protocol->GetQueryVerison());

    // The data source record read through the connection's protocol names this connection.
    std::vector<MetadataRecord> records;
    // Read through the connection's open protocol and not through the one the test holds, because
    // the record is expected to describe this connection.
    layered->GetOpenProtocol().ReadMetadata(AttributeMap(), records);
    const auto record = std::find_if(records.begin(), records.end(), [](const MetadataRecord &candidate) {
        return candidate.GetClass() == MetadataRecordClass::DataSource &&
            candidate.HasAttribute(XMLTokens::attrDatasource);
    });
    ASSERT_NE(record, records.end());
    DOM document;
    // The record's attribute holds a whole data source as XML text, so it is parsed before the
    // connection element in it can be looked at.
    ASSERT_TRUE(document.SetFromXMLString(record->GetAttribute(XMLTokens::attrDatasource).GetString(), TString()));
    const DOMElement *dataSource = document.GetElement(TString(XMLTokens::attrDatasource));
    ASSERT_NE(dataSource, nullptr);
    const DOMElement *named = dataSource->GetChild(TString(XMLTokens::tagConnection));
    ASSERT_NE(named, nullptr);
    // Class, channel, server and database are those of the layered connection and not of the
    // PostgreSQL connection that the definition behind the front names.
    EXPECT_EQ(
        named->GetAttribute(TString(DataConnectionAttrs::attrClass)), TString(SQLLayeredConstants::valueClassAttr));
    EXPECT_EQ(named->GetAttribute(TString(SQLLayeredConstants::attrChannel)), TString(Channel()));
    EXPECT_EQ(named->GetAttribute(TString(DataConnectionAttrs::attrServer)), TString(u"127.0.0.1"));
    EXPECT_EQ(named->GetAttribute(TString(DataConnectionAttrs::attrDatabase)), TString::fromUtf8(kLoopbackDefinition));
    EXPECT_FALSE(named->HasAttribute(TString(DataConnectionAttrs::attrPassword)));
    layered->Disconnect();
}

using LayeredEndToEndRetry = LayeredLoopbackFixture;

// One unreadable answer to prepare.xml makes the protocol open a new channel and run the query
// once more, without the caller noticing anything but the changed channel.
TEST_F(LayeredEndToEndRetry, AMalformedPrepareAnswerIsRunAgainOnAFreshSessionWhoseRowsReturn)
{
    const RefCntPtr<LayeredProtocol> remote(new LayeredProtocol(RemoteAttributes(SQLLayeredConstants::channelHTTP)));
    const std::vector<MetadataRecord> columns = Columns(*remote);
    // Kept only for comparing addresses. The protocol releases this channel during the retry, so
    // it must not be dereferenced afterwards.
    const LayeredProtocolNs::Channel *first = remote->GetChannel();
    // The status is 200, so the failure comes from the body, which is no valid answer, and not
    // from the HTTP status.
    m_front.Script("prepare.xml", Answer(200, "this is no answer"));
    EXPECT_EQ(Rows(*remote, columns), PsqlLoopbackRows());
    EXPECT_NE(remote->GetChannel(), first);

    // Taken while the protocol is still alive, so the list does not yet hold the delete.xml of the
    // second session.
    const auto documents = SessionDocuments();
    ASSERT_GE(documents.size(), 5u);
    const std::vector<std::string> names{
        documents[0].first, documents[1].first, documents[2].first, documents[3].first, documents[4].first};
    // The new session is created before the old one is deleted. Both channels exist at the same
    // time for a moment, which is why their addresses are sure to differ.
    EXPECT_EQ(
        names, (std::vector<std::string>{"create.xml", "prepare.xml", "create.xml", "delete.xml", "prepare.xml"}));
    const std::string firstSession = documents[0].second;
    const std::string secondSession = documents[2].second;
    EXPECT_FALSE(firstSession.empty());
    EXPECT_NE(firstSession, secondSession);
    EXPECT_EQ(documents[1].second, firstSession);
    // The first session is deleted as the old channel is released, and the rows come from the second.
    EXPECT_EQ(documents[3].second, firstSession);
    EXPECT_EQ(documents[4].second, secondSession);
}

// The retry happens once. When it fails too, the caller gets the failure, but the channel opened
// for the retry is kept and used by the next query.
TEST_F(LayeredEndToEndRetry, TwoMalformedAnswersRaiseTheSecondFailureAndKeepTheFreshChannel)
{
    const RefCntPtr<LayeredProtocol> remote(new LayeredProtocol(RemoteAttributes(SQLLayeredConstants::channelHTTP)));
    const std::vector<MetadataRecord> columns = Columns(*remote);
    const LayeredProtocolNs::Channel *first = remote->GetChannel();
    // The first answer spoils the original attempt and the second spoils its retry. Nothing is
    // left for the later query, which the front serves normally.
    m_front.Script("prepare.xml", Answer(200, "first spoiled answer"));
    m_front.Script("prepare.xml", Answer(200, "second spoiled answer"));
    ExpectLinkFailureReadingRows(*remote, columns);
    const LayeredProtocolNs::Channel *fresh = remote->GetChannel();
    EXPECT_NE(fresh, first);
    // One create.xml for the first connection and one for the retry. A third would mean that the
    // second failure had opened yet another session.
    EXPECT_EQ(m_front.CountOf("create.xml"), 2u);

    // The fresh channel serves the next query on its own session.
    EXPECT_EQ(Rows(*remote, columns), PsqlLoopbackRows());
    EXPECT_EQ(remote->GetChannel(), fresh);
    EXPECT_EQ(m_front.CountOf("create.xml"), 2u);
    const auto documents = SessionDocuments();
    ASSERT_FALSE(documents.empty());
    EXPECT_EQ(documents.back().first, "prepare.xml");
    // The last query has to name the session that the retry opened, which confirms that the kept
    // channel still works with its own session.
    EXPECT_EQ(documents.back().second, m_front.RequestsFor("create.xml").back().AnswerAttribute(kSessionIdName));
}

// Kept as the retry rule has it: the fresh session of a retry has none of the first session's
// temporary tables, so a query naming one fails there, and that second failure is raised.
TEST_F(LayeredEndToEndRetry, AQueryNamingATemporaryTableFailsAgainOnTheFreshSessionWithTheSecondError)
{
    const RefCntPtr<SQLLayeredConnection> connection(
        new SQLLayeredConnection(RemoteAttributes(SQLLayeredConstants::channelHTTP)));
    connection->Connect(false);
    // Inline rows become a temporary table of the remote session.
    connection->SetCapability(14, true);
    // The inline relation has a single column k with the rows 5 and 11, and is joined to the
    // served relation on id = k.
    const QueryColumns keys{MetadataRecord(MetadataRecordClass::Column, TString(u"k"), 20, DT_INTEGER)};
    const QueryFunctionRef join = new JoinQueryFunction(
        new TableQueryFunction(QualifiedName::ParseUnquoted(TString(SQLLayeredConstants::valueClassAttr))),
        new TuplesQueryFunction(keys, {new Tuple({DataValue(int64_t(5))}), new Tuple({DataValue(int64_t(11))})}),
        QueryJoinType::Inner,
        {EndToEndCall(u"=",
            {new IdentifierQueryExpression(FieldName::ParseGlobal(TString(u"[id]"))),
                new IdentifierQueryExpression(FieldName::ParseGlobal(TString(u"[k]")))})});
    const FieldName id = FieldName::ParseUnquoted(TString(u"id"));
    const QueryFunctionRef function = new RestrictQueryFunction(
        new ProjectQueryFunction(join, {{id, new IdentifierQueryExpression(FieldName::ParseGlobal(TString(u"[id]")))}}),
        {id}, 0);
    SQLQuery query;
    // Formatting already talks to the server: the temporary table is created and filled here,
    // before any query is run. The two assertions below rest on that.
    connection->FormatQueryFunction(query, function, QueryTableSpace(), new ProtocolState(), QualifiedName());
    const std::vector<CorTest::DataServerFrontRequest> tables = m_front.RequestsFor("createTable.xml");
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(m_front.CountOf("commitInsertData.xml"), 1u);
    // The program chooses the table's name itself, so the test reads it from the request in order
    // to look for it in the error message later.
    const std::string tempTable = tables.front().Parameter("tablename");
    ASSERT_FALSE(tempTable.empty());

    LayeredProtocol *protocol = AsLayeredProtocol(connection->GetProtocolIfAvailable());
    ASSERT_NE(protocol, nullptr);
    const LayeredProtocolNs::Channel *first = protocol->GetChannel();
    // Scripted only after the table exists, so the spoiled answer hits the query that names it.
    // The retry then runs on a session that does not know the table.
    m_front.Script("prepare.xml", Answer(200, "this is no answer"));
    const std::vector<MetadataRecord> columns{
        MetadataRecord(MetadataRecordClass::Column, TString(u"id"), 3, DT_INTEGER)};
    try {
        protocol->RunQuery(RawQuery(query.GetQueryString(), QC_DATA, false, false, false, true), columns);
        ADD_FAILURE() << "the fresh session knew the temporary table";
    } catch (const DataSourceException &failure) {
        const std::string message = failure.GetConcatenatedMessages().toUtf8();
        // The text belongs to the failure of the first attempt. Finding it here would mean that
        // the second failure had been hidden behind the first.
        EXPECT_EQ(message.find("Malformed response"), std::string::npos) << "the first failure was raised: " << message;
        // Leading '#' signs are cut from the name before the search, so the message may give the
        // name with or without them.
        EXPECT_NE(message.find(tempTable.substr(tempTable.find_first_not_of('#'))), std::string::npos) << message;
    }
    EXPECT_NE(protocol->GetChannel(), first) << "the fresh channel stays";
    const std::vector<CorTest::DataServerFrontRequest> prepares = m_front.RequestsFor("prepare.xml");
    ASSERT_EQ(prepares.size(), 2u);
    const std::vector<CorTest::DataServerFrontRequest> creates = m_front.RequestsFor("create.xml");
    ASSERT_EQ(creates.size(), 2u);
    // The second prepare really did go to the new session and was answered there with status 500,
    // so the error comes from that session and not from a script.
    EXPECT_EQ(prepares.back().Parameter(kSessionIdName), creates.back().AnswerAttribute(kSessionIdName));
    EXPECT_EQ(prepares.back().status, 500u);
    EXPECT_EQ(m_front.CountOf("createTable.xml"), 1u) << "the table is not made again";
    connection->Disconnect();
}

// An exception document of type General counts as a link failure for the protocol, so it is
// retried like an unreadable answer, once for each call.
TEST_F(LayeredEndToEndRetry, AServerErrorOfType4ArrivesAsALinkFailureAndIsRetriedOnce)
{
    const RefCntPtr<LayeredProtocol> remote(new LayeredProtocol(RemoteAttributes(SQLLayeredConstants::channelHTTP)));
    const std::vector<MetadataRecord> columns = Columns(*remote);
    m_front.Script("prepare.xml",
        Answer(500,
            "<?xml version='1.0' encoding='utf-8'?><exception name='remote failure' "
            "type='General'/>"));
    EXPECT_EQ(Rows(*remote, columns), PsqlLoopbackRows());
    const std::vector<CorTest::DataServerFrontRequest> prepares = m_front.RequestsFor("prepare.xml");
    ASSERT_EQ(prepares.size(), 2u);
    // The first attempt received the scripted error and the second a real answer, which shows that
    // the retry sent the query again.
    EXPECT_EQ(prepares.front().status, 500u);
    EXPECT_EQ(prepares.back().status, 200u);
    EXPECT_EQ(m_front.CountOf("create.xml"), 2u);

    // A second type-4 error in the same call is raised, as a link failure.
    m_front.Script("prepare.xml", Answer(500, "<?xml version='1.0'?><exception name='again' type='General'/>"));
    m_front.Script("prepare.xml", Answer(500, "<?xml version='1.0'?><exception name='again' type='General'/>"));
    ExpectLinkFailureReadingRows(*remote, columns);
    // The sessions add up to three: the first connection, the retry of the first call, and the
    // retry of the second. Each call gets one retry of its own, whatever earlier calls used.
    EXPECT_EQ(m_front.CountOf("create.xml"), 3u);
}

} // namespace LayeredEndToEndTests
