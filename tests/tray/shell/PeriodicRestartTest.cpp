#include "tray/shell/PeriodicRestart.h"

#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"

#include "tests/support/QtWait.h"
#include "tests/tray/shell/RestartTestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>

using namespace VizoRuze;
using namespace std::chrono_literals;

namespace {

const char *const kTaskStarting = "Starting restart async task.";
const char *const kTaskAlreadyStarted = "Restart task already started, not starting another one.";
const char *const kAcquiring = "Periodic restart is triggered, acquiring data source refresh task lock...";
const char *const kAcquired = "Data source refresh task lock acquired, restarting.";
const char *const kRestartFailed = "Periodic restart could not start the new instance";

// The timer's ticks come from the test, one OnTimeout each; the restart task runs for real, on its
// own thread, against the hub's real refresh lock.
class PeriodicRestartTicks : public CorTest::InProcessRestartFixture
{
protected:
    void SetUp() override
    {
        CorTest::InProcessRestartFixture::SetUp();
        ClientAdmin::ResetInstanceForTesting();
        hub = ClientAdmin::CreateInstance(nullptr);
        StartApplication({u"-DInterval=60"});
        restart = std::make_unique<PeriodicRestart>(*application);
    }

    void TearDown() override
    {
        // The lock a task kept is let go of here, not only with the task's last reference: in a
        // case that failed, a second task may wait for it and hold that reference, and a thread
        // still waiting at the program's exit hangs it (the lock's condition is not destroyed
        // with a waiter), costing the whole time limit instead of seconds.
        if (restart)
            restart->ReleaseForTesting();
        restart.reset();
        EXPECT_TRUE(CorTest::WaitUntil([] { return !ClientAdmin::IsTaskBusy(ClientTask::Refresh); }, kLimit));
        CorTest::InProcessRestartFixture::TearDown();
        hub.reset();
        ClientAdmin::ResetInstanceForTesting();
    }

    void Tick(int times)
    {
        for (int tick = 0; tick < times; ++tick)
            restart->OnTimeout();
    }

    bool AwaitLogged(const char *line, size_t times = 1)
    {
        return CorTest::WaitUntil([&] { return LoggedSinceStart(line) >= times; }, kLimit);
    }

    // Long enough for a thread to start under load; short enough that a failing case ends in
    // seconds.
    static constexpr std::chrono::seconds kLimit{10};

    std::shared_ptr<ClientAdmin> hub;
    std::unique_ptr<PeriodicRestart> restart;
};

} // namespace

TEST_F(PeriodicRestartTicks, NothingBeforeTheThousandthTickThenOneTaskThatKeepsTheRefreshLock)
{
    Tick(PeriodicRestart::kTimeoutsPerRestart - 1);
    EXPECT_EQ(999, restart->GetTimeouts());
    EXPECT_FALSE(restart->IsTaskStarted());
    EXPECT_EQ(0u, LoggedSinceStart(kTaskStarting));

    Tick(1);
    EXPECT_EQ(0, restart->GetTimeouts());
    EXPECT_TRUE(restart->IsTaskStarted());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return application->IsRestarting(); }, kLimit));
    EXPECT_EQ(1u, LoggedSinceStart(kAcquired));
    EXPECT_EQ(1u, LoggedSinceStart("Restart - launching child process."));
    // No refresh starts in this process any more.
    EXPECT_TRUE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));
    EXPECT_EQ(nullptr, ClientAdmin::TryLock(ClientTask::Refresh));

    Tick(PeriodicRestart::kTimeoutsPerRestart);
    QCoreApplication::processEvents();
    EXPECT_EQ(1u, LoggedSinceStart(kTaskAlreadyStarted));
    EXPECT_EQ(1u, LoggedSinceStart(kTaskStarting));
    EXPECT_TRUE(restart->IsTaskStarted());
}

