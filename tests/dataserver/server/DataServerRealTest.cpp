// The data server's operation documents end to end over the PostgreSQL fixture, as the live-query
// proxy sends them: the rows a client decodes from the stored blocks equal what psql gives.
#include "dataserver/server/DataServer.h"

#include "platform/corcore/CorvaneCounters.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/dataserver/server/DataSessionRealFixture.h"
#include "tests/support/DataServerReplies.h"
#include "tests/support/PsqlRows.h"

#include <cstdlib>

namespace DataServerRealTests {

using namespace DataSessionReal;

constexpr const char *kRowsTable = "dsrv_rows";
constexpr const char *kRowsSql = "SELECT id, amount, label FROM dsrv_rows ORDER BY id";
constexpr std::size_t kRowCount = 10000;

using Reply = CorTest::DataServerReply;

Reply Send(const char16_t *operation, const AttributeMap &request)
{
    return CorTest::SendToDataServer(operation, request);
}

TString Attribute(const Reply &reply, const char16_t *name)
{
    return LookupString(reply.attributes, TString(name));
}

class DataServerSessionsReal : public Fixture
{
protected:
    static void SetUpTestSuite()
    {
        CorTest::PsqlRows("DROP TABLE IF EXISTS dsrv_rows; CREATE TABLE dsrv_rows AS SELECT g AS id,"
                          " (g * 1.25)::numeric(12,2) AS amount, 'r''' || g || ' \"\xC3\xA9\"' AS label"
                          " FROM generate_series(1, 10000) g");
    }
    void SetUp() override
    {
        Fixture::SetUp();
        m_active = CorvaneCounters::ActiveSessions;
        m_inFlight = CorvaneCounters::SessionsInFlight;
    }

    // "create.xml" as the proxy sends it: a definition file, the client's versions, the fixture.
    static AttributeMap CreateRequest()
    {
        AttributeMap request = PostgresRequest({{DataSession::attrWireFormat, TString(u"3")}});
        request[TString(DataSession::attrDataServerVersion)] = TString(u"1.2");
        request[TString(XMLTokens::attrDatasource)] = TString(u"/data/sales.cds");
        return request;
    }

    static TString Create()
    {
        const Reply created = Send(u"create.xml", CreateRequest());
        EXPECT_EQ(created.root, TString(u"result")) << created.detail.toUtf8();
        return Attribute(created, DataServer::attrSessionId);
    }

    static Reply Prepare(const TString &sessionId, const char *sql, const TString &queryId = TString())
    {
        const Reply metadata = Send(u"metadata.xml",
            {{TString(DataServer::attrSessionId), sessionId},
                {TString(DataConnectionAttrs::attrTablename), TString::fromUtf8(kRowsTable)}});
        AttributeMap request{{TString(DataServer::attrSessionId), sessionId},
            {TString(DataServer::attrQuery), TString::fromUtf8(sql)},
            {TString(MetadataRecordFormatter::tagMetadataRecords), MetadataDocument(metadata.records)}};
        if (!queryId.empty())
            request[TString(XMLTokens::attrId)] = queryId;
        return Send(u"prepare.xml", request);
    }

    std::int64_t m_active = 0;
    std::int64_t m_inFlight = 0;
};

TEST_F(DataServerSessionsReal, CreatePrepareResultsReleaseDeleteServeThePsqlRows)
{
    const Reply created = Send(u"create.xml", CreateRequest());
    ASSERT_EQ(created.root, TString(u"result")) << created.detail.toUtf8();
    EXPECT_EQ(Attribute(created, DataSession::attrWireFormat), TString(u"3.0.0"));
    EXPECT_EQ(Attribute(created, DataSession::attrDataServerVersion), TString(u"1.2.0"));
    const TString sessionId = Attribute(created, DataServer::attrSessionId);
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active + 1);

