/*
 * Checks the client hub through its public interface: task locks, client modes, signals, live
 * query levels and the start-up arguments. The base fixture makes one hub per test on an engine
 * that only counts, and clears the global instance and the feature flags on both sides of the
 * test. Locks and task states are reached through static calls, while the modes and signals go
 * through the fixture's hub. The signal test raises signals from a worker thread and runs the
 * event loop on the test's thread to receive them. The start-up tests add a settings file of their
 * own and replace the process's command line.
 */
#include "sync/hub/ClientAdmin.h"

#include "tests/platform/corcore/TaskTestSupport.h"
#include "tests/support/IdleEngine.h"
#include "tests/support/TempDir.h"
#include "tests/sync/hub/CoreApplication.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/TApplication.h"
#include "platform/corcore/TSettings.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/core/Time.h"
#include "sync/hosted/AuthorizationData.h"
#include "sync/hub/IDataSyncClient.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

using VizoRuze::ClientAdmin;
using VizoRuze::ClientTask;

// The engine as the hub sees it: a second component group that counts its starts and stops.
class RecordingEngine : public CorTest::IdleEngine
{
public:
    // Counts calls without checking that they pair up, so a test can see a Stop that follows
    // another Stop.
    class Group : public VizoRuze::IStartable
    {
    public:
        void Start() override { ++starts; }
        void Stop() override { ++stops; }
        int starts = 0;
        int stops = 0;
    };

    // The hub reaches only the registration and the second group; the engine's own operations stay
    // idle.
    bool IsClientRegistered() override { return registered; }
    IStartable &GetSecondComponentGroup() override { return group; }
    // The hub asks only whether a client is registered; the rest of the registration is idle.
    bool GetClientRegistrationState(int32_t &) override { return registered; }

    // Answers both registration questions above. The hub consults it while changing modes, so a
    // test sets it before SetClientMode.
    bool registered = false;
    Group group;
};

// The hub is given a plain pointer to the engine, so the engine has to outlive it: TearDown drops
// the hub first, and the member order would do the same.
class ClientAdminFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Queued signals need a Qt application object before the first event is posted.
        CorTest::CoreApplication();
        FeatureFlags::GetMutable().ResetForTesting();
        // CreateInstance throws while a global hub exists, so a leftover has to be cleared before
        // the next line.
        ClientAdmin::ResetInstanceForTesting();
        m_hub = ClientAdmin::CreateInstance(&m_engine);
    }
    void TearDown() override
    {
        // Gives up the fixture's own reference first, so that the reset below does not leave the
        // hub alive through this member.
        m_hub.reset();
        ClientAdmin::ResetInstanceForTesting();
        FeatureFlags::GetMutable().ResetForTesting();
    }

    RecordingEngine m_engine;
    std::shared_ptr<ClientAdmin> m_hub;
};

// Notes the thread a signal reached it on.
class ThreadRecorder : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Takes no arguments so that it can be connected to signals of any signature; Qt lets a slot
    // accept fewer arguments than the signal sends.
    void Record()
    {
        thread = QThread::currentThread();
        ++calls;
    }

public:
    // Set back to null before each invocation, so that a thread noted for an earlier signal cannot
    // pass for the current one.
    QThread *thread = nullptr;
    // Keeps counting over all invocations, unlike the thread.
    int calls = 0;
};

using ClientAdminTasks = ClientAdminFixture;

