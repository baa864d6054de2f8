/*
 * Runs the background monitors on real worker threads and checks when their checks run, what a
 * throwing check or a failed start leaves behind, and how Stop ends them. CountingMonitor counts
 * checks and runs an action supplied by the test, HubFixture gathers the hub's internet signal
 * while pumping Qt events, and ScriptedProxy records the requests the live-query worker passes on.
 * Counters filled by a worker are guarded by a mutex, and the tests wait for a condition on them
 * before they compare. Hooks and probes are set before Start, so that the first check already sees
 * them.
 */
#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/livequery/ILQADataServerProxy.h"
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestDispatcher.h"
#include "sync/livequery/LQARequestQueue.h"
#include "sync/monitors/InternetConnectionMonitor.h"
#include "sync/monitors/LQAMonitor.h"

#include "tests/sync/core/LogCapture.h"
#include "tests/sync/hub/CoreApplication.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/os/InternetState.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using VizoRuze::DataSyncMonitor;

namespace {

// An upper limit, not a delay: the waits return as soon as their condition holds, so only a
// failing test takes this long.
constexpr auto kStateWait = 30s;

// Counts checks and lets a test wait for a number of them; each check runs the test's action.
class CountingMonitor : public DataSyncMonitor
{
public:
    explicit CountingMonitor(Interval interval) : DataSyncMonitor(interval, nullptr) { }
    // The worker calls this class's overrides and uses its mutex, so it has to end here, before
    // the members are destroyed.
    ~CountingMonitor() override { Stop(); }

    // The condition is tested before waiting, so checks made before the call count too. Returns
    // false when the time runs out.
    bool WaitForChecks(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_checked.wait_for(lock, kStateWait, [&] { return m_checks >= count; });
    }
    int Checks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_checks;
    }

    // Runs on the worker thread after the check has been counted, and without m_mutex held.
    std::function<void()> action;
    // Runs ahead of the base class's own preparation; if it throws, that preparation is skipped
    // and the exception goes on to the caller.
    std::function<void()> initialize;

protected:
    void InitializeWorker() override
    {
        if (initialize)
            initialize();
        DataSyncMonitor::InitializeWorker();
    }
    // Counting comes before the action, so a check that throws is counted as well. The inner block
    // releases the mutex first, so a slow action does not block Checks or WaitForChecks.
    void Monitor() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_checks;
        }
        m_checked.notify_all();
        if (action)
            action();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_checked;
    int m_checks = 0;
};

} // namespace

TEST(Monitors, FirstCheckRunsAtOnceAndLaterOnesFollowTheInterval)
{
    // With an hour between checks, a count of 1 can only come from a check made right at the
    // start.
    CountingMonitor slow(DataSyncMonitor::Interval(3600 * 1000));
    slow.Start();
    EXPECT_TRUE(slow.IsRunning());
    EXPECT_TRUE(slow.WaitForChecks(1));

    CountingMonitor fast(DataSyncMonitor::Interval(5));
    fast.Start();
    EXPECT_TRUE(fast.WaitForChecks(3));
    fast.Stop();
    EXPECT_FALSE(fast.IsRunning());
    // By now the fast monitor has made at least three checks, while the slow one is still waiting
    // for its second.
    EXPECT_EQ(slow.Checks(), 1);
}

TEST(Monitors, AThrowingCheckIsLoggedAsAWarningAndTheNextStillRuns)
{
    struct Case
    {
        const char *name;
        std::function<void()> thrower;
        const char *warning;
    };
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("check failed"); }, "check failed"},
        {"sync", [] { throw VizoRuze::DataSyncException(3, TString(u"sync check failed")); }, "sync check failed"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new capture for each case, so the first warning found belongs to this case.
        CorTest::LogCapture log;
        CountingMonitor monitor(DataSyncMonitor::Interval(1));
        monitor.action = testCase.thrower;
        monitor.Start();
        // The second check shows that the exception from the first did not end the worker.
        EXPECT_TRUE(monitor.WaitForChecks(2));
        monitor.Stop();
        const std::vector<std::string> warnings = log.Lines("warn");
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.front(), testCase.warning);
    }
}