    const Reply prepared = Prepare(sessionId, kRowsSql);
    ASSERT_EQ(prepared.root, TString(u"result")) << prepared.detail.toUtf8();
    const TString queryId = Attribute(prepared, XMLTokens::attrId);
    EXPECT_EQ(queryId, sessionId + u"-q0.dat");
    EXPECT_EQ(Attribute(prepared, XMLTokens::attrAll), TString(u"false"));
    ASSERT_EQ(prepared.records.size(), 3u);

    const RefCntPtr<DataServer> server = DataServer::GetInstance();
    const BinaryTupleReader reader(prepared.records);
    std::vector<std::string> rows;
    std::size_t blocks = 0;
    for (bool all = false; !all && blocks <= kRowCount;) {
        const Reply results = Send(u"results.dat",
            {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), queryId},
                {TString(XMLTokens::attrSize), TString(u"4096")}});
        ASSERT_EQ(results.root, TString(u"result")) << results.detail.toUtf8();
        EXPECT_EQ(Attribute(results, XMLTokens::attrId), queryId);
        all = Attribute(results, XMLTokens::attrAll) == u"true";
        const RefCntPtr<QueryResult> block = server->GetQueryResult(queryId);
        ASSERT_TRUE(block);
        std::vector<RefCntPtr<Tuple>> blockRows;
        reader.ReadTuples(block->m_bytes.data(), block->m_bytes.size(), blockRows);
        ASSERT_FALSE(blockRows.empty());
        for (const RefCntPtr<Tuple> &row : blockRows)
            rows.push_back(CorTest::RowText(*row));
        ++blocks;
    }
    EXPECT_GT(blocks, 2u);
    const std::vector<std::string> psql = CorTest::PsqlRows(kRowsSql);
    ASSERT_EQ(rows.size(), psql.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // psql writes the numeric with its scale ("1.25", "2.50"); we write the value.
        const std::size_t firstBar = psql[row].find('|');
        const std::size_t secondBar = psql[row].find('|', firstBar + 1);
        const double theirAmount =
            std::strtod(psql[row].substr(firstBar + 1, secondBar - firstBar - 1).c_str(), nullptr);
        const std::size_t ourFirst = rows[row].find('|');
        const std::size_t ourSecond = rows[row].find('|', ourFirst + 1);
        const double ourAmount = std::strtod(rows[row].substr(ourFirst + 1, ourSecond - ourFirst - 1).c_str(), nullptr);
        ASSERT_EQ(rows[row].substr(0, ourFirst), psql[row].substr(0, firstBar)) << row;
        ASSERT_EQ(ourAmount, theirAmount) << row;
        ASSERT_EQ(rows[row].substr(ourSecond), psql[row].substr(secondBar)) << row;
    }

    const Reply released =
        Send(u"release.xml", {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), queryId}});
    EXPECT_EQ(released.root, TString(u"result")) << released.detail.toUtf8();
    EXPECT_FALSE(server->GetQueryResult(queryId));
    EXPECT_EQ(Send(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
    EXPECT_EQ(CorvaneCounters::SessionsInFlight, m_inFlight);
}

TEST_F(DataServerSessionsReal, QueryIdsCountTheSessionsPreparesAndReleaseDropsTheBlockFirst)
{
    const TString sessionId = Create();
    EXPECT_EQ(Attribute(Prepare(sessionId, "SELECT id FROM dsrv_rows WHERE id <= 3"), XMLTokens::attrId),
        sessionId + u"-q0.dat");
    EXPECT_EQ(
        Attribute(Prepare(sessionId, "SELECT id FROM dsrv_rows WHERE id <= 3", TString(u"mine")), XMLTokens::attrId),
        TString(u"mine"));
    EXPECT_EQ(Attribute(Prepare(sessionId, "SELECT id FROM dsrv_rows WHERE id <= 3"), XMLTokens::attrId),
        sessionId + u"-q2.dat");
    const TString current = sessionId + u"-q2.dat";
    const AttributeMap results{{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), current}};
    ASSERT_EQ(Send(u"results.dat", results).root, TString(u"result"));
    const RefCntPtr<DataServer> server = DataServer::GetInstance();
    ASSERT_TRUE(server->GetQueryResult(current));

    // An old or wrong id is the session's refusal; the stored block of the current query stays.
    const Reply old = Send(u"results.dat",
        {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), TString(u"mine")}});
    EXPECT_EQ(old.detail, TString(u"GetResults: Bad tuple source"));
    EXPECT_TRUE(server->GetQueryResult(current));

    // Releasing an id the session does not have fails in the session, after the block of that id
    // went: the block of the current query is gone once it is released.
    server->StoreQueryResult(TString(u"mine"), RefCntPtr<QueryResult>(new QueryResult()));
    const Reply wrongRelease = Send(u"release.xml",
        {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), TString(u"mine")}});
    EXPECT_EQ(wrongRelease.detail, TString(u"CloseQuery: Bad tuple source"));
    EXPECT_FALSE(server->GetQueryResult(TString(u"mine")));
    EXPECT_EQ(Send(u"release.xml", results).root, TString(u"result"));
    EXPECT_FALSE(server->GetQueryResult(current));
    EXPECT_EQ(Send(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
}

TEST_F(DataServerSessionsReal, AWrongPasswordLeavesNoSessionAndALostBackendDropsTheSession)
{
    AttributeMap wrongPassword = CreateRequest();
    wrongPassword[TString(DataConnectionAttrs::attrUsername)] =
        TString::fromUtf8(CorTest::PostgresFixture::Load().user);
    wrongPassword[TString(DataConnectionAttrs::attrPassword)] = TString(u"not-the-password");
    const Reply refused = Send(u"create.xml", wrongPassword);
    EXPECT_EQ(refused.root, TString(XMLTokens::tagException));
    EXPECT_EQ(LookupString(refused.attributes, TString(XMLTokens::attrType)), DataSourceExceptionTypes::GetTypeName(0));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);

    const TString sessionId = Create();
    const Reply pidQuery = Send(u"prepare.xml",
        {{TString(DataServer::attrSessionId), sessionId},
            {TString(DataServer::attrQuery), TString(u"SELECT pg_backend_pid() AS pid")},
            {TString(MetadataRecordFormatter::tagMetadataRecords), MetadataDocument({})}});
    ASSERT_EQ(pidQuery.root, TString(u"result")) << pidQuery.detail.toUtf8();
    const TString queryId = Attribute(pidQuery, XMLTokens::attrId);
    ASSERT_EQ(
        Send(u"results.dat", {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), queryId}})
            .root,
        TString(u"result"));
    const RefCntPtr<QueryResult> block = DataServer::GetInstance()->GetQueryResult(queryId);
    ASSERT_TRUE(block);
    std::vector<RefCntPtr<Tuple>> pidRows;
    BinaryTupleReader(pidQuery.records).ReadTuples(block->m_bytes.data(), block->m_bytes.size(), pidRows);
    ASSERT_EQ(pidRows.size(), 1u);
    const std::string pid = CorTest::RowText(*pidRows.front());
    CorTest::PsqlRows("SELECT pg_terminate_backend(" + pid + ")");

    const Reply lost = Send(u"prepare.xml",
        {{TString(DataServer::attrSessionId), sessionId}, {TString(DataServer::attrQuery), TString(u"SELECT 1 AS one")},
            {TString(MetadataRecordFormatter::tagMetadataRecords), MetadataDocument({})}});
    EXPECT_EQ(lost.root, TString(XMLTokens::tagException));
    EXPECT_EQ(LookupString(lost.attributes, TString(XMLTokens::attrType)), DataSourceExceptionTypes::GetTypeName(1))
        << lost.document.toUtf8();
    EXPECT_EQ(Send(u"progress.xml", {{TString(DataServer::attrSessionId), sessionId}}).detail,
        TString(u"Unknown Data Server SessionID"));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
    EXPECT_EQ(CorvaneCounters::SessionsInFlight, m_inFlight);
}

} // namespace DataServerRealTests
