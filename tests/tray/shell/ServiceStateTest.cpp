// The tray's view of its sync service over the service manager's stand-in, whose started service is
// the scripted stub (placed beside this test as the service program), or the stub as the test's
// own child: start-up with and without the service, a typical start, the handshake, the retried
// request pipe, the start timer and the closing application.
#include "tray/shell/DataSyncSvcStateAndControl.h"

#include "platform/os/ServiceControl.h"
#include "sync/hub/ClientAdmin.h"
#include "tray/core/TrayNames.h"
#include "tray/ipc/ServicePipeMessages.h"

#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/sync/hub/CoreApplication.h"
#include "tests/sync/service/ServiceFixture.h"
#include "tests/tray/ipc/ServiceStubDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace VizoRuze;
using namespace std::chrono_literals;

namespace {

// The number 1 makes a live service ready. The string "1" does so too, while 6 is only passed on,
// as TheSecondHandshakeAnswerReachesTheProxy shows.
const std::string kHandshakeAnswer = R"({"ipc-notification": 1})";

// Builds one stub command: the word "answer", the request it replies to and the reply, parted by
// spaces. The tests give it to the stub before the tray can become ready, so the reply is already
// set when the handshake arrives.
std::string AnswerHandshake()
{
    return "answer " + TString(ServicePipe::kHandshakeRequest).toUtf8() + " " + kHandshakeAnswer;
}

// The object's signals in the order they came.
struct StateSignals
{
    // The lambdas are connected without a receiver object, so each runs directly inside the emit
    // and the vectors keep the order of emission. They hold this, so the recorder must stay at its
    // address while the service can emit.
    explicit StateSignals(DataSyncSvcStateAndControl &service)
    {
        QObject::connect(&service, &DataSyncSvcStateAndControl::ServiceIsLive, [this] { told.push_back("live"); });
        QObject::connect(
            &service, &DataSyncSvcStateAndControl::ServiceIsStopped, [this] { told.push_back("stopped"); });
        QObject::connect(&service, &DataSyncSvcStateAndControl::ServiceIsReady, [this] { told.push_back("ready"); });
        QObject::connect(
            &service, &DataSyncSvcStateAndControl::ServiceFailedToStart, [this] { told.push_back("failed"); });
        QObject::connect(&service, &DataSyncSvcStateAndControl::RequestResponseReceived,
            [this](const TString &payload) { forwarded.push_back(payload.toUtf8()); });
    }
    int Count(const std::string &name) const { return static_cast<int>(std::count(told.begin(), told.end(), name)); }

    // State signals and forwarded payloads are kept apart, so a test can compare each list whole;
    // the order between a signal and a payload is not recorded.
    std::vector<std::string> told;
    std::vector<std::string> forwarded;
};

// Gives each test its own folder, stub and hub, all tied to one service name and one pipe name. A
// test first installs or scripts the stub, then makes the service and attaches StateSignals, and
// only then starts or connects, so no signal is missed.
class ServiceState : public ::testing::Test, protected CorTest::ServiceFixture
{
protected:
    // Runs once before the first test, because Qt's timers and event delivery need an application
    // object.
    static void SetUpTestSuite() { CorTest::CoreApplication(); }

    void SetUp() override
    {
        // The hub is a shared instance, so it is reset before the creation here and again in
        // TearDown; the mode one test leaves must not be seen by the next.
        ClientAdmin::ResetInstanceForTesting();
        m_hub = ClientAdmin::CreateInstance(nullptr);
        // The first interval is the start timer's:
        // AStartedServiceThatNeverAnswersFailsToStartOnceWhenTheTimerFires measures at least 2000
        // ms up to the failure. It must stay well under the 10 s waits, yet long enough for a
        // typical start to become ready before it fires.
        DataSyncSvcStateAndControl::SetIntervalsForTesting({2000ms, 20ms});
    }
    void TearDown() override
    {
        // The intervals are static and would otherwise carry over to other tests. The fixture then
        // drops its own reference to the hub before the shared instance is reset.
        DataSyncSvcStateAndControl::ResetIntervalsForTesting();
        m_hub.reset();
        ClientAdmin::ResetInstanceForTesting();
    }

