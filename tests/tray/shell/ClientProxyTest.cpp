// The engine facade of the service mode over a real in-process engine (the stand-in behind it) and
// the scripted service stub as a real process at the other end of the pipes: the service's
// notifications as the hub's signals and task states, forced refreshes and downloads to the service,
// the hand-over to the main thread, and frames in any pieces.
#include "tray/shell/DataSyncClientProxy.h"

#include "platform/corcore/LookupTStr.h"
#include "sync/connection/SAMLConnection.h"
#include "sync/core/DataSyncException.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/ipc/DataStreamFrames.h"
#include "tray/ipc/ServicePipeMessages.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSourceStyledItemDelegate.h"
#include "tray/shell/DataSyncNotificationHandler.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"

#include "tests/support/QtWait.h"
#include "tests/support/ScriptedSignIn.h"
#include "tests/sync/engine/EngineTestSupport.h"
#include "tests/sync/hub/CoreApplication.h"
#include "tests/tray/ipc/FrameBytes.h"
#include "tests/tray/ipc/ServiceStubDriver.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VizoRuze;
using namespace std::chrono_literals;

namespace {

const std::string kProxyHandshakeAnswer = R"({"ipc-notification": 1})";
const std::string kProxyRowsList =
    R"({"datasources": [{"datasourceId": 1, "datasourceUri": "corvane://s/9", "datasourceName": "nine", )"
    R"("nextRefreshType": "FULL", "nextRefreshAt": "2030-01-02T03:04:05"}, {"datasourceId": 2, )"
    R"("datasourceUri": "corvane://s/5", "datasourceName": "five", "nextRefreshType": "FULL", )"
    R"("nextRefreshAt": "2030-01-02T03:04:05"}]})";

// One signal of the hub as the windows would receive it.
struct HubSignal
{
    std::string name;
    std::string uri;
    Time time;
    int value = 0;
};

// Every hub signal that a notification can give, in order.
struct HubRecorder
{
    explicit HubRecorder(ClientAdmin &hub)
    {
        auto withTime = [this](const char *name) {
            return [this, name](const TString &uri, const Time &time) { heard.push_back({name, uri.toUtf8(), time}); };
        };
        auto withType = [this](const char *name) {
            return [this, name](const TString &uri, const Time &time, int type) {
                heard.push_back({name, uri.toUtf8(), time, type});
            };
        };
        auto plain = [this](const char *name, int value = 0) {
            return [this, name, value] { heard.push_back({name, {}, {}, value}); };
        };
        auto flag = [this](const char *name) {
            return [this, name](bool state) { heard.push_back({name, {}, {}, state ? 1 : 0}); };
        };
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshStarted, withTime("refresh started"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshCompleted, withTime("refresh completed"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshFailed, withType("refresh failed"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourcesDownloadCompleted, plain("downloaded"));
        QObject::connect(&hub, &ClientAdmin::OnClientConnectionUpdate, flag("connection"));
        QObject::connect(&hub, &ClientAdmin::OnInternetConnectionUpdate, flag("internet"));
        QObject::connect(&hub, &ClientAdmin::OnClientGotUnauthorized, plain("unauthorized"));
        QObject::connect(&hub, &ClientAdmin::OnClientNotFound, plain("not found"));
        QObject::connect(&hub, &ClientAdmin::OnMissingAuthToken, plain("missing token"));
        QObject::connect(&hub, &ClientAdmin::OnForceToQuitSyncClient, plain("quit"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRemoteQueryStarted, withTime("query started"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRemoteQueryCompleted, withTime("query completed"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRemoteQueryFailed, withType("query failed"));
        QObject::connect(&hub, &ClientAdmin::OnScheduledRefreshSkipped,
            [this](const TString &uri, const Time &time, ScheduledRefreshSkippedReason reason) {
                heard.push_back({"skipped", uri.toUtf8(), time, static_cast<int>(reason)});
            });
    }

    std::vector<HubSignal> heard;
};

class ClientProxy : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CorTest::CoreApplication(); }

    void SetUp() override
    {
        ClientAdmin::ResetInstanceForTesting();
        DataSyncSvcStateAndControl::SetIntervalsForTesting({30000ms, 20ms});
        m_service = std::make_shared<DataSyncSvcStateAndControl>(TString(u"Corvane Online sync service-proxy"), m_pipe);
        m_handler = std::make_shared<DataSyncNotificationHandler>();
        m_model = std::make_shared<DataSourceListModel>();
        m_handler->SetDataSourceListModel(m_model);
        // The rows that a forced refresh can be reported to.
        m_model->SetDataSourceCollection(DataSourceCollection::FromJson(TString::fromUtf8(kProxyRowsList)));
        m_proxy = std::make_shared<DataSyncClientProxy>(m_handler, m_engine.workgroup, m_service);
        m_hub = ClientAdmin::GetInstance();
        ASSERT_TRUE(m_hub);
        m_recorder = std::make_unique<HubRecorder>(*m_hub);
        QObject::connect(m_model.get(), &DataSourceListModel::ForceRefreshFailed,
            [this](const TString &uri) { m_refreshFailed.push_back(uri.toUtf8()); });
        QObject::connect(m_service.get(), &DataSyncSvcStateAndControl::RequestResponseReceived,
            [this](const TString &) { ++m_forwarded; });
        ASSERT_TRUE(m_stub.Start());
    }
    void TearDown() override
    {
        m_stub.KillHard();
        m_recorder.reset();
        m_proxy.reset();
        m_service.reset();
        m_hub.reset();
        DataSyncSvcStateAndControl::ResetIntervalsForTesting();
    }

    // The stub serves the request pipe and is alive; with the flag it answers the handshake.
    void BringServiceUp(bool answer)
    {
        if (answer) {
            ASSERT_TRUE(m_stub.Command(
                "answer " + TString(ServicePipe::kHandshakeRequest).toUtf8() + " " + kProxyHandshakeAnswer));
        }
        ASSERT_TRUE(m_stub.Command("listen"));
        ASSERT_TRUE(m_stub.Command("notify"));
        ASSERT_TRUE(CorTest::WaitUntil([&] { return m_service->GetPipes().IsConnected(); }, 10s));
        if (answer) {
            ASSERT_TRUE(CorTest::WaitUntil([&] { return m_proxy->IsServiceReady(); }, 10s));
        }
    }

    // Sends one message and waits until the proxy has had it.
    void Deliver(const std::string &text)
    {
        const int before = m_forwarded;
        ASSERT_TRUE(m_stub.Command("send " + text));
        ASSERT_TRUE(CorTest::WaitUntil([&] { return m_forwarded > before; }, 10s)) << text;
    }

    size_t CountRequests(const TString &request) const
    {
        const std::vector<std::string> requests = m_stub.Requests();
        return static_cast<size_t>(std::count(requests.begin(), requests.end(), request.toUtf8()));
    }

    void SignInAndRegister()
    {
        CorTest::ScriptedDialog dialog;
        const std::shared_ptr<SAMLConnection> saml = m_proxy->SignIn(TString(u"client"), TString(), &dialog,
            [](const std::vector<std::pair<TString, TString>> &, TString &, TString &, uint32_t) { return true; });
        m_proxy->RegisterClient(*saml->GetConnection(), false);
    }

    CorTest::EngineEnvironment m_engine;
    CorTest::TempDir m_folder;
    const QString m_pipe = QStringLiteral("Corvane Online sync service-{proxy-test}");
    CorTest::ServiceStubDriver m_stub{m_folder.StdPath(), m_pipe};
    std::shared_ptr<DataSyncSvcStateAndControl> m_service;
    std::shared_ptr<DataSyncNotificationHandler> m_handler;
    std::shared_ptr<DataSourceListModel> m_model;
    std::shared_ptr<DataSyncClientProxy> m_proxy;
    std::shared_ptr<ClientAdmin> m_hub;
    std::unique_ptr<HubRecorder> m_recorder;
    std::vector<std::string> m_refreshFailed;
    int m_forwarded = 0;
};

std::string ErrorRecordMessage(int code, int errorType, const DataSourceRefreshError &record)
{
    JsonHelper::Object recordObject;
    record.ToJson(recordObject);
    JsonHelper::Object message;
    JsonHelper::AddInt(message, TString(ServicePipe::kNotificationKey), code);
    JsonHelper::AddString(message, TString(ServicePipe::kDataSourceUriKey), TString(u"corvane://s/failing"));
    JsonHelper::AddInt(message, TString(ServicePipe::kErrorTypeKey), errorType);
    JsonHelper::AddObject(message, TString(ServicePipe::kRefreshErrorKey), recordObject);
    return boost::json::serialize(message);
}

// Each message of the stub, in order (the task states carry from row to row): the signal it gives
// ("" for none) with its URI, its time (the service's, or now when "service time" is empty) and
// its value, and the refresh (0) and live-query (4) tasks' states afterwards.
struct NotificationRow
{
    const char *name;
    std::string message;
    const char *signal;
    const char *uri;
    const char *serviceTime;
    int value;
    bool refreshBusy;
    bool queryBusy;
};

TEST_F(ClientProxy, CodesTwoToFourteenFromTheStubGiveTheirSignalAndTaskState)
{
    BringServiceUp(true);
    const std::shared_ptr<DataSourceHandler> handler = m_proxy->GetDataSourceHandler();
    ASSERT_TRUE(handler);
    const DataSourceRefreshError record(77, {TString(u"x")}, TString(u"failed: %1"), TString(u"failed: %1"),
        TString(u"Failing"), TString(u"corvane://s/failing"), 0, 12, GetUtcNow());
    const std::string u = R"("ipc-dataSourceUri": "corvane://s/1")";
    const std::vector<NotificationRow> rows = {
        {"3 while the task is idle", R"({"ipc-notification": 3, )" + u + "}", "", "", "", 0, false, false},
        {"2 without a time", R"({"ipc-notification": 2, )" + u + "}", "refresh started", "corvane://s/1", "", 0, true,
            false},
        {"3 after its start", R"({"ipc-notification": 3, )" + u + "}", "refresh completed", "corvane://s/1", "", 0,
            false, false},
        {"2 with the service's time",
            R"({"ipc-notification": 2, "ipc-creationTime": "2026-03-04T05:06:07", )" + u + "}", "refresh started",
            "corvane://s/1", "2026-03-04 05:06:07", 0, true, false},
        {"2 with a blank in its time", R"({"ipc-notification": 2, "ipc-creationTime": "2026-03-04 05:06:07.5"})",
            "refresh started", "", "2026-03-04 05:06:07.5", 0, true, false},
        {"2 with an unreadable time", R"({"ipc-notification": 2, "ipc-creationTime": "yesterday", )" + u + "}",
            "refresh started", "corvane://s/1", "", 0, true, false},
        {"4 with its record", ErrorRecordMessage(4, 12, record), "refresh failed", "corvane://s/failing", "", 12, false,
            false},
        {"4 without the error type", R"({"ipc-notification": 4, )" + u + "}", "", "", "", 0, false, false},
        {"4 with a type of letters", R"({"ipc-notification": 4, "ipc-errorType": "twelve", )" + u + "}", "", "", "", 0,
            false, false},
        {"4 with a type as a string", R"({"ipc-notification": 4, "ipc-errorType": "13", )" + u + "}", "refresh failed",
            "corvane://s/1", "", 13, false, false},
        {"4 with a record its reader rejects",
            R"({"ipc-notification": 4, "ipc-errorType": 14, "ipc-dataSourceRefreshErrorObj": {"errorId": true}, )" + u +
                "}",
            "refresh failed", "corvane://s/1", "", 14, false, false},
        {"5 without the list", R"({"ipc-notification": 5})", "", "", "", 0, false, false},
        {"5 with a list its reader rejects", R"({"ipc-notification": 5, "ipc-dataSource-collection": "[1]"})", "", "",
            "", 0, false, false},
        {"5 with the list", R"({"ipc-notification": 5, "ipc-dataSource-collection": "{\"datasources\": []}"})",
            "downloaded", "", "", 0, false, false},
        {"6", R"({"ipc-notification": 6})", "connection", "", "", 1, false, false},
        {"7 as a string", R"({"ipc-notification": "7"})", "connection", "", "", 0, false, false},
        {"8 connected", R"({"ipc-notification": 8, "ipc-internet-state": 1})", "internet", "", "", 1, false, false},
        {"8 another state", R"({"ipc-notification": 8, "ipc-internet-state": 2})", "internet", "", "", 0, false, false},
        {"8 without its state", R"({"ipc-notification": 8})", "", "", "", 0, false, false},
        {"9 unauthorized", R"({"ipc-notification": 9, "ipc-errorType": 3})", "unauthorized", "", "", 0, false, false},
        {"9 not found", R"({"ipc-notification": 9, "ipc-errorType": 5})", "not found", "", "", 0, false, false},
        {"9 missing token", R"({"ipc-notification": 9, "ipc-errorType": 27})", "missing token", "", "", 0, false,
            false},
        {"9 another type", R"({"ipc-notification": 9, "ipc-errorType": 4})", "", "", "", 0, false, false},
        {"9 without a type", R"({"ipc-notification": 9})", "", "", "", 0, false, false},
        {"10", R"({"ipc-notification": 10})", "quit", "", "", 0, false, false},
        {"12 while the task is idle", R"({"ipc-notification": 12, )" + u + "}", "", "", "", 0, false, false},
        {"11 with the service's time",
            R"({"ipc-notification": 11, "ipc-creationTime": "2026-01-02T03:04:05", )" + u + "}", "query started",
            "corvane://s/1", "2026-01-02 03:04:05", 0, false, true},
        {"12 after its start", R"({"ipc-notification": 12, )" + u + "}", "query completed", "corvane://s/1", "", 0,
            false, false},
        {"11 without a time", R"({"ipc-notification": 11, )" + u + "}", "query started", "corvane://s/1", "", 0, false,
            true},
        {"13 without a record", R"({"ipc-notification": 13, "ipc-errorType": 7, )" + u + "}", "query failed",
            "corvane://s/1", "", 7, false, false},
        {"13 without the error type", R"({"ipc-notification": 13, )" + u + "}", "", "", "", 0, false, false},
        {"2 before a skip", R"({"ipc-notification": 2, )" + u + "}", "refresh started", "corvane://s/1", "", 0, true,
            false},
        {"14 without its reason", R"({"ipc-notification": 14, )" + u + "}", "", "", "", 0, true, false},
        {"14", R"({"ipc-notification": 14, "ipc-skippedReason": 2, )" + u + "}", "skipped", "corvane://s/1", "", 2,
            false, false},
        {"not JSON", "ipc-notification 2", "", "", "", 0, false, false},
        {"an array", R"([{"ipc-notification": 6}])", "", "", "", 0, false, false},
        {"a code of 7.5", R"({"ipc-notification": 7.5})", "", "", "", 0, false, false},
        {"a code of true", R"({"ipc-notification": true})", "", "", "", 0, false, false},
        {"a code of 0", R"({"ipc-notification": 0})", "", "", "", 0, false, false},
        {"a code of 15", R"({"ipc-notification": 15})", "", "", "", 0, false, false},
        {"a code of letters", R"({"ipc-notification": "six"})", "", "", "", 0, false, false},
        {"a code of digits and letters", R"({"ipc-notification": "6x"})", "", "", "", 0, false, false},
        {"an empty code", R"({"ipc-notification": ""})", "", "", "", 0, false, false},
        {"no code", R"({"ipc-dataSourceUri": "corvane://s/1"})", "", "", "", 0, false, false},
        {"the handshake's answer again", kProxyHandshakeAnswer, "", "", "", 0, false, false},
    };
    const std::shared_ptr<DataSourceCollection> initialList = m_proxy->GetServiceDataSources();
    for (const NotificationRow &row : rows) {
        SCOPED_TRACE(row.name);
        m_recorder->heard.clear();
        const Time before = GetUtcNow();
        Deliver(row.message);
        const Time after = GetUtcNow();
        EXPECT_EQ(ClientAdmin::IsTaskBusy(ClientTask::Refresh), row.refreshBusy);
        EXPECT_EQ(ClientAdmin::IsTaskBusy(ClientTask::RemoteQuery), row.queryBusy);
        EXPECT_EQ(m_hub->GetClientMode(), 2u) << "every message of the service sets mode 2";
        if (std::string(row.signal).empty()) {
            EXPECT_TRUE(m_recorder->heard.empty()) << m_recorder->heard.front().name;
            continue;
        }
        ASSERT_EQ(m_recorder->heard.size(), 1u);
        const HubSignal &told = m_recorder->heard.front();
        EXPECT_EQ(told.name, row.signal);
        EXPECT_EQ(told.uri, row.uri);
        EXPECT_EQ(told.value, row.value);
        if (told.time.is_not_a_date_time() && told.uri.empty())
            continue; // a signal without a time
        if (*row.serviceTime) {
            EXPECT_EQ(told.time, boost::posix_time::time_from_string(row.serviceTime));
        } else {
            EXPECT_GE(told.time, before);
            EXPECT_LE(told.time, after);
        }
    }
    EXPECT_NE(m_proxy->GetServiceDataSources(), initialList) << "the list the service sent replaced the empty one";

    // The stored error records: 4 and 13 replace them, with none where there was no readable record,
    // and 3 clears them.
    const std::shared_ptr<DataSourceRefreshError> stored = handler->GetRefreshError(TString(u"corvane://s/failing"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetErrorType(), 12u);
    EXPECT_EQ(stored->GetDataSourceName(), TString(u"Failing"));
    EXPECT_FALSE(handler->GetRefreshError(TString(u"corvane://s/1")));
    const std::string log = m_engine.service.Log().Text();
    EXPECT_NE(log.find("the error record cannot be read"), std::string::npos);
    EXPECT_NE(log.find("the data source list cannot be read"), std::string::npos);
    EXPECT_NE(log.find("unknown error type 4; dropped"), std::string::npos);
}

// A record of a failed refresh stays until a completion clears it or a failure without a record
// replaces it by none.
TEST_F(ClientProxy, AFailureWithoutItsRecordReplacesTheStoredOneByNone)
{
    BringServiceUp(true);
    const std::shared_ptr<DataSourceHandler> handler = m_proxy->GetDataSourceHandler();
    const DataSourceRefreshError record(77, {}, TString(u"failed"), TString(u"failed"), TString(u"Failing"),
        TString(u"corvane://s/failing"), 0, 12, GetUtcNow());
    Deliver(ErrorRecordMessage(4, 12, record));
    ASSERT_TRUE(handler->GetRefreshError(TString(u"corvane://s/failing")));
    Deliver(R"({"ipc-notification": 4, "ipc-errorType": 12, "ipc-dataSourceUri": "corvane://s/failing"})");
    EXPECT_FALSE(handler->GetRefreshError(TString(u"corvane://s/failing")));
    ASSERT_EQ(m_recorder->heard.size(), 2u);
    EXPECT_EQ(m_recorder->heard[1].name, "refresh failed");
}

TEST_F(ClientProxy, AForcedRefreshGoesToTheServiceOnlyInAModeOtherThanZeroAndOnlyOnceReady)
{
    const TString uri(u"corvane://s/9");
    const TString request = ServicePipe::MakeRefreshRequest(uri, 1, boost::posix_time::minutes(15));
    BringServiceUp(false);

    // Mode 0: the local engine's refresh, nothing to the pipe.
    m_hub->SetClientMode(0);
    try {
        m_proxy->RefreshDataSource(uri, 1, boost::posix_time::minutes(15));
    } catch (const DataSyncException &) {
        // The local engine knows no such data source.
    }
    EXPECT_TRUE(m_refreshFailed.empty());

    // Mode 2 before the handshake was answered: neither run nor sent, and the row is told.
    m_hub->SetClientMode(2);
    EXPECT_EQ(m_proxy->RefreshDataSource(uri, 1, boost::posix_time::minutes(15)), 0u);
    EXPECT_EQ(m_refreshFailed, std::vector<std::string>{"corvane://s/9"});

    // Ready: the request goes out as it is.
    Deliver(R"({"ipc-notification": 6})");
    EXPECT_TRUE(m_proxy->IsServiceReady()) << "any message makes the service ready";
    EXPECT_EQ(m_proxy->RefreshDataSource(uri, 1, boost::posix_time::minutes(15)), 0u);
    ASSERT_TRUE(CorTest::WaitUntil([&] { return CountRequests(request) == 1; }, 10s));
    EXPECT_EQ(m_refreshFailed.size(), 1u);
    EXPECT_EQ(m_stub.Requests().size(), 2u) << "the handshake and the one refresh";
}

// The refresh and download run in background tasks, but the pipe's socket belongs to the main
// thread (which refuses a write from elsewhere): the proxy hands each write over and learns
// whether it went out.
TEST_F(ClientProxy, RequestsFromABackgroundTaskAreWrittenOnTheMainThread)
{
    BringServiceUp(true);
    SignInAndRegister();
    m_hub->SetClientMode(2);
    const TString uri(u"corvane://s/4");
    std::atomic<bool> finished{false};
    std::atomic<uint64_t> result{99};
    std::thread task([&] {
        result = m_proxy->RefreshDataSource(uri, 0, boost::posix_time::minutes(15));
        m_proxy->DownloadDataSources();
        finished = true;
    });
    const bool done = CorTest::WaitUntil([&] { return finished.load(); }, 20s);
    task.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(result.load(), 0u);
    ASSERT_TRUE(CorTest::WaitUntil(
        [&] { return CountRequests(ServicePipe::MakeRequest(ServicePipe::kDownloadDataSourcesRequest)) == 1; }, 10s));
    EXPECT_EQ(CountRequests(ServicePipe::MakeRefreshRequest(uri, 0, boost::posix_time::minutes(15))), 1u);
    EXPECT_TRUE(m_refreshFailed.empty());
    EXPECT_EQ(m_engine.service.Log().Text().find("off the main thread refused"), std::string::npos);
}

// The service stopped after it was ready: the proxy stays ready, a refresh in mode 2 is not
// written and the row is told; in mode 0 the local engine has it again.
TEST_F(ClientProxy, ARefreshThatWasNotWrittenTellsTheRowAfterTheServiceStopped)
{
    BringServiceUp(true);
    m_stub.KillHard();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_service->GetState() == DataSyncSvcStateAndControl::Stopped; }, 10s));
    EXPECT_EQ(m_hub->GetClientMode(), 0u);
    EXPECT_TRUE(m_proxy->IsServiceReady()) << "never cleared";
    m_hub->SetClientMode(2);
    std::thread task([&] { m_proxy->RefreshDataSource(TString(u"corvane://s/5"), 0, boost::posix_time::minutes(15)); });
    const bool told = CorTest::WaitUntil([&] { return m_refreshFailed.size() == 1; }, 20s);
    task.join();
    ASSERT_TRUE(told);
    EXPECT_EQ(m_refreshFailed.front(), "corvane://s/5");
}

// Frames from the real stub in any pieces: two in one write both count at once (a completion
// used to wait for the next message), a split frame waits for its rest while the GUI thread goes
// on, a cut frame is nothing (the refresh it would have ended ends with the service), and an
// oversize length drops the pipe with a log line.
TEST_F(ClientProxy, FramesFromTheStubInAnyPiecesAndTheFramesThatDropThePipe)
{
    BringServiceUp(true);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    const QByteArray started = EncodeDataStreamFrame(QStringLiteral(R"({"ipc-notification": 2})"));
    const QByteArray completed = EncodeDataStreamFrame(QStringLiteral(R"({"ipc-notification": 3})"));

    ASSERT_TRUE(m_stub.Bytes(started + completed));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_recorder->heard.size() == 2; }, 10s));
    EXPECT_EQ(m_recorder->heard[1].name, "refresh completed");
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::Refresh)) << "the completion did not wait";

    ASSERT_TRUE(m_stub.Bytes(started.left(7)));
    const int ticksBefore = ticks;
    ASSERT_TRUE(CorTest::WaitUntil([&] { return ticks >= ticksBefore + 3; }, 5s)) << "the GUI thread goes on";
    EXPECT_EQ(m_recorder->heard.size(), 2u);
    ASSERT_TRUE(m_stub.Bytes(started.mid(7)));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_recorder->heard.size() == 3; }, 10s));
    EXPECT_TRUE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));

    // A cut frame, then the end of the connection.
    ASSERT_TRUE(m_stub.Bytes(completed.left(completed.size() - 2)));
    ASSERT_TRUE(m_stub.Command("hangup"));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_service->GetState() == DataSyncSvcStateAndControl::Stopped; }, 10s));
    // The cut frame is nothing; the refresh still outstanding ends with the service.
    ASSERT_EQ(m_recorder->heard.size(), 4u);
    EXPECT_EQ(m_recorder->heard[3].name, "refresh failed");
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));
    EXPECT_EQ(m_hub->GetClientMode(), 0u);

    // The service comes back; an oversize length drops the new connection.
    ASSERT_TRUE(m_stub.Command("unnotify"));
    ASSERT_TRUE(m_stub.Command("notify"));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_service->GetState() == DataSyncSvcStateAndControl::Ready; }, 10s));
    ASSERT_TRUE(m_stub.Bytes(CorTest::FrameLengthThen(0x04000002u, QByteArray(64, 'x'))));
    const int ticksAtOversize = ticks;
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_service->GetState() == DataSyncSvcStateAndControl::Stopped; }, 10s));
    EXPECT_TRUE(CorTest::WaitUntil([&] { return ticks >= ticksAtOversize + 3; }, 5s));
    EXPECT_EQ(m_recorder->heard.size(), 4u);
    EXPECT_NE(m_engine.service.Log().Text().find("beyond the limit"), std::string::npos);
}

} // namespace

