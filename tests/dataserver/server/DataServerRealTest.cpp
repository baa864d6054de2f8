// The data server's operation documents over the PostgreSQL fixture, as the live-query proxy sends
// them, on the layered class's test protocol: query ids, refusals and a lost backend. The rows of a
// whole session on the real layered protocol are LayeredEndToEnd's.
#include "dataserver/server/DataServer.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/CorvaneCounters.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/dataserver/server/DataSessionRealFixture.h"
#include "tests/support/DataServerReplies.h"
#include "tests/support/PsqlRows.h"

#include <chrono>
#include <thread>

namespace DataServerRealTests {

using namespace DataSessionReal;

constexpr const char *kRowsTable = "dsrv_rows";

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
    ASSERT_TRUE(server->GetQueryResult(sessionId, current));

    // An old or wrong id is the session's refusal; the stored block of the current query stays.
    const Reply old = Send(u"results.dat",
        {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), TString(u"mine")}});
    EXPECT_EQ(old.detail, TString(u"GetResults: Bad tuple source"));
    EXPECT_TRUE(server->GetQueryResult(sessionId, current));

    // Releasing an id the session does not have fails in the session, after the block of that id
    // went: the block of the current query is gone once it is released.
    server->StoreQueryResult(sessionId, TString(u"mine"), RefCntPtr<QueryResult>(new QueryResult()));
    const Reply wrongRelease = Send(u"release.xml",
        {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), TString(u"mine")}});
    EXPECT_EQ(wrongRelease.detail, TString(u"CloseQuery: Bad tuple source"));
    EXPECT_FALSE(server->GetQueryResult(sessionId, TString(u"mine")));
    EXPECT_EQ(Send(u"release.xml", results).root, TString(u"result"));
    EXPECT_FALSE(server->GetQueryResult(sessionId, current));
    EXPECT_EQ(Send(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
}

// The rows of a session's stored block, read with the columns its prepare answered.
std::vector<std::string> StoredRows(const TString &sessionId, const TString &queryId, const Reply &prepared)
{
    const RefCntPtr<QueryResult> block = DataServer::GetInstance()->GetQueryResult(sessionId, queryId);
    if (!block)
        return {};
    std::vector<RefCntPtr<Tuple>> tuples;
    BinaryTupleReader(prepared.records).ReadTuples(block->m_bytes.data(), block->m_bytes.size(), tuples);
    std::vector<std::string> rows;
    for (const RefCntPtr<Tuple> &tuple : tuples)
        rows.push_back(CorTest::RowText(*tuple));
    return rows;
}

AttributeMap ResultsRequest(const TString &sessionId, const TString &queryId)
{
    return {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), queryId}};
}

// A client names its query ids, so two sessions may name theirs alike: each still fetches only
// its own rows, and a request for an id a session does not hold changes no other session's block.
TEST_F(DataServerSessionsReal, TwoSessionsWithTheSameQueryIdReceiveOnlyTheirOwnBlocks)
{
    const TString shared(u"shared.dat");
    const TString first = Create();
    const TString second = Create();
    const Reply firstPrepared = Prepare(first, "SELECT id FROM dsrv_rows WHERE id <= 3 ORDER BY id", shared);
    const Reply secondPrepared = Prepare(second, "SELECT id FROM dsrv_rows WHERE id > 9997 ORDER BY id", shared);
    ASSERT_EQ(firstPrepared.root, TString(u"result")) << firstPrepared.detail.toUtf8();
    ASSERT_EQ(secondPrepared.root, TString(u"result")) << secondPrepared.detail.toUtf8();
    ASSERT_EQ(Send(u"results.dat", ResultsRequest(first, shared)).root, TString(u"result"));
    ASSERT_EQ(Send(u"results.dat", ResultsRequest(second, shared)).root, TString(u"result"));
    const std::vector<std::string> firstRows{"1", "2", "3"};
    const std::vector<std::string> secondRows{"9998", "9999", "10000"};
    EXPECT_EQ(StoredRows(first, shared, firstPrepared), firstRows);
    EXPECT_EQ(StoredRows(second, shared, secondPrepared), secondRows);

    // The second session asks for, and releases, an id only the first one holds: both refused, and
    // the first session's block stays.
    const TString own(u"own.dat");
    const Reply ownPrepared = Prepare(first, "SELECT id FROM dsrv_rows WHERE id <= 3 ORDER BY id", own);
    ASSERT_EQ(Send(u"results.dat", ResultsRequest(first, own)).root, TString(u"result"));
    EXPECT_EQ(Send(u"results.dat", ResultsRequest(second, own)).detail, TString(u"GetResults: Bad tuple source"));
    EXPECT_EQ(Send(u"release.xml", ResultsRequest(second, own)).detail, TString(u"CloseQuery: Bad tuple source"));
    EXPECT_EQ(StoredRows(first, own, ownPrepared), firstRows);
    EXPECT_EQ(StoredRows(second, shared, secondPrepared), secondRows);
    EXPECT_FALSE(DataServer::GetInstance()->GetQueryResult(second, own));

    EXPECT_EQ(Send(u"delete.xml", {{TString(DataServer::attrSessionId), first}}).root, TString(u"result"));
    EXPECT_EQ(Send(u"delete.xml", {{TString(DataServer::attrSessionId), second}}).root, TString(u"result"));
}

