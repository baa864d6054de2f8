/*
 * Runs the cube denormalisation scheduler against scripted tasks and a cube protocol class that
 * the suite registers for itself. A test sets the worker option, constructs the scheduler,
 * enqueues tasks and calls Run with a null task, using a second thread where something has to
 * happen while Run is busy. The tasks write what they did into a shared SchedulerScript under its
 * mutex, and the test waits on its condition variable for starts and then lets blocked tasks go.
 * The protocol counters, application options, logger and memory override are process-wide, so the
 * fixture resets them around each test.
 */
#include "connectors/cubedenorm/CubeDenormTaskScheduler.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/RecordedEvents.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/info.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const TString kSchedulerTestCube(u"cubedenorm-scheduler-test-cube");

// How the scripted cube connector makes its protocols: how many it made, and from which one on it
// fails (0: never).
std::atomic<int> g_schedulerProtocolsMade{0};
std::atomic<int> g_schedulerFailFrom{0};

class SchedulerTestCubeProtocol : public ProtocolBase
{
public:
    using ProtocolBase::ProtocolBase;
    static RefCntPtr<IProtocol> Create(const AttributeMap &attributes)
    {
        // The count goes up before the check, so a refused attempt is counted too. With
        // g_schedulerFailFrom at 2 the first call returns a protocol, and the second and later
        // ones throw. The atomic increment gives concurrent callers different numbers.
        const int made = ++g_schedulerProtocolsMade;
        if (g_schedulerFailFrom != 0 && made >= g_schedulerFailFrom)
            throw DataSourceException(TString(u"No more cube sessions."));
        return RefCntPtr<IProtocol>(new SchedulerTestCubeProtocol(attributes));
    }
};

// What the scripted tasks of one test did, in order.
struct SchedulerScript
{
    // Guards the fields below while tasks run, because they are written on the scheduler's threads
    // and read on the test's.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TString> started;
    // Runs parallel to started: entry i is the protocol that the task started[i] held, or null if
    // it held none. The pointers own nothing and serve for comparing identity.
    std::vector<IProtocol *> protocols;
    // Tasks now inside the recorded part of ExecuteImpl; mostAlive keeps the highest value this
    // reached.
    int alive = 0;
    int mostAlive = 0;
    bool released = false;

    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag stays set, so a blocking task that starts after the release passes straight
        // through.
        released = true;
        changed.notify_all();
    }
    bool WaitForStarts(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also counts starts made before the call, so no wake-up can be missed.
        // After 20 seconds it returns false instead of hanging; the releaser threads ignore that
        // result and release anyway, so that Run can still end.
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return started.size() >= count; });
    }
};

// A task that records its start, optionally blocks until released or cancelled, then fails or
// leaves an orphaned query as told.
class ScriptedTask : public CubeDenormTask
{
public:
    // The script is held by reference and must outlive the task, which is why the tests declare it
    // before the scheduler that holds the tasks.
    ScriptedTask(SchedulerScript &script, TString name, bool blocks = false, bool usesProtocol = true)
        : CubeDenormTask(nullptr)
        , m_script(script)
        , m_name(std::move(name))
        , m_blocks(blocks)
        , m_usesProtocol(usesProtocol)
    { }

    // False plays the insert task, which takes a place in the pool but gets no protocol.
    bool UsesProtocol() const override { return m_usesProtocol; }

    // This and the orphan below are set after construction and have to be in place before the task
    // is enqueued, since it may run at any time once Run is going.
    bool m_fails = false;
    RefCntPtr<WorkItem> m_orphanToLeave;

protected:
    void ExecuteImpl() override
    {
        {
            std::unique_lock<std::mutex> lock(m_script.mutex);
            m_script.started.push_back(m_name);
            m_script.protocols.push_back(m_protocol.get());
            m_script.mostAlive = std::max(m_script.mostAlive, ++m_script.alive);
            m_script.changed.notify_all();
            // Cancelling does not signal this condition variable, so the wait is cut into 5 ms
            // slices and WasCancelled is asked again after each. Waiting gives up the mutex, which
            // lets other tasks record their starts meanwhile.
            while (m_blocks && !m_script.released && !WasCancelled())
                m_script.changed.wait_for(lock, std::chrono::milliseconds(5));
            // Counted down before the throw below, so a failing task does not stay in alive.
            --m_script.alive;
        }
        // Null unless the test set one; a query left here is what tells the scheduler that this
        // task timed out with its query still running.
        m_orphanedQuery = m_orphanToLeave;
        if (m_fails)
            throw DataSourceException(TString(u"The sub-cube query failed: ") + m_name);
    }

private:
    SchedulerScript &m_script;
    TString m_name;
    bool m_blocks;
    bool m_usesProtocol;
};

