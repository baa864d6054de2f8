// The tray's own service classes in this process (the service state and control, the service mode's
// engine facade over a local engine) and the real sync service program started through them: the
// service comes up and answers, a refresh asked of the tray runs in the service, and a stop or a
// kill gives the engine back to the tray.
#include "tests/tray/service/ServiceProcessHome.h"

#include "sync/engine/ClientWorkgroupStartable.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/startup/StartableComponentManager.h"
#include "tests/support/QtWait.h"
#include "tray/core/TrayNames.h"
#include "tray/shell/DataSyncClientProxy.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VizoRuze;
using namespace std::chrono_literals;

namespace {

class TrayEndNotifications : public IDataSyncNotificationHandler
{ };

// The hub's events in the tray process, as "started uri", "completed uri", "failed uri type",
// "internet 1/0".
class TrayHubEvents
{
public:
    explicit TrayHubEvents(ClientAdmin &hub)
    {
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshStarted, &m_context,
            [this](TString uri, Time) { events.push_back("started " + uri.toUtf8()); });
        // The facade tells a completion only while the tray's task 0 is busy, and sets it idle after.
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshCompleted, &m_context, [this](TString uri, Time) {
            events.push_back("completed " + uri.toUtf8() +
                (ClientAdmin::IsTaskBusy(ClientTask::Refresh) ? " while busy" : " while idle"));
        });
        QObject::connect(
            &hub, &ClientAdmin::OnDataSourceRefreshFailed, &m_context, [this](TString uri, Time, int type) {
                events.push_back("failed " + uri.toUtf8() + " " + std::to_string(type));
            });
        QObject::connect(&hub, &ClientAdmin::OnInternetConnectionUpdate, &m_context,
            [this](bool state) { events.push_back(state ? "internet 1" : "internet 0"); });
    }

    bool Has(const std::string &event, size_t from = 0) const
    {
        return std::find(events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())), events.end(),
                   event) != events.end();
    }

    std::string Text() const
    {
        std::string text;
        for (const std::string &event : events)
            text += event + "\n";
        return text;
    }

    std::vector<std::string> events;

private:
    QObject m_context;
};

// Both ways the service can end: the tray stops it, or it is killed.
enum class ServiceEnd { StopService, Kill };

class SyncServiceProcessWithTray : public ::testing::TestWithParam<ServiceEnd>
{
protected:
    void SetUp() override
    {
        ClientAdmin::ResetInstanceForTesting();
        svcState = std::make_shared<DataSyncSvcStateAndControl>(GetServiceName());
        proxy = std::make_unique<DataSyncClientProxy>(
            std::make_shared<TrayEndNotifications>(), std::make_shared<ClientWorkgroupStartable>(), svcState);
        hub = ClientAdmin::GetInstance();
        // The data source actions' part: the service's life sets the engine's mode.
        QObject::connect(
            svcState.get(), &DataSyncSvcStateAndControl::ServiceIsLive, hub.get(), [this] { hub->SetClientMode(2); });
        QObject::connect(svcState.get(), &DataSyncSvcStateAndControl::ServiceIsStopped, hub.get(),
            [this] { hub->SetClientMode(0); });
        // The tray's engine is made but not started here: its scheduler first starts when the
        // service gives the engine back. A tray engine running before the service starts is the
        // case below.
    }

    void TearDown() override
    {
        svcState->SetClosing();
        proxy.reset();
        svcState.reset();
        hub.reset();
        ClientAdmin::ResetInstanceForTesting();
    }

    bool TraySchedulerRuns()
    {
        auto *group = dynamic_cast<StartableComponentManager *>(&proxy->GetSecondComponentGroup());
        return group && group->IsStarted();
    }

    CorTest::ServiceProcessHome home;
    std::shared_ptr<DataSyncSvcStateAndControl> svcState;
    std::unique_ptr<DataSyncClientProxy> proxy;
    std::shared_ptr<ClientAdmin> hub;
};