TEST_F(ClientAdminTasks, SecondThreadWaitsUntilTheFirstLockIsDestroyed)
{
    // Held through a pointer so that the test can release it in the middle of the function.
    auto held = std::make_unique<ClientAdmin::Lock>(ClientTask::Refresh);
    std::atomic<bool> released{false};
    std::atomic<bool> acquiredBeforeRelease{false};
    TaskTest::Gate acquired;
    std::thread waiter([&] {
        ClientAdmin::Lock lock(ClientTask::Refresh);
        // Runs the moment the waiter owns the task. It becomes true only if the waiter got in
        // while the flag was still unset, that is, while the first lock was held.
        acquiredBeforeRelease = !released.load();
        acquired.Open();
    });

    // Meanwhile a third thread's try fails at once.
    auto tried = std::async(std::launch::async, [] { return ClientAdmin::TryLock(ClientTask::Refresh); });
    // The first lock is released only further down, so a TryLock that waited instead of failing
    // would hang here.
    EXPECT_EQ(tried.get(), nullptr);
    EXPECT_TRUE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));

    // Set before the lock is released: in the other order a waiter could get in correctly and
    // still read false.
    released = true;
    held.reset();
    EXPECT_TRUE(TaskTest::WaitUntil([&] { return acquired.IsOpen(); }));
    // The waiter's own lock is destroyed when its thread function ends, so the task is certain to
    // be free only after the join.
    waiter.join();
    EXPECT_FALSE(acquiredBeforeRelease.load());
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::Refresh));
}

// Ownership is shared and not bound to a thread: the task becomes free when the last pointer goes,
// wherever that happens.
TEST_F(ClientAdminTasks, TryLockHoldsTheTaskUntilItsLastOwnerLetsGo)
{
    std::shared_ptr<ClientAdmin::Lock> lock = ClientAdmin::TryLock(ClientTask::DataServer);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(ClientAdmin::IsTaskBusy(ClientTask::DataServer));
    EXPECT_EQ(ClientAdmin::TryLock(ClientTask::DataServer), nullptr);
    // With true as the second argument the constructor throws on a busy task, where the plain form
    // used in the test above waits.
    EXPECT_THROW(ClientAdmin::Lock(ClientTask::DataServer, true), ClientAdmin::TaskBusyException);
    // Other tasks are independent.
    EXPECT_NE(ClientAdmin::TryLock(ClientTask::Workflow), nullptr);

    // Released on another thread than the one that took it.
    std::thread([moved = std::move(lock)]() mutable { moved.reset(); }).join();
    // The lock was moved into the thread's lambda, which held the last reference; the join makes
    // sure that it was reset before this check.
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::DataServer));
    EXPECT_NE(ClientAdmin::TryLock(ClientTask::DataServer), nullptr);
}

// The flag reads as "finished": false marks the task busy and true marks it idle. No Lock object
// is involved.
TEST_F(ClientAdminTasks, MirroredStateMarksTheTaskWithoutALock)
{
    ClientAdmin::SetTaskState(ClientTask::RemoteQuery, false);
    EXPECT_TRUE(ClientAdmin::IsTaskBusy(ClientTask::RemoteQuery));
    ClientAdmin::SetTaskState(ClientTask::RemoteQuery, true);
    EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::RemoteQuery));
}

TEST_F(ClientAdminTasks, TaskNumbersOutsideTheSixTasksRaiseTheLogicException)
{
    // Covers each entry point that takes a task number, static or on the hub, so that they all
    // keep the same range check.
    const std::function<void(int)> operations[] = {
        [](int task) { ClientAdmin::Lock lock(task); },
        [](int task) { ClientAdmin::Lock lock(task, true); },
        [](int task) { ClientAdmin::TryLock(task); },
        [](int task) { ClientAdmin::IsTaskBusy(task); },
        [](int task) { ClientAdmin::SetTaskState(task, false); },
        [this](int task) { m_hub->UpdateTaskState(task, false); },
    };
    // Both neighbours of the valid range, the smallest int and two numbers at the edge of a 32-bit
    // shift. The smallest int is written as a subtraction because 2147483648 does not fit an int.
    for (const int task : {-1, static_cast<int>(ClientTask::Max), -2147483647 - 1, 31, 32}) {
        for (const auto &operation : operations) {
            try {
                operation(task);
                ADD_FAILURE() << "task " << task << " was accepted";
            } catch (const LogicException &exception) {
                // Negative numbers must report this same upper-bound expression. Read as unsigned,
                // -1 is 4294967295 and so lies above Max.
                EXPECT_EQ(exception.GetExpression(), TString(u"task < ClientTask::Max")) << task;
                EXPECT_TRUE(exception.GetFile().contains(u"ClientAdmin")) << task;
            }
        }
    }
    // None of the refused calls may have marked a valid task as busy.
    for (int task = 0; task < ClientTask::Max; ++task)
        EXPECT_FALSE(ClientAdmin::IsTaskBusy(task)) << task;
}

