/*
 * Runs live queries end to end. The hosted service's fixture pushes SEND frames to a connected
 * client, the monitor's worker hands each valid request to the proxy, the proxy runs it on the
 * installed data server, and the answer returns as a frame that the tests find by request id. The
 * fixture prepares sign-in, published source, table and test data server; a test may install
 * another server, then calls StartLiveQueries, sends requests and waits for answers. The hub's
 * started, completed and failed signals are gathered alongside and compared as a list. Ending the
 * monitor shuts the data server down, so whatever runs afterwards needs a new one.
 */
#include "sync/dataserver/InProcessDataServer.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/livequery/DataServerDefaultContext.h"
#include "sync/livequery/IDataServer.h"
#include "sync/livequery/LQADataServerProxy.h"
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestQueue.h"
#include "sync/livequery/RemoteAgentPushClient.h"
#include "sync/livequery/RequestCapture.h"
#include "sync/monitors/LQAMonitor.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/remote/RemoteAgentProxy.h"

#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/LayeredDocuments.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/QtWait.h"
#include "tests/support/TestDataServer.h"
#include "tests/support/TestLayeredProtocol.h"
#include "tests/sync/signin/SignInTestSupport.h"
#include "tools/hosted-standin/ServiceRoutes.h"

#include "connectors/infrastructure/RegisterProDataServer.h"
#include "dataserver/server/DataServer.h"
#include "dataserver/server/DataSession.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/MetadataRecordFormatter.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using VizoRuze::RemoteAgentPushClient;

namespace {

// The longest a condition is waited for unless a test names another timeout.
constexpr auto kStateWait = 30s;
// One fixed table name serves all tests here, and set-up and tear-down both drop it, so two runs
// against the same database at once would remove each other's rows.
const char *kTable = "cor_live_query_rows";
// The uri of the published source, and also the name the hub's signals carry. Several requests
// below spell it out inside their JSON, so a change here has to be made there too.
const char *kUri = "live-rows";

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = kStateWait)
{
    return CorTest::WaitUntil(condition, timeout);
}