TEST_F(PeriodicRestartTicks, WhileARefreshHoldsTaskZeroTheTaskWaitsAndRestartsRightAfterIt)
{
    auto refresh = std::make_unique<ClientAdmin::Lock>(ClientTask::Refresh);
    Tick(PeriodicRestart::kTimeoutsPerRestart);
    ASSERT_TRUE(AwaitLogged(kAcquiring));
    EXPECT_EQ(0u, LoggedSinceStart(kAcquired));
    EXPECT_FALSE(application->IsRestarting()) << "the running refresh is not cut short";

    refresh.reset();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return application->IsRestarting(); }, kLimit));
    EXPECT_EQ(1u, LoggedSinceStart(kAcquired));
    EXPECT_TRUE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));
}

TEST_F(PeriodicRestartTicks, ALaunchThatFailsReleasesTheLockAndTheNextIntervalTriesAgain)
{
    SetOwnProgram((folders.StdPath() / "missing" / "CorSyncClient").string());
    Tick(PeriodicRestart::kTimeoutsPerRestart);
    ASSERT_TRUE(AwaitLogged(kRestartFailed));
    // The flag is cleared on the main thread, through its event queue.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return !restart->IsTaskStarted(); }, kLimit));
    EXPECT_FALSE(application->IsRestarting());
    EXPECT_EQ(1u, LoggedSinceStart("Restart - failed to launch child process."));
    // Asserted: with the lock still held, the next interval's task would wait for it for ever.
    ASSERT_NE(nullptr, ClientAdmin::TryLock(ClientTask::Refresh)) << "refreshes run again";

    SetOwnProgram("/bin/true");
    Tick(PeriodicRestart::kTimeoutsPerRestart);
    EXPECT_EQ(0u, LoggedSinceStart(kTaskAlreadyStarted));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return application->IsRestarting(); }, kLimit));
    EXPECT_EQ(2u, LoggedSinceStart(kTaskStarting));
    EXPECT_TRUE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));
}

TEST_F(PeriodicRestartTicks, TheTimerRepeatsEveryIntervalMillisecondsOrIsNotStartedWhenUnbounded)
{
    QTimer timer;
    restart->StartTimer(timer, Duration(boost::posix_time::pos_infin));
    EXPECT_TRUE(timer.isActive()) << "the option Interval wins over the configuration";
    EXPECT_EQ(60, timer.interval());
    EXPECT_FALSE(timer.isSingleShot());

    struct Case
    {
        const char *name;
        bool optionGiven;
        int optionSeconds;
        Duration configured;
        std::optional<int> interval;
    };
    const Case cases[] = {
        {"option 60", true, 60, boost::posix_time::hours(2), 60},
        {"configured, whole seconds", false, 86400, boost::posix_time::seconds(7200) + boost::posix_time::millisec(900),
            7200},
        {"configured unbounded", false, 86400, Duration(boost::posix_time::pos_infin), std::nullopt},
        {"configured not a time", false, 86400, Duration(boost::posix_time::not_a_date_time), std::nullopt},
        {"longer than a timer holds", false, 86400, boost::posix_time::hours(1000000), std::numeric_limits<int>::max()},
    };
    for (const Case &testCase : cases) {
        EXPECT_EQ(testCase.interval,
            PeriodicRestart::GetTimerInterval(testCase.optionGiven, testCase.optionSeconds, testCase.configured))
            << testCase.name;
    }
}

TEST_F(PeriodicRestartTicks, WithoutTheOptionAndAnUnboundedConfigurationNoTimerRuns)
{
    restart.reset();
    application.reset();
    StartApplication({});
    restart = std::make_unique<PeriodicRestart>(*application);
    QTimer timer;
    restart->StartTimer(timer, Duration(boost::posix_time::pos_infin));
    EXPECT_FALSE(timer.isActive());
    restart->StartTimer(timer, boost::posix_time::hours(24));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(86400, timer.interval());
}