    // Left to each test rather than done in SetUp, so that the installation, script or hub mode
    // can be prepared first. The pipe name is the one given to m_stub; with different names the
    // two sides would never meet.
    std::unique_ptr<DataSyncSvcStateAndControl> MakeService()
    {
        return std::make_unique<DataSyncSvcStateAndControl>(m_serviceName, m_pipeName);
    }
    uint32_t Mode() const { return m_hub->GetClientMode(); }
    // Compares the whole request text with what MakeRequest builds, so an extra or changed field
    // also counts as a difference.
    static bool IsHandshake(const std::string &request)
    {
        return request == ServicePipe::MakeRequest(ServicePipe::kHandshakeRequest).toUtf8();
    }

    // Must be declared before m_events and m_stub, whose initialisers take its path. Members are
    // destroyed in reverse order, so the folder also outlives both.
    CorTest::TempDir m_folder;
    CorTest::ScopedEnv m_events{"CORSYNC_EVENT_DIR", (m_folder.StdPath() / "events").c_str()};
    const TString m_serviceName = InstanceName(u"state");
    // Must stay above m_stub, which is built from it.
    const QString m_pipeName = QStringLiteral("Corvane Online sync service-{state-test}");
    CorTest::ServiceStubDriver m_stub{m_folder.StdPath(), m_pipeName};
    std::shared_ptr<ClientAdmin> m_hub;
};

TEST_F(ServiceState, StartUpWithTheServiceRunningIsLiveInModeTwoAndConnectsWithoutAStartTimer)
{
    InstallInstance(m_serviceName);
    // The script has to be in place before Start, because the service manager launches the stub
    // itself and the test sends it no commands here.
    m_stub.UseScript({"listen", AnswerHandshake()});
    ASSERT_TRUE(DataSyncSvcController(m_serviceName).Start());
    // Waits for both script lines, so the pipe listens and the answer is set before the tray looks
    // for the service.
    ASSERT_TRUE(m_stub.WaitDone(2)) << "the stub listens";

    auto service = MakeService();
    StateSignals told(*service);
    service->Initialize();
    // Checked with no wait in between: Initialize itself sets the mode and emits live before it
    // returns. Only the connection and the handshake need the event loop.
    EXPECT_EQ(Mode(), 2u) << "at once";
    EXPECT_EQ(told.told, std::vector<std::string>{"live"});
    // The start timer goes with StartService; a service found already running is not timed.
    EXPECT_FALSE(service->IsStartTimerActive());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return service->GetState() == DataSyncSvcStateAndControl::Ready; }, 10s));
    // The extra parentheses are needed because braces do not shield a comma from the macro, which
    // would otherwise see three arguments.
    EXPECT_EQ(told.told, (std::vector<std::string>{"live", "ready"}));
    ASSERT_EQ(m_stub.Requests().size(), 1u);
    EXPECT_TRUE(IsHandshake(m_stub.Requests()[0]));
    EXPECT_TRUE(told.forwarded.empty()) << "the answer that made it ready goes no further";
}

TEST_F(ServiceState, StartUpWithoutTheServiceIsStoppedInModeZero)
{
    auto service = MakeService();
    StateSignals told(*service);
    // Set to 2 beforehand so that the 0 below proves that Initialize wrote the mode.
    m_hub->SetClientMode(2);
    service->Initialize();
    EXPECT_EQ(service->GetState(), DataSyncSvcStateAndControl::Stopped);
    EXPECT_EQ(Mode(), 0u);
    EXPECT_EQ(told.told, std::vector<std::string>{"stopped"});
    EXPECT_FALSE(service->IsConnectRetryActive()) << "nothing to connect to";
    EXPECT_FALSE(service->IsServiceInstalled());
}