TEST(Monitors, StopLetsTheRunningCheckFinishAndNoCheckRunsAfterIt)
{
    CountingMonitor monitor(DataSyncMonitor::Interval(1));
    std::mutex gate;
    std::condition_variable entered;
    bool inCheck = false;
    bool finished = false;
    monitor.action = [&] {
        std::unique_lock<std::mutex> lock(gate);
        // The worker may start further checks before Stop takes hold; they return at once and
        // leave the flags as they are.
        if (finished)
            return;
        inCheck = true;
        entered.notify_all();
        // The test thread needs this mutex to see inCheck and go on to Stop while the check is
        // still sleeping.
        lock.unlock();
        std::this_thread::sleep_for(50ms); // the check's own work, under way while Stop is called
        lock.lock();
        finished = true;
    };
    monitor.Start();
    {
        std::unique_lock<std::mutex> lock(gate);
        ASSERT_TRUE(entered.wait_for(lock, kStateWait, [&] { return inCheck; }));
    }
    monitor.Stop();
    {
        std::lock_guard<std::mutex> lock(gate);
        // Had Stop returned without waiting for the 50 ms of work, finished would still be false.
        EXPECT_TRUE(finished);
    }
    const int checks = monitor.Checks();
    // Twenty times the interval, so a worker that was still running would raise the count.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(monitor.Checks(), checks);
}