// No one reads a block once its session is gone: the last one goes with the session.
TEST_F(DataServerSessionsReal, ADeletedSessionsLastBlockDoesNotStayInTheServer)
{
    const TString sessionId = Create();
    const TString queryId(u"large.dat");
    ASSERT_EQ(Prepare(sessionId, "SELECT id, amount, label FROM dsrv_rows", queryId).root, TString(u"result"));
    AttributeMap request = ResultsRequest(sessionId, queryId);
    request[TString(XMLTokens::attrSize)] = TString(u"100000000");
    ASSERT_EQ(Send(u"results.dat", request).root, TString(u"result"));
    const RefCntPtr<QueryResult> block = DataServer::GetInstance()->GetQueryResult(sessionId, queryId);
    ASSERT_TRUE(block);
    EXPECT_GT(block->m_bytes.size(), 100000u);
    EXPECT_EQ(Send(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
    EXPECT_FALSE(DataServer::GetInstance()->GetQueryResult(sessionId, queryId));
}

// The server's own reading of the request: no size, or a size of 0, is the default limit, so a
// block of rows of one width stops at the first row past 1,048,576 bytes.
TEST_F(DataServerSessionsReal, ResultsWithoutASizeOrOfSizeZeroStopAtTheFirstRowPastTheDefaultLimit)
{
    const TString sessionId = Create();
    for (const char *size : {static_cast<const char *>(nullptr), "0"}) {
        SCOPED_TRACE(size ? size : "no size");
        const TString queryId = TString::fromUtf8(size ? "zero.dat" : "absent.dat");
        const Reply prepared =
            Prepare(sessionId, "SELECT repeat('x', 1000) AS wide FROM generate_series(1, 2000)", queryId);
        ASSERT_EQ(prepared.root, TString(u"result")) << prepared.detail.toUtf8();
        AttributeMap request = ResultsRequest(sessionId, queryId);
        if (size)
            request[TString(XMLTokens::attrSize)] = TString::fromUtf8(size);
        const Reply results = Send(u"results.dat", request);
        ASSERT_EQ(results.root, TString(u"result")) << results.detail.toUtf8();
        EXPECT_EQ(Attribute(results, XMLTokens::attrAll), TString(u"false"));
        const RefCntPtr<QueryResult> block = DataServer::GetInstance()->GetQueryResult(sessionId, queryId);
        ASSERT_TRUE(block);
        std::vector<RefCntPtr<Tuple>> rows;
        BinaryTupleReader(prepared.records).ReadTuples(block->m_bytes.data(), block->m_bytes.size(), rows);
        ASSERT_FALSE(rows.empty());
        BinaryTupleWriter writer(VersionNumber(3, 0, 0), prepared.records);
        writer.SetFlags(BinaryTupleWriter::FLAG_REAL_PRECISION);
        Message header;
        writer.WriteHeader(header);
        Message row;
        writer.WriteTuple(row, rows.front());
        const std::uint64_t rowsToTheLimit = (DataServer::kDefaultResultsLimit - header.size()) / row.size() + 1;
        EXPECT_EQ(rows.size(), rowsToTheLimit);
        EXPECT_EQ(block->m_bytes.size(), header.size() + rowsToTheLimit * row.size());
    }
    EXPECT_EQ(Send(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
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
    const RefCntPtr<QueryResult> block = DataServer::GetInstance()->GetQueryResult(sessionId, queryId);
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
    EXPECT_FALSE(DataServer::GetInstance()->GetQueryResult(sessionId, queryId)) << "the block went with the session";
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
    EXPECT_EQ(CorvaneCounters::SessionsInFlight, m_inFlight);
}

// Two million rows after five seconds of the server's: the driver takes them all before the
// prepare answers, which would last far past the limit of these tests.
constexpr const char16_t *kLongQuery = u"SELECT g FROM generate_series(1, 2000000) g CROSS JOIN pg_sleep(5)";

Reply PrepareSql(const TString &sessionId, const TString &sql)
{
    return Send(u"prepare.xml",
        {{TString(DataServer::attrSessionId), sessionId}, {TString(DataServer::attrQuery), sql},
            {TString(MetadataRecordFormatter::tagMetadataRecords), MetadataDocument({})}});
}

std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The cancel error of a query stopped in the driver, and the session served again after it.
void ExpectCancelledAndServedAgain(const TString &sessionId, const Reply &prepared)
{
    EXPECT_EQ(prepared.root, TString(XMLTokens::tagException)) << "the query ran to its end";
    EXPECT_NE(prepared.detail.toUtf8().find("The query was cancelled."), std::string::npos) << prepared.detail.toUtf8();
    const Reply next = PrepareSql(sessionId, TString(u"SELECT 1 AS one"));
    EXPECT_EQ(next.root, TString(u"result")) << next.detail.toUtf8();
    EXPECT_EQ(Send(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}}).root, TString(u"result"));
}

class DataServerQueryLimitReal : public DataServerSessionsReal
{
protected:
    void TearDown() override
    {
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        DataServerSessionsReal::TearDown();
    }

    // The wait handler takes the options when the session is made.
    static void SetQueryLimitSeconds(const char16_t *seconds)
    {
        AppOptions::Map options = AppConfig::GetInstance().GetAppOptions();
        options.SetOptionValue(TString(corvane::appoptions::kServerWaitHandlerQueryLimitSeconds), TString(seconds));
        AppConfig::GetInstance().SetAppOptions(options);
    }
};

TEST_F(DataServerQueryLimitReal, AQueryPastTheLimitIsCancelledAndEndsWithTheCancelErrorNotSuccess)
{
    SetQueryLimitSeconds(u"1");
    const TString sessionId = Create();
    const auto start = std::chrono::steady_clock::now();
    const Reply prepared = PrepareSql(sessionId, TString(kLongQuery));
    const std::int64_t elapsed = MillisecondsSince(start);
    EXPECT_LT(elapsed, 3000);
    ExpectCancelledAndServedAgain(sessionId, prepared);
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
}

TEST_F(DataServerQueryLimitReal, ACancelFromAnotherThreadStopsTheRunningPrepareWithinTheCancelWait)
{
    const TString sessionId = Create();
    std::chrono::steady_clock::time_point cancelled;
    Reply cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cancelled = std::chrono::steady_clock::now();
        cancel = Send(u"cancel.xml", {{TString(DataServer::attrSessionId), sessionId}});
    });
    const Reply prepared = PrepareSql(sessionId, TString(kLongQuery));
    const std::chrono::steady_clock::time_point ended = std::chrono::steady_clock::now();
    canceller.join();
    EXPECT_EQ(cancel.root, TString(u"result")) << cancel.detail.toUtf8();
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelled).count(),
        DataSession::kCancelWaitMilliseconds);
    ExpectCancelledAndServedAgain(sessionId, prepared);
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
}