TEST_F(ClientAdminTasks, SecondHubIsRefused)
{
    EXPECT_EQ(ClientAdmin::GetInstance(), m_hub);
    EXPECT_EQ(m_hub->GetDataSyncClient(), &m_engine);
    try {
        // The engine is the same one the first hub has, so the refusal does not depend on a
        // different client being passed.
        ClientAdmin::CreateInstance(&m_engine);
        ADD_FAILURE() << "a second hub was made";
    } catch (const LogicException &exception) {
        EXPECT_EQ(exception.GetExpression(), TString(u"!g_clientAdminInstance"));
    }
    // The failed attempt must leave the first hub registered.
    EXPECT_EQ(ClientAdmin::GetInstance(), m_hub);
}

using ClientAdminMode = ClientAdminFixture;

// Entering a nonzero mode from another mode stops the second group, and returning to 0 starts it
// only if a client is registered. Setting the current mode again does nothing.
TEST_F(ClientAdminMode, ModeChangesStopAndStartTheSecondGroup)
{
    struct Step
    {
        const char *name;
        uint32_t mode;
        bool registered;
        // Totals since the fixture was set up, not the change made by one step.
        int starts;
        int stops;
    };
    // The rows build on each other and cannot be reordered. Mode 2 gives the first stop, the
    // unregistered return to 0 starts nothing, mode 1 stops again although nothing was started (2
    // stops), the registered return gives the one start, and mode 4 the third stop.
    const Step steps[] = {
        {"service takes over", 2, true, 0, 1},
        {"same mode again", 2, true, 0, 1},
        {"back to 0, not registered", 0, false, 0, 1},
        {"silent UI", 1, true, 0, 2},
        {"back to 0, registered", 0, true, 1, 2},
        {"same mode 0 again", 0, true, 1, 2},
        {"mode 4", 4, true, 1, 3},
    };
    EXPECT_EQ(m_hub->GetClientMode(), 0u);
    for (const Step &step : steps) {
        m_engine.registered = step.registered;
        m_hub->SetClientMode(step.mode);
        EXPECT_EQ(m_hub->GetClientMode(), step.mode) << step.name;
        EXPECT_EQ(m_engine.group.starts, step.starts) << step.name;
        EXPECT_EQ(m_engine.group.stops, step.stops) << step.name;
    }
}

TEST_F(ClientAdminMode, IdleSignalOnlyInSilentModeWhenTheLastTaskEnds)
{
    // The spy records in the emitting call itself, so the counts below are valid without running
    // the event loop.
    QSignalSpy idle(m_hub.get(), &ClientAdmin::OnIdleInSilentUI);
    for (const uint32_t mode : {0u, 2u, 3u}) {
        m_hub->SetClientMode(mode);
        {
            ClientAdmin::Lock lock(ClientTask::Refresh);
        }
        EXPECT_EQ(idle.count(), 0) << mode;
    }
    m_hub->SetClientMode(1);
    {
        ClientAdmin::Lock refresh(ClientTask::Refresh);
        {
            ClientAdmin::Lock list(ClientTask::DataSourceList);
        }
        // The inner lock has ended but Refresh is still held, so the hub is not idle yet.
        EXPECT_EQ(idle.count(), 0);
    }
    // Ending the outer lock left no task busy, which gives exactly one signal for the two locks.
    EXPECT_EQ(idle.count(), 1);
    ClientAdmin::SetTaskState(ClientTask::RemoteQuery, false);
    // A mirrored state that ends counts like a released lock and raises the second signal.
    ClientAdmin::SetTaskState(ClientTask::RemoteQuery, true);
    EXPECT_EQ(idle.count(), 2);
}