// Started through the service manager, the stub connects to the notification pipe (live), the
// request pipe is connected and the handshake answered (ready, timer stopped); the manager's stop
// ends it, and its pipes' end stops the service in the tray.
TEST_F(ServiceState, ATypicalStartGoesLiveThenReadyAndTheStopEndsInModeZero)
{
    InstallInstance(m_serviceName);
    // The request pipe listens and has its answer before "notify" makes the tray live, so the
    // handshake can be completed well within the start timer's 2000 ms.
    m_stub.UseScript({"listen", AnswerHandshake(), "notify"});
    auto service = MakeService();
    StateSignals told(*service);
    EXPECT_TRUE(service->IsServiceInstalled());
    EXPECT_FALSE(service->IsServiceRunning());
    ASSERT_TRUE(service->StartService());
    EXPECT_TRUE(service->IsStartTimerActive());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return service->GetState() == DataSyncSvcStateAndControl::Ready; }, 10s));
    EXPECT_EQ(told.told, (std::vector<std::string>{"live", "ready"}));
    EXPECT_FALSE(service->IsStartTimerActive());
    EXPECT_TRUE(service->IsServiceRunning());
    EXPECT_TRUE(service->SendGetStateRequest());
    // The handshake was request 0, so the state request is number 1. The write has already
    // returned, but the stub receives it in its own process, hence the wait.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_stub.Requests().size() == 2; }, 10s));
    EXPECT_EQ(m_stub.Requests()[1], ServicePipe::MakeRequest(ServicePipe::kGetStateRequest).toUtf8());

    // Puts the mode at a known 2, so that the 0 after the stop is a visible change.
    m_hub->SetClientMode(2);
    service->StopService();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return service->GetState() == DataSyncSvcStateAndControl::Stopped; }, 10s));
    EXPECT_EQ(Mode(), 0u);
    EXPECT_EQ(told.Count("stopped"), 1) << "the first pipe to close stops it; the second finds it stopped";
    EXPECT_FALSE(service->IsServiceRunning());
    EXPECT_FALSE(service->SendGetStateRequest()) << "nothing is written while the pipe is down";
    EXPECT_EQ(told.Count("failed"), 0);
}

// A service may connect to the notification pipe before it listens on the request pipe: the
// connection used to be tried once, leaving the service live and never ready.
TEST_F(ServiceState, ARequestPipeThatListensLateIsConnectedOnARetryWhileLive)
{
    // Runs the stub as the test's own child. StartService is not called, so no start timer can end
    // the retries while the request pipe stays closed.
    ASSERT_TRUE(m_stub.Start());
    auto service = MakeService();
    StateSignals told(*service);
    ASSERT_TRUE(m_stub.Command(AnswerHandshake()));
    ASSERT_TRUE(m_stub.Command("notify"));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.Count("live") == 1; }, 10s));
    EXPECT_EQ(service->GetState(), DataSyncSvcStateAndControl::Live);
    // Nothing listens until the command below, so no attempt can have succeeded yet and the state
    // holds at live.
    EXPECT_TRUE(service->IsConnectRetryActive());
    ASSERT_TRUE(m_stub.Command("listen"));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return service->GetState() == DataSyncSvcStateAndControl::Ready; }, 10s));
    EXPECT_FALSE(service->IsConnectRetryActive());
    ASSERT_EQ(m_stub.Requests().size(), 1u) << "one handshake for the one connection";
    EXPECT_TRUE(IsHandshake(m_stub.Requests()[0]));
}