// Lets queued deliveries run for a while: only where a test shows that something does not happen.
void ProcessEventsFor(std::chrono::milliseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    // Each pass handles pending events for at most 10 ms, so the span is overrun only by a little
    // unless a single handler is slow.
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Each value as text, NULL as "NULL".
std::vector<std::vector<std::string>> RowsAsText(const std::vector<RefCntPtr<Tuple>> &rows)
{
    std::vector<std::vector<std::string>> texts;
    for (const RefCntPtr<Tuple> &row : rows) {
        std::vector<std::string> values;
        // A text holding the word NULL would look the same as a null, so the table holds no such
        // text. An empty text stays an empty string and remains distinct from a null.
        for (const DataValue &value : row->GetValues())
            values.push_back(value.IsNull() ? "NULL" : value.GetString().toUtf8());
        texts.push_back(values);
    }
    return texts;
}

// The columns of a prepare answer, as a client reads them to decode the result blocks.
std::vector<MetadataRecord> PreparedColumns(const TString &responseXml)
{
    DOM document;
    EXPECT_TRUE(document.SetFromXMLString(responseXml)) << responseXml.toUtf8();
    std::vector<MetadataRecord> columns;
    // An answer without a result element, such as an exception document, gives no columns. The
    // caller notices that by comparing the count, as this function can only record a failure and
    // not stop the test.
    if (const DOMElement *result = document.GetElement(TString(u"result")))
        for (const DOMElement *element : result->GetChildren())
            columns.push_back(MetadataRecordFormatter::Parse(*element));
    return columns;
}

// Writes the text as a JSON string with its quotes and escapes, so callers place it directly after
// a colon and add no quotes of their own. SQL or a whole XML document can be sent this way.
std::string JsonText(const std::string &text)
{
    return boost::json::serialize(boost::json::value(text));
}

// One answer frame of the client: its answer document and, for a query result, the bytes.
struct Answer
{
    std::string bodyType;
    TString responseXml;
    std::vector<char> data;
};

// Answers nothing for a frame that is not a JSON object or that belongs to another request, so
// callers can try it on every frame the client has sent.
std::optional<Answer> ReadAnswer(const CorStandin::PushFrame &frame, const std::string &requestId)
{
    std::string header = frame.payload;
    std::string data;
    if (frame.binary) {
        // A binary frame is a JSON header, a blank line and then the result bytes. The first blank
        // line is the split, so bytes that happen to contain another one stay whole: with a header
        // of 40 characters the split is 40 and the data starts at 42.
        const size_t split = frame.payload.find("\n\n");
        if (split == std::string::npos)
            return std::nullopt;
        header = frame.payload.substr(0, split);
        data = frame.payload.substr(split + 2);
    }
    boost::system::error_code error;
    // The overload with an error code does not throw, so a frame that is no JSON is passed over
    // and does not end the search.
    const boost::json::value parsed = boost::json::parse(header, error);
    if (error || !parsed.is_object())
        return std::nullopt;
    const boost::json::object &object = parsed.as_object();
    const auto *responseTo = object.if_contains("responseTo");
    if (!responseTo || !responseTo->is_string() || responseTo->as_string() != requestId)
        return std::nullopt;
    Answer answer;
    // Once the request id matches, the body has to be complete: these look-ups throw when a member
    // is missing or no text, which fails the test at once and not after a long wait.
    answer.bodyType = std::string(object.at("body").at("type").as_string());
    answer.responseXml = TString::fromUtf8(std::string(object.at("body").at("attrs").at("responseXml").as_string()));
    answer.data.assign(data.begin(), data.end());
    return answer;
}

// The stand-in, a signed-in push client over TLS, the data source published on the stand-in over a
// PostgreSQL table, the test data server, and the live-query monitor with the proxy.
class LiveQueryProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The attempts are counted for the class and not for one client, so they would otherwise
        // carry over from the test before.
        RemoteAgentPushClient::ResetReconnectAttemptsForTesting();
        // Sign-in comes first because the site read from its connection is the one under which
        // both the agent and the data source are registered.
        saml = environment.SignInAndFillPool(u"agent-1");
        site = saml->GetConnection()->GetClientLoginInformation()->GetSiteUri().toUtf8();
        environment.Standin().Model().RegisterAgent({site, "agent-1", "UTC", "device", "user"});
        environment.Standin().Push().SetScript({});
        CorStandin::PublishedDataSource published;
        published.siteUri = site;
        published.uri = kUri;
        published.name = "Live rows";
        published.definition = CorTest::PostgresTableDefinition(kTable, "BoolsAsChar=0");
        environment.Standin().Model().AddDataSource(published);

        // A run that was cut short may have left the table behind, so it is dropped before it is
        // created.
        auto table = OdbcRealServers::Open(OdbcRealServers::PostgresString());
        table->ExecuteCommand(OdbcRealServers::Utf8(std::string("DROP TABLE IF EXISTS ") + kTable));
        table->ExecuteCommand(OdbcRealServers::Utf8(
            std::string("CREATE TABLE ") + kTable + " (id bigint, label varchar(24), amount float8, at timestamp)"));
        // The rows take the values that are easily lost on the way: the smallest and largest
        // 64-bit id, a null in each of the other three columns, an empty text beside a null one,
        // NaN, a very large negative double, milliseconds, and a character that needs four bytes
        // in UTF-8.
        table->ExecuteCommand(OdbcRealServers::Utf8(std::string("INSERT INTO ") + kTable +
            " VALUES (1, 'one', 0.5, '2024-02-29 12:34:56.789'), (2, NULL, -1e300, NULL), "
            "(9223372036854775807, 'drei \xe2\x9c\x93 \xf0\x9d\x84\x9e', NULL, '1970-01-01 00:00:00'), "
            "(-9223372036854775808, '', 'NaN', '2099-12-31 23:59:59')"));

        hub = VizoRuze::ClientAdmin::GetInstance();
        // The listener is the connection's context: it lives in the test's thread, so a signal
        // emitted by the worker is queued and runs only while the test processes events. That is
        // why the list needs no lock, and why tests wait for signals and do not read them straight
        // after an answer. The connection ends with the listener, although the hub may live on.
        QObject::connect(hub.get(), &VizoRuze::ClientAdmin::OnDataSourceRemoteQueryStarted, &listener,
            [this](TString name, VizoRuze::Time) { signals.push_back("started " + name.toUtf8()); });
        QObject::connect(hub.get(), &VizoRuze::ClientAdmin::OnDataSourceRemoteQueryCompleted, &listener,
            [this](TString name, VizoRuze::Time) { signals.push_back("completed " + name.toUtf8()); });
        QObject::connect(hub.get(), &VizoRuze::ClientAdmin::OnDataSourceRemoteQueryFailed, &listener,
            [this](TString name, VizoRuze::Time, int type) {
                signals.push_back("failed " + name.toUtf8() + " " + std::to_string(type));
            });
        // Installed before a test starts live queries; a test that wants the real data server
        // installs that over it.
        server = CorTest::TestDataServer::Install();
    }

    void TearDown() override
    {
        // The monitor goes first, as its worker uses the client and the proxy.
        monitor.reset();
        client.reset();
        // The monitor's end has already shut down the server it worked with. This call is for one
        // that a test installed after that, which would otherwise still be in place for the next
        // test.
        VizoRuze::IDataServer::ShutdownInstance();
        VizoRuze::DataServerDefaultContext::Release();
        auto table = OdbcRealServers::Open(OdbcRealServers::PostgresString());
        table->ExecuteCommand(OdbcRealServers::Utf8(std::string("DROP TABLE IF EXISTS ") + kTable));
    }

    // The client connected, its definitions downloaded through a data source handler, and the monitor
    // running the proxy.
    void StartLiveQueries()
    {
        RemoteAgentPushClient::Seams seams;
        // A fixed number replaces the random one, so what the client derives from it is the same
        // in every run.
        seams.randomNumber = [] { return 250u; };
        client = std::make_shared<RemoteAgentPushClient>(environment.storage, environment.handler, seams);
        remoteAgent = std::make_shared<VizoRuze::RemoteAgentProxy>(environment.handler, nullptr);
        dataSources = std::make_shared<VizoRuze::DataSourceHandler>(nullptr, environment.handler, remoteAgent, nullptr);
        // The callback reads the fixture's members at the time of the call, not now. A definition
        // asked for after the client member is reset would go through a null pointer, which is one
        // more reason for the monitor to end before the client.
        client->SetDefinitionSource([this](const TString &uri) {
            return dataSources->DownloadDataSourceDefinition(
                [this] { return client->AcquireConnection(); }, uri, VizoRuze::Time());
        });
        client->Connect();
        // State 2 is the connected state that the tests later check for again. Waiting for it
        // matters because a frame sent to all connections reaches only those that are open.
        ASSERT_TRUE(WaitUntil([&] { return client->GetState() == 2; })) << environment.Log().Text();
        proxy = std::make_shared<VizoRuze::LQADataServerProxy>(client, dataSources);
        monitor = std::make_unique<VizoRuze::LQAMonitor>(client, proxy, nullptr);
        monitor->Start();
    }

    CorStandin::PushHub &Push() { return environment.Standin().Push(); }

    // The frame is put together as text. The id goes between quotes unescaped, so it must hold no
    // quote or backslash, while the attributes are a complete JSON object and the frame size a
    // bare number. The id waits with empty attributes gives a SEND frame with id waits, frameSize
    // 65536 and attrs {}.
    void Send(const std::string &id, const std::string &attributes, const std::string &frameSize = "65536")
    {
        Push().SendToAll(R"({"type":"SEND","id":")" + id + R"(","frameSize":)" + frameSize +
                R"(,"body":{"type":"DataServerDispatch","attrs":)" + attributes + "}}",
            false);
    }

    std::optional<Answer> FindAnswer(const std::string &requestId)
    {
        // The search covers all frames since the start and takes the first match, so a request id
        // may be used once per test: a second use would find the first answer.
        for (const CorStandin::PushFrame &frame : Push().Frames()) {
            if (std::optional<Answer> answer = ReadAnswer(frame, requestId))
                return answer;
        }
        return std::nullopt;
    }

    Answer WaitForAnswer(const std::string &requestId)
    {
        std::optional<Answer> answer;
        // The condition stores the answer it finds, so the frames are not searched again
        // afterwards. On a timeout the failure is recorded and an empty answer returned, and the
        // caller's own checks then fail on its empty document.
        EXPECT_TRUE(WaitUntil([&] { return (answer = FindAnswer(requestId)).has_value(); }))
            << "no answer to " << requestId << "\n"
            << environment.Log().Text();
        return answer.value_or(Answer());
    }

    // Prepares `query` in the session ("prepare-1") and fetches its result ("results-1") as the
    // client decodes it.
    std::vector<RefCntPtr<Tuple>> PrepareAndFetch(
        const std::string &dbname, const std::string &sessionId, const std::string &query, size_t columnCount)
    {
        // The result id r-1 ties the two requests together: the prepare sets it and the fetch asks
        // for it. The request ids are fixed as well, so this can be called once per test.
        Send("prepare-1",
            R"({"dispatch-action":"prepare.xml","dbname":")" + dbname + R"(","id":"r-1","session-id":")" + sessionId +
                R"(","query":)" + JsonText(query) + R"(,"metadata-records":"<metadata-records/>"})");
        const Answer prepared = WaitForAnswer("prepare-1");
        const std::vector<MetadataRecord> columns = PreparedColumns(prepared.responseXml);
        EXPECT_EQ(columns.size(), columnCount) << prepared.responseXml.toUtf8();
        // The result bytes are read by means of the column types, so decoding with the wrong
        // number of columns would misread them; no rows are returned instead.
        if (columns.size() != columnCount)
            return {};
        Send("results-1",
            R"({"dispatch-action":"results.dat","dbname":")" + dbname + R"(","id":"r-1","session-id":")" + sessionId +
                R"("})");
        lastResults = WaitForAnswer("results-1");
        EXPECT_EQ(lastResults.bodyType, "DataServerQueryResultData") << lastResults.responseXml.toUtf8();
        std::vector<RefCntPtr<Tuple>> decoded;
        // The answer carries the rows in binary form only, so the columns taken from the prepare's
        // document have to be the ones the server wrote them with.
        BinaryTupleReader(columns).ReadTuples(
            reinterpret_cast<const unsigned char *>(lastResults.data.data()), lastResults.data.size(), decoded);
        return decoded;
    }

    size_t AnswerCount(const std::string &requestId)
    {
        size_t count = 0;
        // Adds one for each frame that answers the request, which lets a test tell a single answer
        // from a doubled one and from none.
        for (const CorStandin::PushFrame &frame : Push().Frames())
            count += ReadAnswer(frame, requestId).has_value();
        return count;
    }

    bool WaitForSignals(size_t count)
    {
        // Waits for at least this many. The tests then compare the whole list, so a surplus signal
        // that has already arrived fails there.
        return WaitUntil([&] { return signals.size() >= count; });
    }

    // A definition of a connector's class published, the program's data server installed with
    // the connectors registered as start-up registers them (the set-up's test data server
    // registered the platform's classes alone), and a session of wire format 3 over it: its id.
    std::string StartClassSession(const std::string &uri, const std::string &name, const std::string &definition)
    {
        // The connector classes are registered and the definition published before the server is
        // installed and the channel opened, because the create sent at the end needs all of them.
        RegisterProDataServer::Install();
        RegisterDesktopDataSources().Execute();
        TestLayeredProtocol::RegisterRealProtocol();
        CorStandin::PublishedDataSource published;
        published.siteUri = site;
        published.uri = uri;
        published.name = name;
        published.definition = definition;
        environment.Standin().Model().AddDataSource(published);
        VizoRuze::InProcessDataServer::Install();
        StartLiveQueries();
        // The :id is empty, so the dbname is what names the data source. The later requests of
        // these sessions send the same dbname.
        Send("create-1",
            R"({"dispatch-action":"create.xml",":id":"","dbname":")" + uri +
                R"(","dataserver-version":"1.2","wire-format":"3"})");
        const Answer created = WaitForAnswer("create-1");
        DOM document;
        EXPECT_TRUE(document.SetFromXMLString(created.responseXml));
        const DOMElement *result = document.GetElement(TString(u"result"));
        EXPECT_NE(result, nullptr) << created.responseXml.toUtf8();
        // Without a result the failure is already recorded, and the empty id lets the caller go on
        // to its own checks without following a null pointer.
        return result ? result->GetAttribute(TString(u"session-id")).toUtf8() : std::string();
    }

    // The rows whose id is not 1, the three of the highest ids, as a layered query document.
    static std::string FilteredTopNDocument()
    {
        using namespace LogicalQuery;
        // The return type is written out so that the new expression goes straight into a reference
        // that owns it; without it the lambda would return a bare pointer.
        const auto column = [](const char16_t *name) -> QueryExpressionRef {
            return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
        };
        // The document does not name the database table. The relation is called sqlproxy, and the
        // server puts the published source's table in its place, as the MySQL test sees when it
        // finds the table's name in the logged SQL.
        const LogicalOpRef served =
            std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"sqlproxy")));
        const LogicalOpRef filtered = std::make_shared<SelectLogicalOp>(served,
            new FunctionCallQueryExpression(
                TString(u"<>"), {column(u"id"), new LiteralQueryExpression(DataValue(int64_t(1)))}));
        // The filter lies below the top n, so it is applied first; false stands for descending. Of
        // the ids 1, 2, the largest and the smallest, the filter leaves three, and they come as
        // largest, 2, smallest. The limit of 3 cuts nothing off here, so rows alone cannot prove
        // it and the tests also look for it in the server's statement log.
        const LogicalOpRef query = std::make_shared<TopNLogicalOp>(filtered, 3, QueryOrderBys{{column(u"id"), false}});
        // The name is qualified from the global scope because the using directive above makes
        // LogicalQuery mean both the namespace and the class in it.
        return CorTest::LayeredDocument(::LogicalQuery::LogicalQuery(query)).toUtf8();
    }

    // Creates a session over the published data source and answers its id.
    std::string CreateSession(const std::string &requestId)
    {
        // As the :id is empty, the source is found by its dbname. No wire format is asked for,
        // unlike in the sessions on the real server.
        Send(requestId, R"({"dispatch-action":"create.xml",":id":"","dbname":")" + std::string(kUri) + R"("})");
        const Answer answer = WaitForAnswer(requestId);
        DOM document;
        EXPECT_TRUE(document.SetFromXMLString(answer.responseXml)) << answer.responseXml.toUtf8();
        const DOMElement *result = document.GetElement(TString(u"result"));
        EXPECT_NE(result, nullptr) << answer.responseXml.toUtf8();
        return result ? result->GetAttribute(TString(u"session-id")).toUtf8() : std::string();
    }

    std::vector<std::vector<std::string>> DirectRows()
    {
        auto connection = OdbcRealServers::Open(OdbcRealServers::PostgresString());
        // No order is asked for, so a test that compares these rows with an ordered query has to
        // sort both sides first.
        return RowsAsText(OdbcRealServers::ReadAll(
            connection->Execute(OdbcRealServers::Utf8(std::string("SELECT * FROM ") + kTable))));
    }

    // Declared first and so destroyed last: the client, the handlers and the proxy below were
    // built with its storage and its handler.
    CorTest::HandlerEnvironment environment;
    // The last result answer PrepareAndFetch fetched.
    Answer lastResults;
    VizoRuze::SAMLConnection::Ptr saml;
    std::string site;
    std::shared_ptr<VizoRuze::ClientAdmin> hub;
    QObject listener;
    // Filled and read on the test's thread only. Tests clear it between cases, after waiting for
    // the signals of the requests before.
    std::vector<std::string> signals;
    // Held here as well as in the process-wide slot, so its sessions and calls can still be
    // counted after the server has been shut down.
    std::shared_ptr<CorTest::TestDataServer> server;
    std::shared_ptr<RemoteAgentPushClient> client;
    std::shared_ptr<VizoRuze::RemoteAgentProxy> remoteAgent;
    std::shared_ptr<VizoRuze::DataSourceHandler> dataSources;
    std::shared_ptr<VizoRuze::LQADataServerProxy> proxy;
    std::unique_ptr<VizoRuze::LQAMonitor> monitor;
};