TEST_F(ClientAdminMode, IdleReceiverOnTheSameThreadMayCallBackIntoTheHub)
{
    m_hub->SetClientMode(1);
    bool calledBack = false;
    // Declared outside the slot so that the lock taken there outlives the callback and can be
    // checked afterwards.
    std::shared_ptr<ClientAdmin::Lock> retaken;
    // Sender and context are the same object on the test's thread, so the slot runs directly
    // inside the release of the lock below. A mutex still held there could block the calls the
    // slot makes.
    QObject::connect(m_hub.get(), &ClientAdmin::OnIdleInSilentUI, m_hub.get(), [&] {
        calledBack = true;
        // Neither the hub's mutex nor the released task's mutex is held any more.
        EXPECT_FALSE(m_hub->IsClientLoggedIn());
        EXPECT_FALSE(ClientAdmin::IsTaskBusy(ClientTask::Workflow));
        if (!retaken)
            retaken = ClientAdmin::TryLock(ClientTask::Workflow);
    });
    {
        ClientAdmin::Lock lock(ClientTask::Workflow);
    }
    // No event loop runs in between: the signal must have arrived by the time the lock's scope
    // ended.
    EXPECT_TRUE(calledBack);
    EXPECT_NE(retaken, nullptr);
}

// The engine's registered flag stays false throughout, so the hub must take this state from its
// own signals and not from the registration.
TEST_F(ClientAdminMode, LoggedInFollowsTheSignals)
{
    EXPECT_FALSE(m_hub->IsClientLoggedIn());
    Q_EMIT m_hub->OnClientLoggedIn();
    EXPECT_TRUE(m_hub->IsClientLoggedIn());
    Q_EMIT m_hub->OnClientLoggedOut();
    EXPECT_FALSE(m_hub->IsClientLoggedIn());
}

// Each flag works without the others and raises the highest level: the first alone allows levels 0
// and 1, the second up to 2, the third up to 3. Levels -1 and 4 stay off even with all three set.
TEST_F(ClientAdminMode, LiveQueryLevelsFollowTheThreeFlags)
{
    struct Case
    {
        bool first, second, third;
        bool expected[6]; // levels -1 to 4
    };
    const Case cases[] = {
        {false, false, false, {false, false, false, false, false, false}},
        {true, false, false, {false, true, true, false, false, false}},
        {false, true, false, {false, true, true, true, false, false}},
        {false, false, true, {false, true, true, true, true, false}},
        {true, true, true, {false, true, true, true, true, false}},
    };
    for (const Case &row : cases) {
        // Enabled flags add up, so each row has to start from none.
        FeatureFlags::GetMutable().ResetForTesting();
        if (row.first)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
        if (row.second)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQueryLevel2);
        if (row.third)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQueryLevel3);
        for (int level = -1; level <= 4; ++level) {
            // The table begins at level -1, hence the shift by one: level -1 reads index 0 and
            // level 4 reads index 5.
            EXPECT_EQ(ClientAdmin::IsLiveQueryEnabled(level), row.expected[level + 1])
                << row.first << row.second << row.third << " level " << level;
        }
    }
}

using ClientAdminSignals = ClientAdminFixture;