// The exception is thrown in the worker thread but has to reach the caller of Start as a
// DataSyncException that carries the original message. An int has no message, so that case expects
// "unknown error".
TEST(Monitors, StartRaises94AndLeavesTheMonitorStoppedWhenTheWorkerFailsBeforeItStarts)
{
    struct Case
    {
        const char *name;
        std::function<void()> thrower;
        const char *message;
    };
    const Case cases[] = {
        {"platform", [] { throw CorvaneException(TString(u"no contexts")); }, "no contexts"},
        {"standard", [] { throw std::runtime_error("no memory"); }, "no memory"},
        {"other", [] { throw 42; }, "unknown error"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CorTest::LogCapture log;
        CountingMonitor monitor(DataSyncMonitor::Interval(1));
        monitor.initialize = testCase.thrower;
        try {
            monitor.Start();
            ADD_FAILURE() << "Start returned";
        } catch (const VizoRuze::DataSyncException &exception) {
            const std::string message = exception.GetMessage().toUtf8();
            EXPECT_NE(
                message.find("Failed to execute the worker thread for monitoring the resource"), std::string::npos)
                << message;
            EXPECT_NE(message.find(testCase.message), std::string::npos) << message;
        }
        EXPECT_FALSE(monitor.IsRunning());
        // The failure comes before the first check, so none may have been counted.
        EXPECT_EQ(monitor.Checks(), 0);
        // A later start with a sound worker runs.
        monitor.initialize = nullptr;
        monitor.Start();
        EXPECT_TRUE(monitor.WaitForChecks(1));
    }
}

namespace {

// The hub on the test's main thread, collecting the internet signal.
class HubFixture
{
public:
    HubFixture()
    {
        // The Qt application comes first because WaitForStates depends on its event processing.
        CorTest::CoreApplication();
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
        m_hub = VizoRuze::ClientAdmin::CreateInstance(nullptr);
        QObject::connect(m_hub.get(), &VizoRuze::ClientAdmin::OnInternetConnectionUpdate,
            [this](bool state) { states.push_back(state); });
    }
    ~HubFixture()
    {
        // The probe set by a test may refer to that test's local variables, so it must not outlive
        // the test.
        Os::SetInternetConnectedProbeForTesting(nullptr);
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
    }

    // Handles events in slices of up to 10 ms until enough states have arrived or the time is up.
    // More than count may be there on return.
    bool WaitForStates(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + kStateWait;
        while (states.size() < count && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return states.size() >= count;
    }

    std::vector<bool> states;

private:
    std::shared_ptr<VizoRuze::ClientAdmin> m_hub;
};

} // namespace

TEST(Monitors, InternetMonitorReportsEveryCheckTheFalseBranchIncluded)
{
    HubFixture hub;
    std::atomic<int> probes{0};
    // Odd calls answer false and even ones true: the first gives 1 % 2 == 0, which is false, the
    // second 2 % 2 == 0, which is true.
    Os::SetInternetConnectedProbeForTesting([&] { return ++probes % 2 == 0; });
    VizoRuze::InternetConnectionMonitor monitor(DataSyncMonitor::Interval(1), nullptr);
    monitor.Start();
    ASSERT_TRUE(hub.WaitForStates(4));
    monitor.Stop();
    // Only the first four are compared, since further checks may have reported before Stop.
    EXPECT_EQ(
        std::vector<bool>(hub.states.begin(), hub.states.begin() + 4), (std::vector<bool>{false, true, false, true}));
}

TEST(Monitors, InternetCheckSeesNoConnectionOnLoopbackOnlyAndAnswersWithoutTheSeam)
{
    // Starts at a value other than 0, so that the 0 expected below must have been written by the
    // call.
    unsigned long flags = 99;
    (void)Os::InternetGetConnectedState(&flags, 0);
    EXPECT_EQ(flags, 0u);
    Os::SetInternetConnectedProbeForTesting([] { return false; });
    EXPECT_FALSE(Os::InternetGetConnectedState(nullptr, 0));
    Os::SetInternetConnectedProbeForTesting(nullptr);
}

namespace {

// A data-server proxy that records what the worker hands it.
class ScriptedProxy : public VizoRuze::ILQADataServerProxy
{
public:
    void InitializeWorkerThread() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++initializations;
        // This runs on the worker thread, so pthread_self names the worker, and the clock id lets
        // the test thread read the worker's CPU time.
        pthread_getcpuclockid(pthread_self(), &workerClock);
        m_changed.notify_all();
    }
    void ProcessRequest(
        const std::shared_ptr<VizoRuze::LQARequest> &request, TString &response, TString &resultId) override
    {
        response.clear();
        resultId.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        processed.push_back(request->GetId());
        // Added under the same lock as the id, so equal positions in processed and processedAt
        // belong to one request.
        processedAt.push_back(std::chrono::steady_clock::now());
        m_changed.notify_all();
    }
    void Shutdown() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++shutdowns;
    }

    // The condition runs with m_mutex held and may read the fields directly. It must not call
    // Processed, which would lock the same mutex again.
    bool WaitFor(const std::function<bool()> &condition)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kStateWait, condition);
    }
    std::vector<TString> Processed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return processed;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int initializations = 0;
    int shutdowns = 0;
    clockid_t workerClock{};
    std::vector<TString> processed;
    std::vector<std::chrono::steady_clock::time_point> processedAt;
};

void Push(VizoRuze::LQARequestDispatcher &dispatcher, const char16_t *id)
{
    const boost::json::object attributes = boost::json::parse(R"({"dispatch-action":"prepare.xml"})").as_object();
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_TRUE(dispatcher.Dispatch(TString(id), boost::json::object(), attributes, 0));
}

// Joins whole seconds and nanoseconds: 1 s and 500000000 ns give 1.5.
double CpuSeconds(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return time.tv_sec + time.tv_nsec / 1e9;
}

} // namespace