std::string Started()
{
    return std::string("started ") + kUri;
}
std::string Completed()
{
    return std::string("completed ") + kUri;
}
// The trailing 0 is the type that the failed signal carries, written out by the set-up's handler.
std::string Failed()
{
    return std::string("failed ") + kUri + " 0";
}

bool IsOwnerOnlyFile(const std::string &path)
{
    struct stat status = {};
    // Compares all nine permission bits, so 0644 fails just as 0400 does. A file that is missing
    // or cannot be examined answers false too.
    return ::stat(path.c_str(), &status) == 0 && (status.st_mode & 0777) == 0600;
}

} // namespace

TEST_F(LiveQueryProxyTest, CreatePrepareResultsAndDeleteAreAnsweredEndToEndWithTheTablesRows)
{
    StartLiveQueries();
    const std::string sessionId = CreateSession("create-1");
    ASSERT_FALSE(sessionId.empty());
    // The session's definition file is the owner's alone and lives with the session.
    const std::string definitionFile = server->GetDefinitionPath(TString::fromUtf8(sessionId)).toUtf8();
    ASSERT_FALSE(definitionFile.empty());
    EXPECT_TRUE(IsOwnerOnlyFile(definitionFile)) << definitionFile;
    EXPECT_EQ(proxy->GetOpenDefinitionCount(), 1u);
    // The session's connection came from the data server's default pool.
    EXPECT_EQ(VizoRuze::DataServerDefaultContext::Get()->GetProtocolPool()->GetPooledCount(), 1u);

    Send("prepare-1", R"({"dispatch-action":"prepare.xml","dbname":"live-rows","session-id":")" + sessionId + R"("})");
    const Answer prepared = WaitForAnswer("prepare-1");
    EXPECT_EQ(prepared.bodyType, "DataServerDispatchResponse");
    EXPECT_NE(prepared.responseXml.toUtf8().find("<column name='label' type='string'/>"), std::string::npos)
        << prepared.responseXml.toUtf8();

    // The result id is new to the server here: the prepare above sent none, and the results are
    // still served for the session.
    Send("results-1",
        R"({"dispatch-action":"results.dat","dbname":"live-rows","id":"r-1","session-id":")" + sessionId + R"("})");
    const Answer results = WaitForAnswer("results-1");
    EXPECT_EQ(results.bodyType, "DataServerQueryResultData");
    EXPECT_NE(results.responseXml.toUtf8().find("row-count='4'"), std::string::npos) << results.responseXml.toUtf8();
    const std::vector<std::vector<std::string>> rows =
        RowsAsText(CorTest::TestDataServer::ReadResultRows(results.responseXml, results.data));
    EXPECT_EQ(rows, DirectRows());
    // Stops the test before the single rows are indexed below. The second row has the null label,
    // the third the largest id and the four-byte character.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][1], "NULL");
    EXPECT_EQ(rows[2][0], "9223372036854775807");
    EXPECT_EQ(rows[2][1], "drei \xe2\x9c\x93 \xf0\x9d\x84\x9e");

    Send("delete-1", R"({"dispatch-action":"delete.xml","dbname":"live-rows","session-id":")" + sessionId + R"("})");
    const Answer deleted = WaitForAnswer("delete-1");
    EXPECT_NE(deleted.responseXml.toUtf8().find("<result session-id='" + sessionId + "'/>"), std::string::npos)
        << deleted.responseXml.toUtf8();
    EXPECT_FALSE(std::filesystem::exists(definitionFile));
    EXPECT_EQ(proxy->GetOpenDefinitionCount(), 0u);
    EXPECT_EQ(server->OpenSessionCount(), 0u);

    // Four requests with two signals each make eight. The list also shows that they do not
    // overlap: one request is completed before the next is started.
    ASSERT_TRUE(WaitForSignals(8));
    EXPECT_EQ(signals,
        (std::vector<std::string>{
            Started(), Completed(), Started(), Completed(), Started(), Completed(), Started(), Completed()}));
    EXPECT_EQ(client->GetState(), 2);
}