// Every signal, raised by name with a queued invocation from a worker thread as the engine raises
// them, reaches a receiver on the hub's thread with its arguments.
TEST_F(ClientAdminSignals, QueuedInvocationsByNameReachTheHubThread)
{
    const TString uri(u"site/ds 1");
    const VizoRuze::Time time = VizoRuze::TimeFromString(TString(u"2023-11-14T22:13:20"));
    struct Invocation
    {
        const char *name;
        // Returns what invokeMethod reports, which is false if no method fits the name and
        // argument types. It tells only that the call was posted, not that it arrived.
        std::function<bool(ClientAdmin *)> invoke;
        int argumentCount;
    };
    // The signals without arguments are raised by name alike.
    std::vector<Invocation> invocations;
    // The names are string literals, so the pointers captured by the lambdas stay valid for the
    // whole test.
    for (const char *name :
        {"OnIdleInSilentUI", "OnClientLoggedOut", "OnClientLoggedIn", "OnForceToQuitSyncClient", "OnForceToDismissUI",
            "OnClientGotUnauthorized", "OnClientNotFound", "OnMissingAuthToken", "OnDataSourcesDownloadCompleted"}) {
        invocations.push_back(
            {name, [name](ClientAdmin *hub) { return QMetaObject::invokeMethod(hub, name, Qt::QueuedConnection); }, 0});
    }
    const Invocation withArguments[] = {
        {"OnInternetConnectionUpdate",
            [](ClientAdmin *hub) {
                // A queued call copies its arguments into an event, so their types must be known
                // to Qt's meta-type system; this holds for the project's own types below as well.
                return QMetaObject::invokeMethod(
                    hub, "OnInternetConnectionUpdate", Qt::QueuedConnection, Q_ARG(bool, true));
            },
            1},
        {"OnClientConnectionUpdate",
            [](ClientAdmin *hub) {
                return QMetaObject::invokeMethod(
                    hub, "OnClientConnectionUpdate", Qt::QueuedConnection, Q_ARG(bool, false));
            },
            1},
        {"OnWorkflowUpdate",
            [&uri](ClientAdmin *hub) {
                using VizoRuze::WorkflowStatus;
                return QMetaObject::invokeMethod(hub, "OnWorkflowUpdate", Qt::QueuedConnection, Q_ARG(TString, uri),
                    Q_ARG(WorkflowStatus, WorkflowStatus::Complete));
            },
            2},
        {"OnDataSourceRefreshStarted",
            [&](ClientAdmin *hub) {
                return QMetaObject::invokeMethod(hub, "OnDataSourceRefreshStarted", Qt::QueuedConnection,
                    Q_ARG(TString, uri), Q_ARG(VizoRuze::Time, time));
            },
            2},
        {"OnDataSourceRefreshCompleted",
            [&](ClientAdmin *hub) {
                return QMetaObject::invokeMethod(hub, "OnDataSourceRefreshCompleted", Qt::QueuedConnection,
                    Q_ARG(TString, uri), Q_ARG(VizoRuze::Time, time));
            },
            2},
        {"OnDataSourceRefreshFailed",
            [&](ClientAdmin *hub) {
                return QMetaObject::invokeMethod(hub, "OnDataSourceRefreshFailed", Qt::QueuedConnection,
                    Q_ARG(TString, uri), Q_ARG(VizoRuze::Time, time), Q_ARG(int, 7));
            },
            3},
        {"OnDataSourceRemoteQueryStarted",
            [&](ClientAdmin *hub) {
                return QMetaObject::invokeMethod(hub, "OnDataSourceRemoteQueryStarted", Qt::QueuedConnection,
                    Q_ARG(TString, uri), Q_ARG(VizoRuze::Time, time));
            },
            2},
        {"OnDataSourceRemoteQueryCompleted",
            [&](ClientAdmin *hub) {
                return QMetaObject::invokeMethod(hub, "OnDataSourceRemoteQueryCompleted", Qt::QueuedConnection,
                    Q_ARG(TString, uri), Q_ARG(VizoRuze::Time, time));
            },
            2},
        {"OnDataSourceRemoteQueryFailed",
            [&](ClientAdmin *hub) {
                return QMetaObject::invokeMethod(hub, "OnDataSourceRemoteQueryFailed", Qt::QueuedConnection,
                    Q_ARG(TString, uri), Q_ARG(VizoRuze::Time, time), Q_ARG(int, 3));
            },
            3},
        {"OnScheduledRefreshSkipped",
            [&](ClientAdmin *hub) {
                return QMetaObject::invokeMethod(hub, "OnScheduledRefreshSkipped", Qt::QueuedConnection,
                    Q_ARG(TString, uri), Q_ARG(VizoRuze::Time, time),
                    Q_ARG(VizoRuze::ScheduledRefreshSkippedReason,
                        VizoRuze::ScheduledRefreshSkippedReason::CredentialsNotStored));
            },
            3},
    };
    invocations.insert(invocations.end(), std::begin(withArguments), std::end(withArguments));
    // Starting at methodOffset leaves out what QObject itself declares. A signal added to the hub
    // makes the count differ from the table, now 9 entries without arguments and 10 with, until it
    // gets an entry too.
    const QMetaObject &meta = ClientAdmin::staticMetaObject;
    int signalCount = 0;
    for (int methodIndex = meta.methodOffset(); methodIndex < meta.methodCount(); ++methodIndex)
        signalCount += meta.method(methodIndex).methodType() == QMetaMethod::Signal ? 1 : 0;
    EXPECT_EQ(static_cast<size_t>(signalCount), invocations.size()) << "every signal is raised once";

    ThreadRecorder recorder;
    // Looked up as a QMetaMethod because the signals are known only by name at run time, and that
    // form of connect takes a meta method on both sides.
    const QMetaMethod record = recorder.metaObject()->method(recorder.metaObject()->indexOfSlot("Record()"));
    for (const Invocation &invocation : invocations) {
        // Stays -1 for a name the hub does not declare, which the assertion after the loop catches
        // before the index is used.
        int signalIndex = -1;
        for (int methodIndex = meta.methodOffset(); methodIndex < meta.methodCount(); ++methodIndex) {
            if (meta.method(methodIndex).name() == invocation.name)
                signalIndex = methodIndex;
        }
        ASSERT_GE(signalIndex, 0) << invocation.name;
        const QMetaMethod signal = meta.method(signalIndex);
        // A new spy for each entry, so its count and arguments belong to this signal alone.
        QSignalSpy spy(m_hub.get(), signal);
        const QMetaObject::Connection connection = QObject::connect(m_hub.get(), signal, &recorder, record);
        recorder.thread = nullptr;

        bool invoked = false;
        // The worker only posts the event. After the join nothing has been delivered yet, because
        // the hub's thread has not run its event loop.
        std::thread([&] { invoked = invocation.invoke(m_hub.get()); }).join();
        ASSERT_TRUE(invoked) << invocation.name;
        // Runs the event loop for up to 10 seconds. Only a signal that arrives during the wait
        // satisfies it, so one emitted directly on the worker would have come too early and fail
        // here.
        ASSERT_TRUE(spy.wait(10000)) << invocation.name;
        // Leaves the recorder connected to one signal at a time, which the total at the end relies
        // on.
        QObject::disconnect(connection);

        EXPECT_EQ(spy.count(), 1) << invocation.name;
        EXPECT_EQ(recorder.thread, m_hub->thread()) << invocation.name;
        ASSERT_EQ(spy.front().size(), invocation.argumentCount) << invocation.name;
        // Signals with two or more arguments all begin with the uri, followed by a status or a
        // time. A third argument, or the single bool of the connection signals, is covered only by
        // the size check above.
        if (invocation.argumentCount >= 2) {
            EXPECT_EQ(spy.front().at(0).value<TString>(), uri) << invocation.name;
            if (std::string(invocation.name) == "OnWorkflowUpdate")
                EXPECT_EQ(spy.front().at(1).value<VizoRuze::WorkflowStatus>(), VizoRuze::WorkflowStatus::Complete);
            else
                EXPECT_EQ(spy.front().at(1).value<VizoRuze::Time>(), time) << invocation.name;
        }
    }
    // One call per signal over the whole loop, so no signal reached the recorder twice.
    EXPECT_EQ(recorder.calls, signalCount);
}