// A query that went on after its time-out: it ends when the test lets it.
class LingeringQuery : public ComputeTask
{
public:
    // Atomic because the test's releaser thread sets it while the task polls it. The loop does not
    // look at cancellation, so this flag alone ends the query.
    std::atomic<bool> m_release{false};

protected:
    void ExecuteImpl() override
    {
        while (!m_release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

class CubeDenormSchedulerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Protocol::RegisterProtocol(kSchedulerTestCube, &SchedulerTestCubeProtocol::Create, nullptr, nullptr, nullptr);
    }
    static void TearDownTestSuite() { Protocol::ForgetClassForTesting(kSchedulerTestCube); }

    void SetUp() override
    {
        m_savedOptions = AppConfig::GetInstance().GetAppOptions();
        // The counters are globals and would otherwise carry over from the test before.
        g_schedulerProtocolsMade = 0;
        g_schedulerFailFrom = 0;
        m_logger->AddChannel(m_events);
        TLog::Logger::Install(m_logger);
        // This class attribute leads the scheduler's connections to the scripted Create registered
        // for the suite.
        m_attributes[TString(DataConnectionAttrs::attrClass)] = kSchedulerTestCube;
    }
    void TearDown() override
    {
        TLog::Logger::Install(nullptr);
        // Drops the memory figures a test may have put in, so that the next test is not held back
        // by them.
        TSystem::SetMemoryForTesting(nullptr);
        AppConfig::GetInstance().SetAppOptions(m_savedOptions);
    }

    static void SetWorkers(const TString &workers)
    {
        AppOptions::Map options = AppConfig::GetInstance().GetAppOptions();
        options.SetOptionValue(TString(u"CubeDenormPartitionWorkers"), workers);
        AppConfig::GetInstance().SetAppOptions(options);
    }

    std::vector<TString> InfoTexts()
    {
        // The logger is asynchronous: without the flush a line already logged might not have
        // reached the recorded events yet.
        m_logger->Flush();
        std::lock_guard<std::mutex> lock(m_events->mutex);
        std::vector<TString> texts;
        for (const TLog::Event &event : m_events->events)
            if (event.GetName() == TString(u"cube-denorm-info"))
                texts.push_back(event.GetValue()->GetMembers().at(0).second);
        return texts;
    }
    bool Logged(const TString &text)
    {
        const std::vector<TString> texts = InfoTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    AppOptions::Map m_savedOptions;
    AttributeMap m_attributes;
    std::shared_ptr<CorTest::RecordedEvents> m_events = std::make_shared<CorTest::RecordedEvents>();
    std::shared_ptr<TLog::AsyncLogger> m_logger = std::make_shared<TLog::AsyncLogger>(TLog::Information);
};

// The pool has one place more than there are workers, so "3" gives 4, while the logged number
// stays 3. Zero means the default concurrency of TBB, and a negative option counts as one worker.
TEST_F(CubeDenormSchedulerTest, PoolIsTheWorkersPlusTheInsertTask)
{
    const struct
    {
        const char16_t *option;
        std::uint32_t workers;
    } cases[] = {
        {u"1", 1},
        {u"3", 3},
        {u"0", static_cast<std::uint32_t>(tbb::info::default_concurrency())},
        {u"-3", 1},
    };
    for (const auto &row : cases) {
        SetWorkers(TString(row.option));
        CubeDenormTaskScheduler scheduler(m_attributes);
        EXPECT_EQ(scheduler.GetPoolSize(), row.workers + 1) << TString(row.option).toStdString();
        EXPECT_TRUE(Logged(TString(u"Initialized the query task scheduler with the thread pool size ") +
            TString::number(row.workers) + u"."));
    }
}

// The last task enqueued starts first: A, B, C, insert go in and insert, C, B, A come out. The
// pool has two places and the insert task blocks in one, so the queries pass through the other
// singly and at most two tasks are alive.
TEST_F(CubeDenormSchedulerTest, NewestTaskRunsFirstOneAtATimeWithOnePlace)
{
    SetWorkers(TString(u"1"));
    SchedulerScript script;
    CubeDenormTaskScheduler scheduler(m_attributes);
    for (const char16_t *name : {u"A", u"B", u"C"})
        scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(name))));
    // The insert task's place: it runs until the three queries are done.
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"insert"), true, false)));
    std::thread releaser([&] {
        // The insert task is let go only after all four have started, so it holds its place
        // throughout the queries.
        script.WaitForStarts(4);
        script.Release();
    });
    scheduler.Run(RefCntPtr<CubeDenormTask>());
    releaser.join();

    EXPECT_EQ(script.started, (std::vector<TString>{TString(u"insert"), TString(u"C"), TString(u"B"), TString(u"A")}));
    EXPECT_EQ(script.mostAlive, 2);
    EXPECT_EQ(script.protocols[0], nullptr);
    // One pooled protocol served the three queries in turn.
    EXPECT_EQ(g_schedulerProtocolsMade, 1);
    EXPECT_EQ(script.protocols[1], script.protocols[3]);
    EXPECT_EQ(scheduler.GetPooledProtocolCount(), 0u);
}