TEST_F(LiveQueryProxyTest, SessionDefinitionFilesGoAtShutdownAndAtTheProxysEnd)
{
    StartLiveQueries();
    const std::string first = CreateSession("create-1");
    const std::string second = CreateSession("create-2");
    const std::string firstFile = server->GetDefinitionPath(TString::fromUtf8(first)).toUtf8();
    const std::string secondFile = server->GetDefinitionPath(TString::fromUtf8(second)).toUtf8();
    // Both sessions are over the same data source, yet each has a definition file of its own, so
    // that ending one cannot take the file from the other.
    ASSERT_NE(firstFile, secondFile);
    EXPECT_TRUE(std::filesystem::exists(firstFile));
    EXPECT_TRUE(std::filesystem::exists(secondFile));
    EXPECT_EQ(proxy->GetOpenDefinitionCount(), 2u);
    // The monitor's end shuts the data server down: its sessions and their files go with it.
    monitor.reset();
    EXPECT_FALSE(std::filesystem::exists(firstFile));
    EXPECT_FALSE(std::filesystem::exists(secondFile));
    EXPECT_EQ(VizoRuze::IDataServer::GetInstance(), nullptr);
    EXPECT_EQ(VizoRuze::DataServerDefaultContext::Get(), nullptr);
    EXPECT_EQ(server->OpenSessionCount(), 0u);

    // A proxy that is never shut down still takes its sessions' files along at its end.
    server = CorTest::TestDataServer::Install();
    // This proxy has no monitor, so nothing takes requests from the client's queue for it; the
    // test builds a request and hands it over directly.
    auto own = std::make_shared<VizoRuze::LQADataServerProxy>(client, dataSources);
    const auto request = std::make_shared<VizoRuze::LQARequest>(
        TString(u"own"), boost::json::parse(R"({"dispatch-action":"create.xml",":id":"live-rows"})").as_object(), 0);
    // The proxy's requests belong on a worker thread that has been initialized first, so the test
    // provides one. The answer still leaves through the client, which is why it is awaited as a
    // frame like the others.
    std::thread worker([&] {
        own->InitializeWorkerThread();
        TString response;
        TString resultId;
        own->ProcessRequest(request, response, resultId);
    });
    // The join blocks the test's event loop, so the request has to finish without any help from
    // this thread.
    worker.join();
    const Answer created = WaitForAnswer("own");
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(created.responseXml));
    ASSERT_NE(document.GetElement(TString(u"result")), nullptr) << created.responseXml.toUtf8();
    const std::string ownFile =
        server->GetDefinitionPath(document.GetElement(TString(u"result"))->GetAttribute(TString(u"session-id")))
            .toUtf8();
    ASSERT_FALSE(ownFile.empty());
    EXPECT_TRUE(std::filesystem::exists(ownFile));
    EXPECT_EQ(own->GetOpenDefinitionCount(), 1u);
    // This is the last reference, so the proxy is destroyed here, without Shutdown having been
    // called.
    own.reset();
    EXPECT_FALSE(std::filesystem::exists(ownFile));
}