// Adds a settings file in a temporary folder to the base fixture, so that storing arguments does
// not touch settings outside the test.
class ClientAdminStartupArguments : public ClientAdminFixture
{
protected:
    void SetUp() override
    {
        ClientAdminFixture::SetUp();
        TSettings::SetFileForTesting(TPath(m_folder.StdPath() / "settings.ini"));
    }
    void TearDown() override
    {
        // The command line belongs to the process and would otherwise carry over into later tests.
        TApplication::SetCommandLineArguments(std::vector<TString>());
        // Points the settings away from the file before the folder member is destroyed.
        TSettings::SetFileForTesting(TPath());
        ClientAdminFixture::TearDown();
    }
    static TString Stored()
    {
        // The default differs from an empty text, so a missing entry can be told from one stored
        // as empty.
        return TSettings::GetString(30, TString(u"SyncClientStartupArguments"), TString(u"<none>"));
    }

    CorTest::TempDir m_folder;
};

TEST_F(ClientAdminStartupArguments, NoArgumentsStoreTheEmptyText)
{
    // Stored beforehand so that the test can tell an overwrite with the empty text from no write
    // at all.
    TSettings::SetString(30, TString(u"SyncClientStartupArguments"), TString(u"-DSERVICE=false"));
    TApplication::SetCommandLineArguments(std::vector<TString>());
    EXPECT_TRUE(ClientAdmin::LoadStartupArguments().empty());
    EXPECT_EQ(Stored(), TString());
}