namespace {

// The proxy with the hub's refresh and live-query signals wired to the notification handler, as
// the application wires them, so that the list model's rows follow the service.
class ServiceStateAndProxy : public ClientProxy
{
protected:
    void SetUp() override
    {
        ClientProxy::SetUp();
        DataSyncNotificationHandler *handler = m_handler.get();
        using H = DataSyncNotificationHandler;
        QObject::connect(
            m_hub.get(), &ClientAdmin::OnDataSourceRefreshStarted, handler, &H::OnDataSourceRefreshStartedNotified);
        QObject::connect(
            m_hub.get(), &ClientAdmin::OnDataSourceRefreshFailed, handler, &H::OnDataSourceRefreshFailedNotified);
        QObject::connect(m_hub.get(), &ClientAdmin::OnDataSourceRemoteQueryStarted, handler,
            &H::OnDataSourceRemoteQueryStartedNotified);
        QObject::connect(m_hub.get(), &ClientAdmin::OnDataSourceRemoteQueryFailed, handler,
            &H::OnDataSourceRemoteQueryFailedNotified);
    }

    bool Running(const char *uri) const
    {
        DataSourceItem item;
        for (int row = 0; m_model->CopyItemIfExists(row, item); ++row) {
            if (item.m_uri == TString::fromUtf8(uri))
                return item.m_inProgress;
        }
        ADD_FAILURE() << "no row " << uri;
        return false;
    }
};

} // namespace