TEST_F(LiveQueryProxyTest, AFailingResultsIsStillAnsweredAndReportedAsFailed)
{
    struct Case
    {
        const char *name;
        std::string attributes;
        const char *answerHas;
    };
    StartLiveQueries();
    const std::string sessionId = CreateSession("create-1");
    // Waits for both signals of the create. Should they arrive only after the list is cleared
    // below, they would be counted towards the first case.
    ASSERT_TRUE(WaitForSignals(2));
    const Case cases[] = {
        {"unknown session",
            R"({"dispatch-action":"results.dat",":id":"live-rows","id":"r-1","session-id":"no-such-session"})",
            "There is no session no-such-session"},
        {"no result id", R"({"dispatch-action":"results.dat",":id":"live-rows","session-id":")" + sessionId + R"("})",
            "The request has no id"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        signals.clear();
        Send(testCase.name, testCase.attributes);
        const Answer answer = WaitForAnswer(testCase.name);
        // The data server's exception document goes back as a dispatch response: the service is
        // never left waiting for an answer that does not come.
        EXPECT_EQ(answer.bodyType, "DataServerDispatchResponse");
        EXPECT_NE(answer.responseXml.toUtf8().find(testCase.answerHas), std::string::npos)
            << answer.responseXml.toUtf8();
        // An answer and its signals come by different ways, so having the answer does not mean
        // that the failed signal has been delivered.
        ASSERT_TRUE(WaitForSignals(2));
        EXPECT_EQ(signals, (std::vector<std::string>{Started(), Failed()}));
        EXPECT_EQ(AnswerCount(testCase.name), 1u);
    }
}

TEST_F(LiveQueryProxyTest, ACreateWhoseDefinitionCannotBeHadGetsNeitherSignalNorAnswer)
{
    struct Case
    {
        const char *name;
        const char *dataSource;
        const char *logged;
    };
    StartLiveQueries();
    // From here on a definition download is refused with 403, whichever site and source it is for.
    // The script is set after the start because the channel's opening is not what is being tested.
    environment.Standin().Script("GET",
        std::string(CorStandin::kPlatformBasePath) + "/sites/*/datasources/*/definition",
        CorStandin::ScriptedReply::ServiceError(403, "403004", "Definition download refused for this agent"));
    const Case cases[] = {
        {"refused download", kUri,
            "LQAMonitor::Monitor(): failed to get CDS: . Error: 403. result: {\"error\":{\"errorId\":\"403004\""},
        {"unknown data source", "no-such-data-source", "LQAMonitor::Monitor(): failed to get CDS: unknown error"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Send(testCase.name, std::string(R"({"dispatch-action":"create.xml",":id":")") + testCase.dataSource + "\"}");
        // The worker takes requests in order: once the next one is answered, the first is done.
        Send(std::string("after ") + testCase.name, R"({"dispatch-action":"prepare.xml","session-id":"none"})");
        WaitForAnswer(std::string("after ") + testCase.name);
        // Checked only after the following request is answered; before that, a missing answer
        // could simply be a late one.
        EXPECT_EQ(AnswerCount(testCase.name), 0u);
        EXPECT_NE(environment.Log().Text().find(testCase.logged), std::string::npos) << environment.Log().Text();
    }
    ASSERT_TRUE(WaitForSignals(4));
    // These are the signals of the two follow-up prepares. They name no data source, so the name
    // after the word is empty, and they count as completed although they ask for a session that
    // was not created. The creates themselves added nothing, and the two dispatches counted below
    // are those prepares as well.
    EXPECT_EQ(signals, (std::vector<std::string>{"started ", "completed ", "started ", "completed "}));
    EXPECT_EQ(server->OpenSessionCount(), 0u);
    EXPECT_EQ(server->DispatchCount(), 2u);
}

TEST_F(LiveQueryProxyTest, ARequestAfterShutdownIsStartedThenFailedAndNotAnswered)
{
    StartLiveQueries();
    const std::string sessionId = CreateSession("create-1");
    ASSERT_TRUE(WaitForSignals(2));
    // A holder of the server from before is answered the shutdown document.
    const std::shared_ptr<VizoRuze::IDataServer> held = VizoRuze::IDataServer::GetInstance();
    // Shut down between two runs of the worker, as the proxy's calls all come from its thread.
    monitor->Stop();
    // Sessions are closed and the slot is emptied while the worker is stopped, so this thread is
    // the only one using the proxy.
    proxy->Shutdown();
    EXPECT_EQ(VizoRuze::IDataServer::GetInstance(), nullptr);
    // Only the first call shuts down: a server installed since stays.
    const auto installedSince = CorTest::TestDataServer::Install();
    proxy->Shutdown();
    EXPECT_EQ(VizoRuze::IDataServer::GetInstance(), installedSince);
    VizoRuze::IDataServer::ShutdownInstance();
    // The worker now runs with a proxy that is already shut down, which is the state the request
    // below has to meet.
    monitor->Start();
    VizoRuze::IDataServer::AttributeMap attributes;
    EXPECT_NE(
        held->Dispatch(TString(u"prepare.xml"), attributes).toUtf8().find("DataServer::Dispatch - server shutdown"),
        std::string::npos);

    signals.clear();
    // Counted before the request is sent, so that one more frame than this would mean an answer of
    // some kind, whatever id it carried.
    const size_t framesBefore = Push().Frames().size();
    Send(
        "after-shutdown", R"({"dispatch-action":"prepare.xml",":id":"live-rows","session-id":")" + sessionId + R"("})");
    ASSERT_TRUE(WaitForSignals(2));
    EXPECT_EQ(signals, (std::vector<std::string>{Started(), Failed()}));
    // The wait is expected to run out: 300 ms without another frame. The failed signal has already
    // arrived, so the worker has dealt with the request by then.
    EXPECT_FALSE(Push().WaitForFrames(framesBefore + 1, 300ms));
    EXPECT_EQ(AnswerCount("after-shutdown"), 0u);
}

TEST_F(LiveQueryProxyTest, AWorkItemWaitsWhileClientTaskFiveIsHeldElsewhere)
{
    StartLiveQueries();
    // Kept behind a pointer so that it can be released in the middle of the test. The proxy needs
    // the same client task for its work and has to wait for it.
    auto held = std::make_unique<VizoRuze::ClientAdmin::Lock>(VizoRuze::ClientTask::DataServer);
    Send("waits", R"({"dispatch-action":"prepare.xml",":id":"live-rows","session-id":"none"})");
    // The started signal is given before the task is waited for. It proves that the worker has
    // taken the request, so the missing dispatch below is due to the lock and not to a slow start.
    ASSERT_TRUE(WaitForSignals(1));
    EXPECT_EQ(signals.front(), Started());
    ProcessEventsFor(300ms);
    EXPECT_EQ(server->DispatchCount(), 0u);
    EXPECT_EQ(AnswerCount("waits"), 0u);
    held.reset();
    WaitForAnswer("waits");
    EXPECT_EQ(server->DispatchCount(), 1u);
}

TEST_F(LiveQueryProxyTest, ACreateIsAnsweredAfterTheMonitorsGroupStopsAndStarts)
{
    StartLiveQueries();
    ASSERT_FALSE(CreateSession("before").empty());
    monitor->Stop();
    monitor->Start();
    EXPECT_FALSE(CreateSession("after-restart").empty());
    // Two, because the session from before the restart is still open: stopping and starting the
    // monitor does not shut the data server down, unlike the monitor's end.
    EXPECT_EQ(server->OpenSessionCount(), 2u);
}

TEST_F(LiveQueryProxyTest, CaptureHoldsOneRecordPerEventAndNothingIsWrittenWhenOff)
{
    // The options belong to the whole process, so they are copied here to be put back.
    const AppOptions::Map saved = AppConfig::GetInstance().GetAppOptions();
    AppOptions::Map options = saved;
    options.SetOptionValue(TString(u"LQSCapture"), TString(u"live"));
    AppConfig::GetInstance().SetAppOptions(options);
    StartLiveQueries();
    // Put back as soon as the client is running. The capture is still there afterwards, so it was
    // set up during the start and does not follow later changes of the option.
    AppConfig::GetInstance().SetAppOptions(saved);
    const std::shared_ptr<VizoRuze::RequestCapture> capture = client->GetRequestCapture();
    ASSERT_NE(capture, nullptr);
    const std::string sessionId = CreateSession("create-1");
    Send("results-1",
        R"({"dispatch-action":"results.dat",":id":"live-rows","id":"r-1","session-id":")" + sessionId + R"("})");
    WaitForAnswer("results-1");
    // Two signals for the create and two for the results. After them both requests are through,
    // and the flush brings their records into the file before it is read.
    ASSERT_TRUE(WaitForSignals(4));
    capture->Flush();
    EXPECT_TRUE(IsOwnerOnlyFile(capture->GetPath().Utf8()));

    // A record is its name line followed by its member lines, each indented.
    std::vector<std::string> records;
    std::string text = CorTest::ReadFile(capture->GetPath().Utf8());
    size_t start = 0;
    // Cuts the file into lines and folds each record into one text. From a name line the last word
    // is kept, so one ending in create-1 gives that id. From a member line the part between the
    // four spaces and the colon is kept: in a line that starts with request the colon is at 11,
    // and 11 - 4 = 7 characters are taken. Values are left out, as they differ from run to run.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if (line.rfind("    ", 0) != 0)
            records.push_back(line.substr(line.rfind(' ') + 1));
        else if (!records.empty())
            records.back() += " " + line.substr(4, line.find(':') - 4);
        // The last line may lack a line break; the position then goes to the end of the text,
        // which ends the loop.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    // The create's frame, its definition and its answer; the results' frame and its answer with the data.
    EXPECT_EQ(records,
        (std::vector<std::string>{
            "create-1 request", "live-rows cds", "create-1 response", "results-1 request", "results-1 data response"}))
        << text;

    // Off, the same traffic leaves no capture file in the log folder.
    monitor.reset();
    client.reset();
    // The monitor's end has shut the first server down, so the create further below needs a new
    // one.
    server = CorTest::TestDataServer::Install();
    // The first capture file is removed, so that a file found at the end can only come from the
    // second run. The capture object is still held here, which is where the path comes from.
    std::filesystem::remove(capture->GetPath().StdPath());
    const std::filesystem::path logFolder = environment.Log().File().parent_path();
    StartLiveQueries();
    EXPECT_EQ(client->GetRequestCapture(), nullptr);
    CreateSession("create-2");
    for (const auto &entry : std::filesystem::directory_iterator(logFolder))
        EXPECT_EQ(entry.path().filename(), "log.txt");
}

TEST_F(LiveQueryProxyTest, BadInputThatReachesTheProxyNeitherCrashesNorStopsTheChannel)
{
    struct Case
    {
        const char *name;
        std::string attributes;
        // Whether the request gets as far as an answer. Those without a text action are dropped
        // before the queue and stay unanswered. The others lose only their attributes that are not
        // text and are answered with an exception document.
        bool answered;
    };
    StartLiveQueries();
    const Case cases[] = {
        {"no dispatch-action", R"({":id":"live-rows","session-id":"s"})", false},
        {"non-string attributes", R"({"dispatch-action":"prepare.xml",":id":7,"session-id":{"a":1},"dbname":null})",
            true},
        {"non-string action", R"({"dispatch-action":["create.xml"],":id":"live-rows"})", false},
        {"create without a data source", R"({"dispatch-action":"create.xml","datasource":"/etc/passwd"})", true},
        {"unknown operation", R"({"dispatch-action":"cancel.xml",":id":"live-rows"})", true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Send(testCase.name, testCase.attributes);
        // A valid request behind each bad one shows that the worker is still taking requests, and
        // its answer marks the point from which a missing answer is final.
        Send(std::string("after ") + testCase.name, R"({"dispatch-action":"prepare.xml","session-id":"none"})");
        WaitForAnswer(std::string("after ") + testCase.name);
        EXPECT_EQ(AnswerCount(testCase.name), testCase.answered ? 1u : 0u);
        if (testCase.answered) {
            EXPECT_NE(FindAnswer(testCase.name)->responseXml.toUtf8().find("<exception"), std::string::npos);
        }
    }
    // A pushed path is never opened: the create went to the data server without one.
    EXPECT_NE(FindAnswer("create without a data source")->responseXml.toUtf8().find("The request has no datasource"),
        std::string::npos);
    EXPECT_FALSE(CreateSession("still-working").empty());
    EXPECT_EQ(client->GetState(), 2);
    // One opening since the set-up: none of the cases made the client drop the channel and connect
    // again.
    EXPECT_EQ(Push().Openings(), 1u);
}

// The same requests through the process's real data server, its sessions over the PostgreSQL
// fixture through the test protocol of the layered class.
TEST_F(LiveQueryProxyTest, RealServerAnswersCreatePrepareResultsAndDeleteWithTheTablesRows)
{
    // The protocol has to be known before a session is created, because the create below names its
    // backend.
    TestLayeredProtocol::Register();
    VizoRuze::InProcessDataServer::Install();
    StartLiveQueries();
    Send("create-1",
        R"({"dispatch-action":"create.xml",":id":"","dbname":"live-rows","dataserver-version":"1.2",)"
        R"("wire-format":"3","test-backend":"postgres"})");
    const Answer created = WaitForAnswer("create-1");
    DOM createdDocument;
    ASSERT_TRUE(createdDocument.SetFromXMLString(created.responseXml));
    const DOMElement *createdResult = createdDocument.GetElement(TString(u"result"));
    ASSERT_NE(createdResult, nullptr) << created.responseXml.toUtf8();
    const std::string sessionId = createdResult->GetAttribute(TString(u"session-id")).toUtf8();
    // The request asked for format 3 and the server answers with the full version it settled on.
    EXPECT_EQ(createdResult->GetAttribute(TString(u"wire-format")), TString(u"3.0.0"));
    EXPECT_EQ(proxy->GetOpenDefinitionCount(), 1u);
    // The live queries and the process's own sessions share one default context, which is why both
    // are gone after the shutdown below.
    EXPECT_EQ(VizoRuze::DataServerDefaultContext::Get(), DataSession::GetDefaultContext());

    const std::string sql = std::string("SELECT * FROM ") + kTable + " ORDER BY id";
    std::vector<std::vector<std::string>> served = RowsAsText(PrepareAndFetch("live-rows", sessionId, sql, 4));
    std::vector<std::vector<std::string>> direct = DirectRows();
    ASSERT_EQ(served.size(), 4u);
    // The served rows are ordered by id as numbers and the direct ones not at all. Sorting both
    // lists as texts puts them in one common order, though not a numeric one.
    std::sort(served.begin(), served.end());
    std::sort(direct.begin(), direct.end());
    EXPECT_EQ(served, direct);
    EXPECT_NE(lastResults.responseXml.toUtf8().find("all='true'"), std::string::npos)
        << lastResults.responseXml.toUtf8();

    Send("delete-1", R"({"dispatch-action":"delete.xml","dbname":"live-rows","session-id":")" + sessionId + R"("})");
    const Answer deleted = WaitForAnswer("delete-1");
    EXPECT_NE(deleted.responseXml.toUtf8().find("<result session-id='" + sessionId + "'/>"), std::string::npos)
        << deleted.responseXml.toUtf8();
    EXPECT_EQ(proxy->GetOpenDefinitionCount(), 0u);

    // The monitor's end shuts the real server down for good.
    monitor.reset();
    EXPECT_EQ(DataServer::GetInstance(), nullptr);
    EXPECT_EQ(DataSession::GetDefaultContext(), nullptr);
    // The server object is gone, but the static entry point can still be called. For each listed
    // operation it answers with a document that gives the shutdown as its message and names the
    // operation asked for.
    for (const char16_t *operation :
        {u"create.xml", u"delete.xml", u"metadata.xml", u"prepareExtendedQuery.xml", u"prepare.xml", u"results.dat",
            u"progress.xml", u"cancel.xml", u"release.xml", u"lastmodified.xml", u"createTable.xml",
            u"makeDataInserter.xml", u"insertData.xml", u"commitInsertData.xml", u"dropTable.xml"}) {
        DOM shutdown;
        ASSERT_TRUE(shutdown.SetFromXMLString(
            DataServer::Dispatch(TString(operation), {{TString(u"session-id"), TString::fromUtf8(sessionId)}})));
        EXPECT_EQ(shutdown.GetDocumentElement()->GetAttribute(TString(XMLTokens::attrName)),
            TString(u"DataServer::Dispatch - server shutdown"));
        EXPECT_EQ(shutdown.GetDocumentElement()->GetAttribute(TString(XMLTokens::attrOperation)), TString(operation));
    }
}

TEST_F(LiveQueryProxyTest, RealServerErrorTextWithQuotesAndALineBreakSurvivesTheFrame)
{
    VizoRuze::InProcessDataServer::Install();
    StartLiveQueries();
    // Holds an apostrophe, a double quote and a line break of two characters, the very ones that
    // the answer frame changes. It is sent as the version so that the server repeats it in its
    // error text.
    const std::string hostile = "x'1\"\r\n2";
    Send("create-1",
        R"({"dispatch-action":"create.xml",":id":"","dbname":"live-rows","dataserver-version":)" + JsonText(hostile) +
            "}");
    const Answer refused = WaitForAnswer("create-1");
    // The frame swapped every double quote for an apostrophe and dropped the line breaks; the
    // document still reads, with the text as it was.
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(refused.responseXml)) << refused.responseXml.toUtf8();
    const DOMElement *detail = document.GetElement(TString(XMLTokens::tagDetail));
    ASSERT_NE(detail, nullptr) << refused.responseXml.toUtf8();
    // The text is found unchanged and between double quotes. As the frame replaces and drops these
    // characters when they stand as themselves, the document must have carried them in escaped
    // form.
    EXPECT_NE(detail->GetText().toUtf8().find("\"" + hostile + "\""), std::string::npos) << detail->GetText().toUtf8();
    // A create that is refused leaves no definition file open, although the definition had to be
    // downloaded for it.
    EXPECT_EQ(proxy->GetOpenDefinitionCount(), 0u);
}

// A live query over the downloaded definition of the PostgreSQL class, through the process's real
// data server and the layered file channel: the filter and the top n reach the server as SQL, and
// the rows are psql's.
TEST_F(LiveQueryProxyTest, APostgreSQLClassSourcePushesItsFilterAndTopNAndServesPsqlsRows)
{
    const std::string sessionId =
        StartClassSession("live-pg", "Live PostgreSQL", CorTest::PostgresClassTableDefinition(kTable));
    const std::string document = FilteredTopNDocument();

    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    // The log's size before the query marks where to start reading, so statements of the set-up or
    // of other tests cannot satisfy the checks below.
    const std::uintmax_t logStart = postgres.StatementLogSize();
    std::vector<std::string> servedRows;
    for (const RefCntPtr<Tuple> &row : PrepareAndFetch("live-pg", sessionId, document, 4))
        servedRows.push_back(CorTest::RowText(*row));
    // Compared without sorting: both sides are ordered by id from the highest down, so the order
    // is part of what is checked.
    EXPECT_EQ(servedRows,
        CorTest::PsqlRows(
            std::string("SELECT id, label, amount, at FROM ") + kTable + " WHERE id <> 1 ORDER BY id DESC LIMIT 3"));

    const std::string log = postgres.ReadStatementLog(logStart);
    // The closing bracket belongs to the filter as the server writes it; the comparison query
    // above has none there and so cannot be taken for it.
    EXPECT_NE(log.find("<> 1)"), std::string::npos) << log;
    EXPECT_NE(log.find("LIMIT 3"), std::string::npos) << log;
    EXPECT_EQ(environment.Log().Text().find(postgres.password), std::string::npos);

    Send("delete-1", R"({"dispatch-action":"delete.xml","dbname":"live-pg","session-id":")" + sessionId + R"("})");
    WaitForAnswer("delete-1");
    EXPECT_EQ(proxy->GetOpenDefinitionCount(), 0u);
}

// The same over the MySQL class on the MariaDB fixture, through the MariaDB driver under a MySQL
// name playing a MySQL driver of 8.0: the filter and the top n reach the server as SQL, and the
// rows are those the driver reads for the same query.
TEST_F(LiveQueryProxyTest, AMySQLClassSourcePushesItsFilterAndTopNAndServesTheServersRows)
{
    const CorTest::MariaDbFixture mariadb = CorTest::MariaDbFixture::Load();
    auto maria = OdbcRealServers::Open(OdbcRealServers::MariaDbString());
    // The set-up made a table of this name in PostgreSQL only, so this test creates and fills its
    // own in MariaDB.
    maria->ExecuteCommand(OdbcRealServers::Utf8(std::string("DROP TABLE IF EXISTS ") + kTable));
    // The label needs utf8mb4 to hold a character of four bytes, and the six digits keep the
    // microseconds of the first row, which a plain datetime would lose.
    maria->ExecuteCommand(OdbcRealServers::Utf8(std::string("CREATE TABLE ") + kTable +
        " (id bigint, label varchar(24) CHARACTER SET utf8mb4, amount double, at datetime(6))"));
    // The same rows as in PostgreSQL, except that the last amount is 2.5, because a double column
    // here cannot hold NaN.
    maria->ExecuteCommand(OdbcRealServers::Utf8(std::string("INSERT INTO ") + kTable +
        " VALUES (1, 'one', 0.5, '2024-02-29 12:34:56.789012'), (2, NULL, -1e300, NULL), "
        "(9223372036854775807, 'drei \xe2\x9c\x93 \xf0\x9d\x84\x9e', NULL, '1970-01-01 00:00:00'), "
        "(-9223372036854775808, '', 2.5, '2099-12-31 23:59:59')"));
    // Only the file name of the driver library is used, without its folder, because the version is
    // set for that name.
    const TString library = TString::fromUtf8(
        std::filesystem::path(CorTest::OdbcFixture::Load().LibraryPath("mariadb")).filename().string());
    // Set before the session is created, so that the connections opened for it already see version
    // 8.0. The call is static, so the setting is not tied to one connection.
    OdbcConnection::SetDriverVersionForTesting(library, u"08.00.0033");

    // The user and the password are escaped because they go into attributes in single quotes,
    // where an apostrophe or an ampersand would break the definition.
    const std::string sessionId = StartClassSession("live-mysql", "Live MySQL",
        CorTest::TableDefinition(kTable,
            "<connection class='mysql' server='" + mariadb.host + "' port='" + std::to_string(mariadb.port) +
                "' database='" + mariadb.database + "' username='" + CorTest::XmlAttributeText(mariadb.user) +
                "' password='" + CorTest::XmlAttributeText(mariadb.password) + "'>"));
    const std::string document = FilteredTopNDocument();

    const std::vector<RefCntPtr<Tuple>> rows = PrepareAndFetch("live-mysql", sessionId, document, 4);
    OdbcConnection::SetDriverVersionForTesting(library, TString());
    // The server ran the filter and the limit; the look-ups, logged too, are left out.
    const auto logged = [&](const std::string &pattern) {
        // The look-up is a statement too and contains its own pattern, so it would find itself in
        // the log. Since its text also contains general_log, the second condition leaves it out.
        return RowsAsText(OdbcRealServers::ReadAll(maria->Execute(OdbcRealServers::Utf8(
            "SELECT CAST(argument AS CHAR) FROM " + mariadb.generalLogTable + " WHERE CAST(argument AS CHAR) LIKE '" +
            pattern + "' AND CAST(argument AS CHAR) NOT LIKE '%general_log%'"))));
    };
    // The pattern wants the table, the filter and the limit in this order within one statement, so
    // three separate statements would not do. If none is found, all logged statements on the table
    // are printed.
    EXPECT_FALSE(logged(std::string("%") + kTable + "%<> 1)%LIMIT 3%").empty())
        << ::testing::PrintToString(logged(std::string("%") + kTable + "%"));
    // Runs after the log has been searched, and its filter has no closing bracket, so it could not
    // be mistaken for the server's statement.
    const auto direct = RowsAsText(OdbcRealServers::ReadAll(maria->Execute(OdbcRealServers::Utf8(
        std::string("SELECT id, label, amount, at FROM ") + kTable + " WHERE id <> 1 ORDER BY id DESC LIMIT 3"))));
    EXPECT_EQ(RowsAsText(rows), direct);
    // Guards the comparison above, which two empty results would pass as well.
    EXPECT_EQ(direct.size(), 3u);

    EXPECT_EQ(environment.Log().Text().find(mariadb.password), std::string::npos);

    Send("delete-1", R"({"dispatch-action":"delete.xml","dbname":"live-mysql","session-id":")" + sessionId + R"("})");
    WaitForAnswer("delete-1");
    EXPECT_EQ(proxy->GetOpenDefinitionCount(), 0u);
    // The tear-down drops only the PostgreSQL table, so this one has to be removed here.
    maria->ExecuteCommand(OdbcRealServers::Utf8(std::string("DROP TABLE ") + kTable));
}