// The timed-out task leaves its query running, so its protocol cannot serve the next one: a second
// protocol is made, and the two recorded pointers differ.
TEST_F(CubeDenormSchedulerTest, TimedOutQueryLeavesThePoolAndIsAwaitedBeforeRunReturns)
{
    SetWorkers(TString(u"1"));
    SchedulerScript script;
    CubeDenormTaskScheduler scheduler(m_attributes);
    RefCntPtr<LingeringQuery> lingering(new LingeringQuery);
    // The test keeps the query object to end it later, while the work item is what the task leaves
    // behind as its orphan.
    const RefCntPtr<WorkItem> orphan = AsyncTaskSvc::Execute(RefCntPtr<IAsyncTask>(lingering.get()));
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"next"))));
    RefCntPtr<ScriptedTask> timedOut(new ScriptedTask(script, TString(u"timed-out")));
    timedOut->m_orphanToLeave = orphan;
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(timedOut.get()));
    // The insert task holds one of the two places, so the next query starts only after the
    // timed-out one was reaped.
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"insert"), true, false)));

    std::thread releaser([&] {
        script.WaitForStarts(3);
        script.Release();
        // By now the scripted tasks are free to finish while the orphan goes on for 300 ms. A Run
        // that did not wait for it would return within that time and the check after Run would
        // find it incomplete.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lingering->m_release = true;
    });
    scheduler.Run(RefCntPtr<CubeDenormTask>());
    // Read before the join, because by the end of the releaser thread the orphan has been let go
    // in any case.
    const bool orphanEnded = AsyncTaskSvc::HasCompleted(orphan);
    releaser.join();

    EXPECT_TRUE(orphanEnded);
    ASSERT_EQ(script.started, (std::vector<TString>{TString(u"insert"), TString(u"timed-out"), TString(u"next")}));
    EXPECT_EQ(g_schedulerProtocolsMade, 2);
    EXPECT_NE(script.protocols[1], script.protocols[2]);
}

TEST_F(CubeDenormSchedulerTest, LowMemoryHoldsTheThirdTaskBackButNotTheSecond)
{
    SetWorkers(TString(u"4"));
    // 200ull << 20 is 209715200 bytes, the number the expected log line repeats. Four workers give
    // five places, so it is memory and not the pool size that holds the third task back.
    TSystem::SetMemoryForTesting([](std::uint64_t &freeBytes, std::uint64_t &consumed, std::uint64_t &total) {
        freeBytes = 200ull << 20;
        consumed = 1ull << 30;
        total = freeBytes + consumed;
    });
    SchedulerScript script;
    CubeDenormTaskScheduler scheduler(m_attributes);
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"third"))));
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"second"), true)));
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"first"), true)));
    std::thread runner([&] { scheduler.Run(RefCntPtr<CubeDenormTask>()); });

    ASSERT_TRUE(script.WaitForStarts(2));
    const TString waiting(u"Waiting for worker completion due to the memory pressure (209715200 bytes free).");
    // The line is written on another thread at some point after the second start, so it is polled
    // for, up to 400 times 10 ms.
    for (int attempt = 0; attempt < 400 && !Logged(waiting); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Logged(waiting));
    {
        // The inner scope gives the mutex back before Release locks it again; std::mutex is not
        // recursive.
        std::lock_guard<std::mutex> lock(script.mutex);
        EXPECT_EQ(script.started.size(), 2u);
    }
    script.Release();
    runner.join();
    EXPECT_EQ(script.started.back(), TString(u"third"));
}