TEST_P(SyncServiceProcessWithTray, StartsAnswersRefreshesInTheServiceAndGivesTheEngineBackWhenItEnds)
{
    EXPECT_EQ(svcState->GetState(), DataSyncSvcStateAndControl::Initial);
    EXPECT_EQ(hub->GetClientMode(), 0u);
    TrayHubEvents told(*hub);

    std::vector<DataSyncSvcStateAndControl::ServiceState> states;
    std::vector<uint32_t> modes;
    QObject watching;
    const auto note = [&] {
        states.push_back(svcState->GetState());
        modes.push_back(hub->GetClientMode());
    };
    QObject::connect(svcState.get(), &DataSyncSvcStateAndControl::ServiceIsLive, &watching, note);
    QObject::connect(svcState.get(), &DataSyncSvcStateAndControl::ServiceIsReady, &watching, note);
    ASSERT_TRUE(svcState->StartService()) << svcState->GetLastErrorCode();
    EXPECT_TRUE(svcState->IsStartTimerActive());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return svcState->GetState() == DataSyncSvcStateAndControl::Ready; }, 60s))
        << home.ServiceLog();
    EXPECT_EQ(states,
        (std::vector<DataSyncSvcStateAndControl::ServiceState>{
            DataSyncSvcStateAndControl::Live, DataSyncSvcStateAndControl::Ready}));
    EXPECT_EQ(modes, (std::vector<uint32_t>{2u, 2u})) << "mode 2 from the service's link on";
    EXPECT_FALSE(svcState->IsStartTimerActive()) << "the handshake's answer stops the start timer";
    EXPECT_EQ(hub->GetClientMode(), 2u);
    EXPECT_TRUE(proxy->IsServiceReady());
    EXPECT_FALSE(TraySchedulerRuns()) << "the service's engine schedules now, not the tray's";

    // "get state" is answered, and the facade hands the Internet state to the hub.
    size_t mark = told.events.size();
    ASSERT_TRUE(svcState->SendGetStateRequest());
    EXPECT_TRUE(CorTest::WaitUntil([&] { return told.Has("internet 1", mark) || told.Has("internet 0", mark); }, 20s));

    // A refresh asked of the tray (from a background task, as a row asks) goes to the service.
    mark = told.events.size();
    const TString uri = TString::fromUtf8(CorTest::ServiceProcessHome::kTextDataSource);
    std::thread row([&] { proxy->RefreshDataSource(uri, 0, boost::posix_time::minutes(15)); });
    const std::string started = "started " + uri.toUtf8();
    const std::string completed = "completed " + uri.toUtf8() + " while busy";
    const bool ended = CorTest::WaitUntil(
        [&] { return told.Has(completed, mark) || told.Has("completed " + uri.toUtf8() + " while idle", mark); }, 60s);
    row.join();
    ASSERT_TRUE(ended) << told.Text() << home.ServiceLog();
    const std::vector<std::string> refreshEvents(
        told.events.begin() + static_cast<std::ptrdiff_t>(mark), told.events.end());
    std::vector<std::string> ofTheRefresh;
    for (const std::string &event : refreshEvents) {
        if (event.rfind("internet", 0) != 0)
            ofTheRefresh.push_back(event);
    }
    EXPECT_EQ(ofTheRefresh, (std::vector<std::string>{started, completed}));
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::Refresh)) << "the completion sets the tray's task 0 idle";
    ASSERT_EQ(home.Standin().Model().PublishedExtracts().size(), 1u) << "the service's engine ran the refresh";

    if (GetParam() == ServiceEnd::StopService) {
        svcState->StopService();
    } else {
        const uint32_t processId = home.ServicePid();
        ASSERT_NE(processId, 0u);
        ASSERT_EQ(::kill(static_cast<pid_t>(processId), SIGKILL), 0);
    }
    ASSERT_TRUE(CorTest::WaitUntil([&] { return svcState->GetState() == DataSyncSvcStateAndControl::Stopped; }, 20s));
    EXPECT_EQ(hub->GetClientMode(), 0u);
    EXPECT_TRUE(CorTest::WaitUntil([&] { return TraySchedulerRuns(); }, 20s)) << "the tray's scheduler runs again";
    EXPECT_TRUE(CorTest::WaitUntil([&] { return !svcState->IsServiceRunning(); }, 20s));
}

// A user turns the service on from a running tray: the tray's engine is started first, signed in
// with its scheduler running, and the service's engine must still find the stored sign-in and run
// a refresh asked of the tray.
using SyncServiceStartedBesideARunningTrayEngine = SyncServiceProcessWithTray;

TEST_F(SyncServiceStartedBesideARunningTrayEngine, KeepsTheSignInTheServiceEngineNeeds)
{
    proxy->Start();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return TraySchedulerRuns(); }, 20s)) << "the tray's engine runs in mode 0";
    TrayHubEvents told(*hub);
    ASSERT_TRUE(svcState->StartService()) << svcState->GetLastErrorCode();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return svcState->GetState() == DataSyncSvcStateAndControl::Ready; }, 60s))
        << home.ServiceLog();
    EXPECT_FALSE(TraySchedulerRuns());

    const TString uri = TString::fromUtf8(CorTest::ServiceProcessHome::kTextDataSource);
    std::thread row([&] { proxy->RefreshDataSource(uri, 0, boost::posix_time::minutes(15)); });
    const bool ended = CorTest::WaitUntil(
        [&] {
            return told.Has("completed " + uri.toUtf8() + " while busy") || told.Has("failed " + uri.toUtf8() + " 11");
        },
        60s);
    row.join();
    ASSERT_TRUE(ended) << told.Text() << home.ServiceLog();
    EXPECT_TRUE(told.Has("completed " + uri.toUtf8() + " while busy")) << told.Text() << home.ServiceLog();
    EXPECT_EQ(home.Standin().Model().PublishedExtracts().size(), 1u) << home.ServiceLog();

    svcState->StopService();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return svcState->GetState() == DataSyncSvcStateAndControl::Stopped; }, 20s));
    EXPECT_TRUE(CorTest::WaitUntil([&] { return TraySchedulerRuns(); }, 20s));
}

INSTANTIATE_TEST_SUITE_P(Ends, SyncServiceProcessWithTray, ::testing::Values(ServiceEnd::StopService, ServiceEnd::Kill),
    [](const ::testing::TestParamInfo<ServiceEnd> &info) {
        return info.param == ServiceEnd::StopService ? std::string("StopService") : std::string("Kill");
    });

} // namespace