TEST_F(ServiceState, TheRetriesEndWhenTheStartTimerDecides)
{
    InstallInstance(m_serviceName);
    // Without "listen" the request pipe cannot be connected, so the retries go on until the start
    // timer fires.
    m_stub.UseScript({"notify"});
    auto service = MakeService();
    StateSignals told(*service);
    ASSERT_TRUE(service->StartService());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.Count("live") == 1; }, 10s));
    // Holds only while the start timer is still running, so live has to arrive within its 2000 ms.
    EXPECT_TRUE(service->IsConnectRetryActive());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.Count("failed") == 1; }, 10s));
    EXPECT_FALSE(service->IsConnectRetryActive());
    EXPECT_FALSE(service->IsStartTimerActive());
}

// A service that starts and never answers the handshake fails to start once, when the start timer
// fires, whatever its pipes say; the state is left for the handler, which stops the service.
TEST_F(ServiceState, AStartedServiceThatNeverAnswersFailsToStartOnceWhenTheTimerFires)
{
    InstallInstance(m_serviceName);
    m_stub.UseScript({"listen", "notify"});
    auto service = MakeService();
    StateSignals told(*service);
    // Read before StartService, so the measured time covers the timer's whole run.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(service->StartService());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.Count("failed") == 1; }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2000ms);
    EXPECT_EQ(told.told, (std::vector<std::string>{"live", "failed"}));
    EXPECT_EQ(service->GetState(), DataSyncSvcStateAndControl::Live);
    EXPECT_FALSE(service->IsStartTimerActive()) << "so it cannot fire again";
    // The handshake did reach the stub, so the failure comes from the absent answer and not from
    // an unconnected pipe.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_stub.Requests().size() == 1; }, 10s));
    EXPECT_TRUE(IsHandshake(m_stub.Requests()[0]));
}

// The first answer makes the service ready; a second answer, and every other message, reaches the
// proxy. Before the answer, another message is forwarded too and changes nothing.
TEST_F(ServiceState, TheSecondHandshakeAnswerReachesTheProxy)
{
    // No answer is scripted, so the service stays live until the test sends one by hand.
    ASSERT_TRUE(m_stub.Start());
    auto service = MakeService();
    StateSignals told(*service);
    ASSERT_TRUE(m_stub.Command("listen"));
    ASSERT_TRUE(m_stub.Command("notify"));
    // A received handshake shows that the request pipe is connected, so the messages sent next
    // have a way to the tray.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return m_stub.Requests().size() == 1; }, 10s));
    const std::string six = R"({"ipc-notification": 6})";
    const std::string stringOne = R"({"ipc-notification": "1"})";
    ASSERT_TRUE(m_stub.Command("send " + six));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.forwarded.size() == 1; }, 10s));
    EXPECT_EQ(service->GetState(), DataSyncSvcStateAndControl::Live);
    ASSERT_TRUE(m_stub.Command("send " + stringOne));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return service->GetState() == DataSyncSvcStateAndControl::Ready; }, 10s));
    ASSERT_TRUE(m_stub.Command("send " + kHandshakeAnswer));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.forwarded.size() == 2; }, 10s));
    // Of the three messages, 6 came while live and was forwarded, the string "1" was used up in
    // making the service ready, and the number 1 came after that and was forwarded. Hence two
    // entries and a single ready.
    EXPECT_EQ(told.forwarded, (std::vector<std::string>{six, kHandshakeAnswer}));
    EXPECT_EQ(told.Count("ready"), 1);
    EXPECT_EQ(service->GetState(), DataSyncSvcStateAndControl::Ready);
}