TEST_F(CubeDenormSchedulerTest, ProtocolThatCannotBeMadeFailsAnEmptyPoolAndDelaysABusyOne)
{
    SetWorkers(TString(u"2"));
    {
        // The very first protocol fails while nothing is running, so no later task could return
        // one: Run throws and the task never starts.
        g_schedulerFailFrom = 1;
        SchedulerScript script;
        CubeDenormTaskScheduler scheduler(m_attributes);
        scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"only"))));
        EXPECT_THROW(scheduler.Run(RefCntPtr<CubeDenormTask>()), DataSourceException);
        EXPECT_TRUE(script.started.empty());
    }
    g_schedulerProtocolsMade = 0;
    // Now the first protocol succeeds and goes to "busy". The attempt for "later" fails, but a
    // running task will hand its protocol back, so "later" waits and then gets the same one.
    g_schedulerFailFrom = 2;
    SchedulerScript script;
    CubeDenormTaskScheduler scheduler(m_attributes);
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"later"))));
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"busy"), true)));
    std::thread releaser([&] {
        script.WaitForStarts(1);
        // Gives the scheduler time to try for a second protocol while "busy" still holds the
        // first; the count of at least 2 shows that it tried.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        script.Release();
    });
    scheduler.Run(RefCntPtr<CubeDenormTask>());
    releaser.join();
    ASSERT_EQ(script.started, (std::vector<TString>{TString(u"busy"), TString(u"later")}));
    EXPECT_EQ(script.protocols[0], script.protocols[1]);
    EXPECT_GE(g_schedulerProtocolsMade, 2);
}

TEST_F(CubeDenormSchedulerTest, FailedTaskCancelsTheOthersAndIsRethrown)
{
    SetWorkers(TString(u"2"));
    SchedulerScript script;
    CubeDenormTaskScheduler scheduler(m_attributes);
    RefCntPtr<ScriptedTask> failing(new ScriptedTask(script, TString(u"failing")));
    failing->m_fails = true;
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(failing.get()));
    // Nothing releases this task, so only the cancellation that follows the failure can end it.
    // Were that left out, Run would not return.
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"blocked"), true)));
    try {
        scheduler.Run(RefCntPtr<CubeDenormTask>());
        FAIL() << "the failure ends the run";
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetMessage(), TString(u"The sub-cube query failed: failing"));
    }
    EXPECT_TRUE(Logged(TString(u"One of the tasks failed.")));
    EXPECT_TRUE(Logged(TString(u"CubeDenormTaskScheduler::Cancel.")));
    std::lock_guard<std::mutex> lock(script.mutex);
    // Zero shows that the blocked task had ended before Run passed the exception on, so no task
    // still uses the script.
    EXPECT_EQ(script.alive, 0);
}

TEST_F(CubeDenormSchedulerTest, CancelEndsTheRunAndLaterTasksAreDropped)
{
    SetWorkers(TString(u"2"));
    SchedulerScript script;
    CubeDenormTaskScheduler scheduler(m_attributes);
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"blocked"), true)));
    std::thread runner([&] { scheduler.Run(RefCntPtr<CubeDenormTask>()); });
    ASSERT_TRUE(script.WaitForStarts(1));
    // Called from the test's thread while Run is busy on the other. The blocked task sees
    // WasCancelled and ends, and a task enqueued afterwards is not queued at all.
    scheduler.Cancel();
    scheduler.Enqueue(RefCntPtr<CubeDenormTask>(new ScriptedTask(script, TString(u"too late"))));
    EXPECT_EQ(scheduler.GetQueuedCount(), 0u);
    runner.join();
    std::lock_guard<std::mutex> lock(script.mutex);
    EXPECT_EQ(script.started, std::vector<TString>{TString(u"blocked")});
    EXPECT_EQ(script.alive, 0);
}

} // namespace