TEST(Monitors, LiveQueryWorkerProcessesRequestsInArrivalOrder)
{
    auto dispatcher = std::make_shared<VizoRuze::LQARequestDispatcher>();
    auto proxy = std::make_shared<ScriptedProxy>();
    VizoRuze::LQAMonitor monitor(dispatcher, proxy, nullptr);
    // Two requests wait in the queue before the worker exists and the third comes after Start, so
    // both ways in are covered by the order check.
    Push(*dispatcher, u"1");
    Push(*dispatcher, u"2");
    monitor.Start();
    Push(*dispatcher, u"3");
    ASSERT_TRUE(proxy->WaitFor([&] { return proxy->processed.size() == 3; }));
    EXPECT_EQ(proxy->Processed(), (std::vector<TString>{TString(u"1"), TString(u"2"), TString(u"3")}));
    EXPECT_EQ(proxy->initializations, 1);
}

TEST(Monitors, LiveQueryMonitorRestartedByItsGroupStillAnswersAsTheDataServerOutlivesAStop)
{
    auto dispatcher = std::make_shared<VizoRuze::LQARequestDispatcher>();
    auto proxy = std::make_shared<ScriptedProxy>();
    {
        VizoRuze::LQAMonitor monitor(dispatcher, proxy, nullptr);
        monitor.Start();
        ASSERT_TRUE(proxy->WaitFor([&] { return proxy->initializations == 1; }));
        monitor.Stop();
        EXPECT_EQ(proxy->shutdowns, 0);
        monitor.Start();
        Push(*dispatcher, u"after-restart");
        ASSERT_TRUE(proxy->WaitFor([&] { return proxy->processed.size() == 1; }));
        monitor.Stop();
        EXPECT_EQ(proxy->shutdowns, 0);
        // Each Start prepares its worker thread anew, so two starts give two initializations.
        EXPECT_EQ(proxy->initializations, 2);
    }
    EXPECT_EQ(proxy->shutdowns, 1);
}

TEST(Monitors, IdleLiveQueryWorkerUsesUnderATenthOfItsWallTime)
{
    auto dispatcher = std::make_shared<VizoRuze::LQARequestDispatcher>();
    auto proxy = std::make_shared<ScriptedProxy>();
    VizoRuze::LQAMonitor monitor(dispatcher, proxy, nullptr, DataSyncMonitor::Interval(20));
    monitor.Start();
    ASSERT_TRUE(proxy->WaitFor([&] { return proxy->initializations == 1; }));
    const double cpuBefore = CpuSeconds(proxy->workerClock);
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(500ms); // the measured idle stretch
    // Read before Stop, because the clock belongs to the worker thread and is valid only while
    // that thread lives.
    const double cpu = CpuSeconds(proxy->workerClock) - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    monitor.Stop();
    // For about 0.5 s of wall time the limit is about 0.05 s of CPU time, which a worker looping
    // without a wait would far exceed.
    EXPECT_LT(cpu, wall / 10) << "cpu " << cpu << " s of " << wall << " s";
}

TEST(Monitors, RequestPushedWhileIdleIsProcessedAtOnceAndStopEndsALongWait)
{
    auto dispatcher = std::make_shared<VizoRuze::LQARequestDispatcher>();
    auto proxy = std::make_shared<ScriptedProxy>();
    // The 10 s interval is twice the 5 s limits below, so a worker that merely slept it out would
    // miss them.
    VizoRuze::LQAMonitor monitor(dispatcher, proxy, nullptr, DataSyncMonitor::Interval(10000));
    monitor.Start();
    ASSERT_TRUE(proxy->WaitFor([&] { return proxy->initializations == 1; }));
    std::this_thread::sleep_for(50ms); // let the worker reach its wait on the empty queue
    const auto pushedAt = std::chrono::steady_clock::now();
    Push(*dispatcher, u"idle");
    ASSERT_TRUE(proxy->WaitFor([&] { return proxy->processed.size() == 1; }));
    EXPECT_LT(proxy->processedAt.front() - pushedAt, 5s);

    const auto stopAt = std::chrono::steady_clock::now();
    monitor.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 5s);
}