TEST_F(ServiceState, AfterSetClosingAClosingPipeChangesNeitherTheStateNorTheMode)
{
    ASSERT_TRUE(m_stub.Start());
    auto service = MakeService();
    StateSignals told(*service);
    ASSERT_TRUE(m_stub.Command(AnswerHandshake()));
    ASSERT_TRUE(m_stub.Command("listen"));
    ASSERT_TRUE(m_stub.Command("notify"));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return service->GetState() == DataSyncSvcStateAndControl::Ready; }, 10s));
    // With the mode at 2, a stop handled by mistake would show as 0.
    m_hub->SetClientMode(2);
    service->SetClosing();
    // The same message is forwarded in the live state, so the empty list at the end shows that
    // closing holds messages back.
    ASSERT_TRUE(m_stub.Command("send " + std::string(R"({"ipc-notification": 6})")));
    ASSERT_TRUE(m_stub.Command("hangup"));
    ASSERT_TRUE(m_stub.Command("unnotify"));
    // The state no longer changes, so the waits watch the pipes themselves. Both must be down
    // before the checks, or those would pass simply because nothing had closed yet.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return !service->GetPipes().IsNotificationPipeConnected(); }, 10s));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return !service->GetPipes().IsConnected(); }, 10s));
    EXPECT_EQ(service->GetState(), DataSyncSvcStateAndControl::Closing);
    EXPECT_EQ(Mode(), 2u);
    EXPECT_EQ(told.Count("stopped"), 0);
    EXPECT_TRUE(told.forwarded.empty());
}

// The controller's start failures reach the caller as their codes, and no start timer runs.
TEST_F(ServiceState, AFailedStartTellsItsCodeAndStartsNoTimer)
{
    InstallInstance(m_serviceName);
    // Six system errors have their own codes, 1 to 6; 1234 stands for every other error and gives
    // 7.
    const struct
    {
        int systemError;
        uint32_t code;
    } cases[] = {
        {Os::ERROR_SERVICE_LOGON_FAILED, 1},
        {Os::ERROR_SERVICE_ACCESS_DENIED, 2},
        {Os::ERROR_SERVICE_PATH_NOT_FOUND, 3},
        {Os::ERROR_SERVICE_ALREADY_RUNNING, 4},
        {Os::ERROR_SERVICE_DISABLED, 5},
        {Os::ERROR_SERVICE_MARKED_FOR_DELETE, 6},
        {1234, 7},
    };
    auto service = MakeService();
    for (const auto &row : cases) {
        SCOPED_TRACE(row.systemError);
        // Fails only the StartService call; 0 lets the manager's other calls go through. The
        // lambda refers to a row of cases, so it must not be used after the test returns.
        Os::SetServiceFailureForTesting([&row](const char *call, const TString &) {
            return std::string(call) == "StartService" ? row.systemError : 0;
        });
        // These are EXPECT and not ASSERT, so a failing row neither hides the later ones nor skips
        // the removal of the hook after the loop.
        EXPECT_FALSE(service->StartService());
        EXPECT_EQ(service->GetLastErrorCode(), row.code);
        EXPECT_FALSE(service->IsStartTimerActive());
    }
    Os::SetServiceFailureForTesting(nullptr);
}

TEST_F(ServiceState, TheControlsReachTheServiceManager)
{
    auto service = MakeService();
    EXPECT_FALSE(service->IsServiceInstalled());
    ASSERT_TRUE(service->InstallService(TString(u"svcuser"), TString(u"secret")));
    EXPECT_TRUE(service->IsServiceInstalled());
    EXPECT_EQ(Configuration(m_serviceName).startType, Os::SERVICE_AUTO_START);
    // An account without a domain gets the local machine's prefix, so "svcuser" is stored as
    // ".\svcuser"; the "CORP\other" given below already has a domain and is stored unchanged.
    EXPECT_EQ(Configuration(m_serviceName).account, TString(u".\\svcuser"));
    ASSERT_TRUE(service->UpdateServiceCredential(TString(u"CORP\\other"), TString(u"new secret")));
    EXPECT_EQ(Configuration(m_serviceName).account, TString(u"CORP\\other"));
    ASSERT_TRUE(service->UninstallService());
    EXPECT_FALSE(service->IsServiceInstalled());
    // With the service uninstalled there is nothing to update, so the call returns false and
    // leaves a nonzero error code.
    EXPECT_FALSE(service->UpdateServiceCredential(TString(u"CORP\\other"), TString(u"x")));
    EXPECT_NE(service->GetLastErrorCode(), 0u);
}

} // namespace