TEST_F(ClientAdminStartupArguments, SortedArgumentsAreStoredAndParsedWithTheirBlanks)
{
    // Mixes the forms the parser has to tell apart: a value with blanks, a repeated name, an empty
    // value, an empty name, a name without "=", and two items that do not begin with -D.
    TApplication::SetCommandLineArguments({TString(u"-DURL=corvane-online-sync:///site a/ds b"),
        TString(u"-DLogLevel=info"), TString(u"stray"), TString(u"-DLogLevel=debug"), TString(u"-DSERVICE="),
        TString(u"-D=nameless"), TString(u"-DRuntime"), TString(u"-Root=/x")});
    const AppOptions::Map options = ClientAdmin::LoadStartupArguments();

    // Sorted by character code and joined with one blank: "=" comes before the letters, and the
    // lower-case "stray" comes last.
    EXPECT_EQ(Stored(),
        TString(u"-D=nameless -DLogLevel=debug -DLogLevel=info -DRuntime -DSERVICE= "
                u"-DURL=corvane-online-sync:///site a/ds b -Root=/x stray"));
    // The value keeps its blanks, so the options are not the result of splitting the stored text
    // at blanks.
    EXPECT_EQ(options.GetOptionValue(TString(u"URL")), TString(u"corvane-online-sync:///site a/ds b"));
    // Of a name given twice the later item of the sorted list wins.
    EXPECT_EQ(options.GetOptionValue(TString(u"LogLevel")), TString(u"info"));
    EXPECT_TRUE(options.HasOption(TString(u"SERVICE")));
    // The option is present with an empty value, so the default "x" must not replace it.
    EXPECT_EQ(options.GetOptionValue(TString(u"SERVICE"), TString(u"x")), TString());
    // An empty value is no boolean: the getter's default holds.
    EXPECT_TRUE(options.GetOptionValueBool(TString(u"SERVICE"), true));
    EXPECT_TRUE(options.HasOption(TString(u"Runtime")));
    // URL, LogLevel, SERVICE and Runtime. The repeated LogLevel counts once, while the nameless
    // item, -Root and stray add nothing.
    EXPECT_EQ(options.size(), 4u);
}

// The stored text is compared without regard to case: an equal one is left as it is, and any other
// difference replaces it.
TEST_F(ClientAdminStartupArguments, StoredTextDifferingOnlyInCaseIsKept)
{
    TSettings::SetString(30, TString(u"SyncClientStartupArguments"), TString(u"-dservice=FALSE"));
    TApplication::SetCommandLineArguments({TString(u"-DSERVICE=false")});
    // The getter's default is true, so a false result has to come from a parsed value.
    EXPECT_FALSE(ClientAdmin::LoadStartupArguments().GetOptionValueBool(TString(u"SERVICE"), true));
    EXPECT_EQ(Stored(), TString(u"-dservice=FALSE"));

    TApplication::SetCommandLineArguments({TString(u"-DSERVICE=true")});
    ClientAdmin::LoadStartupArguments();
    // "true" differs from the stored "FALSE" in more than case, so the new text is written in its
    // own spelling.
    EXPECT_EQ(Stored(), TString(u"-DSERVICE=true"));
}

} // namespace

#include "ClientAdminTest.moc"