// The service was killed while it refreshed: its refresh ends as failed, the row stops spinning
// and the refresh task is free again, so that the tray's own scheduler runs once it has the
// refreshes back (it skipped every check while the task stayed busy).
TEST_F(ServiceStateAndProxy, AServiceKilledDuringARefreshEndsItAsFailedAndFreesTheRefreshTask)
{
    BringServiceUp(true);
    Deliver(R"({"ipc-notification": 2, "ipc-dataSourceUri": "corvane://s/5"})");
    Deliver(R"({"ipc-notification": 11, "ipc-dataSourceUri": "corvane://s/9"})");
    ASSERT_TRUE(CorTest::WaitUntil([&] { return Running("corvane://s/5") && Running("corvane://s/9"); }, 10s));
    ASSERT_TRUE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));
    ASSERT_TRUE(ClientAdmin::IsTaskBusy(ClientTask::RemoteQuery));
    m_recorder->heard.clear();

    m_stub.KillHard();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_service->GetState() == DataSyncSvcStateAndControl::Stopped; }, 10s));
    EXPECT_TRUE(CorTest::WaitUntil([] { return !ClientAdmin::IsTaskBusy(ClientTask::Refresh); }, 10s))
        << "the refresh task stays busy";
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::RemoteQuery));
    EXPECT_TRUE(CorTest::WaitUntil([&] { return !Running("corvane://s/5") && !Running("corvane://s/9"); }, 10s))
        << "the rows still spin";
    std::vector<std::string> ended;
    for (const HubSignal &signal : m_recorder->heard)
        ended.push_back(signal.name + " " + signal.uri);
    EXPECT_EQ(ended, (std::vector<std::string>{"refresh failed corvane://s/5", "query failed corvane://s/9"}));
    DataSourceItem item;
    for (int row = 0; m_model->CopyItemIfExists(row, item); ++row) {
        EXPECT_TRUE(item.m_hasWarning) << item.m_uri.toUtf8() << " does not show that it failed";
        // The refresh's row says why it failed, not only that the extract was not refreshed.
        if (item.m_uri == TString(u"corvane://s/5")) {
            EXPECT_EQ(DataSourceStyledItemDelegate::ErrorText(item.m_status, item.m_refreshErrorType),
                LookupTStr(1200515119));
        }
    }
    EXPECT_NE(LookupTStr(1200515119).toUtf8().find("sync service stopped during the refresh"), std::string::npos);
}