// A cursor query cancelled while a block is read: that read and every later one of the query answer
// the cancel, never the driver's words for the statement the cancel closed.
TEST_F(DataServerQueryLimitReal, AfterACancelEndsACursorQueryEveryLaterReadAnswersTheCancel)
{
    AttributeMap request = CreateRequest();
    request[TString(TestLayeredProtocol::attrOdbcExtras)] = TString(u"UseDeclareFetch=1;Fetch=100");
    const Reply created = Send(u"create.xml", request);
    ASSERT_EQ(created.root, TString(u"result")) << created.detail.toUtf8();
    const TString sessionId = Attribute(created, DataServer::attrSessionId);
    // The server makes the rows as the cursor is read, 100 a second: reading them all takes 30 s.
    const Reply prepared = PrepareSql(sessionId,
        TString(
            u"SELECT g, (SELECT count(*) FROM pg_sleep(0.01 * (g > 0)::int)) AS slow FROM generate_series(1, 3000) g"));
    ASSERT_EQ(prepared.root, TString(u"result")) << prepared.detail.toUtf8();
    const AttributeMap results{{TString(DataServer::attrSessionId), sessionId},
        {TString(XMLTokens::attrId), Attribute(prepared, XMLTokens::attrId)}};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Send(u"cancel.xml", {{TString(DataServer::attrSessionId), sessionId}});
    });
    const auto started = std::chrono::steady_clock::now();
    const Reply first = Send(u"results.dat", results);
    canceller.join();
    // The cancel is seen between two pieces of the cursor (the piece in the driver runs on).
    EXPECT_LT(MillisecondsSince(started), 20000);
    ASSERT_EQ(first.root, TString(XMLTokens::tagException)) << "the rows were read to their end";
    EXPECT_NE(first.detail.toUtf8().find("cancel"), std::string::npos) << first.detail.toUtf8();
    for (int read = 0; read < 3; ++read) {
        const Reply later = Send(u"results.dat", results);
        EXPECT_EQ(later.root, TString(XMLTokens::tagException));
        EXPECT_EQ(later.detail, first.detail);
        EXPECT_EQ(later.detail.toUtf8().find("Fetching rows through ODBC failed."), std::string::npos)
            << later.detail.toUtf8();
    }
    // A new query of the session reads again.
    ExpectCancelledAndServedAgain(sessionId, first);
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_active);
}

} // namespace DataServerRealTests
