/*
 * Launches bodies under the launch policies and checks where they run, how waits and cancels reach
 * them, and what the future hands back. Control goes from RunAsync, or MakeSharedState and Launch,
 * to a shared state, which keeps the body's result or exception for the waiting thread. An untimed
 * wait runs a deferred body on the waiting thread and passes through that thread's wait handler if
 * one is set. Handler, creation hook and thread pool outlast a single launch, so tests that change
 * them must restore them. Gates and the handler's waiting flag fix the order between threads.
 */
#include "platform/corcore/AsyncTask.h"

#include "tests/platform/corcore/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace AsyncTask;
using TaskTest::Gate;
using TaskTest::WaitUntil;

namespace {

// Records the waits it sees and delegates them to the future, as a watchdog would.
class RecordingWaitHandler : public IWaitHandler
{
public:
    void OnWait(IWrappedFuture &future) override
    {
        ++untimedWaits;
        sawDeferred = sawDeferred || future.IsDeferred();
        // Taken before the wait, it keeps the state alive after the last future has gone, until a
        // test resets it or the handler is destroyed.
        strongReference = future.MakeStrongReference();
        // Must come after the plain fields and before the wait: tests let the task end only when
        // they see this flag, so setting it after Wait would leave both sides waiting for each
        // other.
        waiting = true;
        future.Wait();
    }
    FutureStatus OnWaitWithDuration(IWrappedFuture &future, std::int64_t milliseconds) override
    {
        ++timedWaits;
        return future.WaitFor(milliseconds);
    }

    std::atomic<int> untimedWaits{0};
    std::atomic<int> timedWaits{0};
    bool sawDeferred = false;
    std::shared_ptr<IWrappedFuture> strongReference;
    // Set once OnWait is about to wait, so that a test can end the task only then.
    std::atomic<bool> waiting{false};
};

class AsyncTaskTest : public ::testing::Test
{
protected:
    // The handler is set on the thread that runs the tests; one left behind would also receive the
    // waits of the next test.
    void TearDown() override { TLS::Get().SetWaitHandler(nullptr); }
};

struct RunRecord
{
    std::thread::id thread;
    bool onPool = false;
    // No case expects -1, so a record that the body never filled cannot pass.
    int depth = -1;
};

TEST_F(AsyncTaskTest, EachLaunchPolicyRunsWhereItSays)
{
    struct Case
    {
        const char *name;
        LaunchPolicy policy;
        bool deferred;
        bool onPool;
        bool onCallerThread;
        int depth;
    };
    // The depth column counts levels below the test thread, which is at 0: a deferred body runs on
    // that thread and stays at 0, while a body on another thread is at 1.
    const Case cases[] = {
        {"pool, else deferred", kLaunchPoolOrDeferred, false, true, false, 1},
        {"pool, else dedicated thread", kLaunchPoolOrThread, false, true, false, 1},
        {"deferred", kLaunchDeferred, true, false, true, 0},
        {"dedicated thread", kLaunchDedicatedThread, false, false, false, 1},
    };
    for (const Case &testCase : cases) {
        RunRecord record;
        std::atomic<bool> ran{false};
        Future<void> future = RunAsync(testCase.policy, [&] {
            record = {std::this_thread::get_id(), IsThreadPoolThread(), TLS::Get().GetDepth()};
            ran = true;
        });
        EXPECT_EQ(future.IsDeferred(), testCase.deferred) << testCase.name;
        if (testCase.deferred) {
            // A timed wait does not start a deferred body, not even one without a limit: it
            // answers Deferred at once. Only the untimed Wait below runs it.
            EXPECT_EQ(future.WaitFor(WaitTime::kForever), FutureStatus::Deferred) << testCase.name;
            EXPECT_FALSE(ran) << testCase.name;
        }
        future.Wait();
        // The checks below read record, which may be written on another thread, so they need a run
        // that has ended.
        ASSERT_TRUE(future.IsReady()) << testCase.name;
        EXPECT_TRUE(ran) << testCase.name;
        EXPECT_EQ(record.onPool, testCase.onPool) << testCase.name;
        EXPECT_EQ(record.thread == std::this_thread::get_id(), testCase.onCallerThread) << testCase.name;
        EXPECT_EQ(record.depth, testCase.depth) << testCase.name;
        EXPECT_NO_THROW(future.CheckForException()) << testCase.name;
    }
}

TEST_F(AsyncTaskTest, NestedTaskRunsOneLevelDeeper)
{
    Future<int> outer = RunAsync<int>(kLaunchPoolOrThread, [] {
        // Depth grows with each launch from inside a task: the test thread is at 0, outer at 1,
        // and inner, launched by outer, reads 2.
        Future<int> inner = RunAsync<int>(kLaunchPoolOrThread, [] { return TLS::Get().GetDepth(); });
        return inner.Get();
    });
    EXPECT_EQ(outer.Get(), 2);
}

TEST_F(AsyncTaskTest, WaitForAnswersTimeoutUntilTheTaskIsReady)
{
    Gate gate;
    Future<void> future = RunAsync(kLaunchDedicatedThread, [&] { gate.Wait(); });
    EXPECT_EQ(future.WaitFor(0), FutureStatus::Timeout);
    // A duration of -5 times out like 0 and is not taken for an endless wait.
    EXPECT_EQ(future.WaitFor(-5), FutureStatus::Timeout);
    EXPECT_FALSE(future.IsReady());
    gate.Open();
    EXPECT_EQ(future.WaitFor(WaitTime::kForever), FutureStatus::Ready);
    EXPECT_TRUE(future.IsReady());
    EXPECT_EQ(future.WaitFor(0), FutureStatus::Ready);
}

TEST_F(AsyncTaskTest, WaitsRunThroughTheThreadsWaitHandler)
{
    auto handler = std::make_shared<RecordingWaitHandler>();
    TLS::Get().SetWaitHandler(handler);

    Gate gate;
    Future<void> running = RunAsync(kLaunchDedicatedThread, [&] { gate.Wait(); });
    // The body is held at the gate, so this times out for certain, and it counts as a timed wait
    // only; waiting stays false for the opener below.
    EXPECT_EQ(running.WaitFor(0), FutureStatus::Timeout);
    EXPECT_EQ(handler->timedWaits, 1);
    std::thread opener([&] {
        // If the gate opened sooner, the task could be ready before Wait is called. The handler
        // would then be passed over and untimedWaits would stay 0.
        ASSERT_TRUE(WaitUntil([&] { return handler->waiting.load(); }));
        gate.Open();
    });
    running.Wait();
    opener.join();
    EXPECT_EQ(handler->untimedWaits, 1);
    EXPECT_TRUE(running.IsReady());

    // A ready future returns at once, without the handler.
    running.Wait();
    EXPECT_EQ(handler->untimedWaits, 1);

    // A deferred task reaches the handler still deferred; the handler's wait runs it here.
    std::thread::id ranOn;
    Future<void> deferred = RunAsync(kLaunchDeferred, [&] { ranOn = std::this_thread::get_id(); });
    deferred.Wait();
    EXPECT_EQ(handler->untimedWaits, 2);
    EXPECT_TRUE(handler->sawDeferred);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(AsyncTaskTest, StrongReferenceKeepsTheTaskObservable)
{
    auto handler = std::make_shared<RecordingWaitHandler>();
    TLS::Get().SetWaitHandler(handler);
    Gate gate;
    std::weak_ptr<SharedState<void>> watched;
    {
        Future<void> future = RunAsync(kLaunchDedicatedThread, [&] { gate.Wait(); });
        // Kept as a weak pointer, so that the test itself does not hold the state whose lifetime
        // it checks. After this block only the handler's strong reference has to keep it.
        watched = future.GetSharedState();
        std::thread opener([&] {
            ASSERT_TRUE(WaitUntil([&] { return handler->waiting.load(); }));
            gate.Open();
        });
        future.Wait();
        opener.join();
    }
    ASSERT_NE(handler->strongReference, nullptr);
    EXPECT_FALSE(watched.expired());
    EXPECT_TRUE(handler->strongReference->IsReady());
    handler->strongReference.reset();
    // The runner lets go of the state just after it made the state ready.
    EXPECT_TRUE(WaitUntil([&] { return watched.expired(); }));
}

TEST_F(AsyncTaskTest, CancelBeforeStartFailsAndDropsTheTask)
{
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watched = captured;
    bool ran = false;
    Future<void> future = RunAsync(kLaunchDeferred, [&ran, captured] { ran = true; });
    // Leaves the copy inside the lambda as the last owner, so watched can expire only if the
    // cancel destroys the body.
    captured.reset();
    future.Cancel();
    EXPECT_TRUE(future.IsReady());
    EXPECT_FALSE(future.IsDeferred());
    EXPECT_TRUE(watched.expired()) << "the body and what it holds are dropped";
    // The cancel has ended the deferral, so this wait finds a ready state and must not run the
    // body.
    future.Wait();
    EXPECT_FALSE(ran);
    EXPECT_THROW(future.CheckForException(), CancelException);
    // Checking does not use up the stored failure: it is raised again, and a CancelException can
    // be caught as a CorvaneCancelException too.
    EXPECT_THROW(future.CheckForException(), CorvaneCancelException);
}

TEST_F(AsyncTaskTest, CancelSignalsTheRunningTaskButNotItsLauncher)
{
    // Gives the launching thread a token of its own, so that the last check can tell whether the
    // cancel of the task also travelled up to its launcher.
    CancelEventScope launcherToken(new TCancelEvent());
    Gate started;
    Future<void> future = RunAsync(kLaunchDedicatedThread, [&] {
        started.Open();
        CancelMgr::GetCancelEvent()->WaitForSignal(WaitTime::kForever);
        CancelMgr::ThrowIfCancelled();
    });
    started.Wait();
    future.Cancel();
    future.Wait();
    EXPECT_THROW(future.CheckForException(), CorvaneCancelException);
    EXPECT_FALSE(CancelMgr::IsCancelled());
}

TEST_F(AsyncTaskTest, CancelOfTheLauncherReachesTheTask)
{
    RefCntPtr<TCancelEvent> launcherEvent(new TCancelEvent());
    CancelEventScope launcherToken(launcherEvent);
    Gate started;
    std::atomic<bool> sawCancel{false};
    Future<void> future = RunAsync(kLaunchPoolOrThread, [&] {
        started.Open();
        sawCancel = CancelMgr::GetCancelEvent()->WaitForSignal(WaitTime::kForever);
    });
    started.Wait();
    launcherEvent->Signal();
    // The token of this thread is signalled by now, yet the wait still lasts until the body has
    // ended and stored sawCancel.
    future.Wait();
    EXPECT_TRUE(sawCancel);
    // The signal came down from the launcher's token and the future itself was not cancelled, so
    // the state does not count as cancelled.
    EXPECT_FALSE(future.GetSharedState()->IsCancelled());

    // A task launched by a cancelled thread does not start its body.
    bool ran = false;
    Future<void> late = RunAsync(kLaunchPoolOrThread, [&] { ran = true; });
    late.Wait();
    EXPECT_FALSE(ran);
    EXPECT_THROW(late.CheckForException(), CorvaneCancelException);
}

TEST_F(AsyncTaskTest, CancelWithEndAtOnceReadiesTheFutureWhileTheBodyRuns)
{
    Gate started;
    Gate release;
    std::atomic<bool> finished{false};
    // The state is made apart from its launch because the cancel behaviour has to be set before
    // the body can run.
    auto state = MakeSharedState<void>([&] {
        started.Open();
        release.Wait();
        finished = true;
        throw std::runtime_error("late failure");
    });
    state->SetWhenCanceled(WhenCanceled::EndAtOnce);
    Future<void> future = Launch<void>(kLaunchDedicatedThread, state);
    state.reset();
    started.Wait();
    future.Cancel();
    EXPECT_TRUE(future.IsReady());
    // The body is still held at release, so a ready future here can only come from the cancel.
    EXPECT_FALSE(finished);
    EXPECT_THROW(future.CheckForException(), CancelException);
    release.Open();
    // The body uses the gates and finished by reference and the ready future no longer waits for
    // it, so the test must see it get this far before those locals go.
    ASSERT_TRUE(WaitUntil([&] { return finished.load(); }));
    EXPECT_THROW(future.CheckForException(), CancelException) << "the late failure does not replace the cancel";
}

TEST_F(AsyncTaskTest, FailureIsHandedToTheWaitingThread)
{
    Future<void> failing = RunAsync(kLaunchPoolOrThread, [] {
        CorvaneException exception(TString(u"first"));
        exception.StackMessage(TString(u"second"));
        // Throws a copy of the local exception; both messages must survive that and the move to
        // the waiting thread, and come out joined by a space in the order they were added.
        throw exception;
    });
    failing.Wait();
    try {
        failing.CheckForException();
        FAIL() << "no exception";
    } catch (const CorvaneException &exception) {
        EXPECT_EQ(exception.GetConcatenatedMessages(), u"first second");
    }

    Future<int> value = RunAsync<int>(kLaunchDedicatedThread, [] { return 42; });
    EXPECT_EQ(value.Get(), 42);
    // The return type has to be written out: the body only throws, so it would otherwise be
    // deduced as void.
    Future<int> noValue = RunAsync<int>(kLaunchDedicatedThread, []() -> int { throw std::runtime_error("no value"); });
    EXPECT_THROW(noValue.Get(), std::runtime_error);
}

TEST_F(AsyncTaskTest, EmptyFutureRaisesInvalidFuture)
{
    // A default future has no state behind it: the questions IsReady and IsDeferred answer false,
    // while waiting, cancelling and checking throw. A wrapper around a null state follows the same
    // rule below.
    Future<void> empty;
    EXPECT_FALSE(empty.IsReady());
    EXPECT_FALSE(empty.IsDeferred());
    EXPECT_THROW(empty.Wait(), InvalidFutureException);
    EXPECT_THROW(empty.WaitFor(0), InvalidFutureException);
    EXPECT_THROW(empty.Cancel(), InvalidFutureException);
    EXPECT_THROW(empty.CheckForException(), InvalidFutureException);
    WrappedFutureBase wrapped(nullptr);
    EXPECT_FALSE(wrapped.IsReady());
    EXPECT_THROW(wrapped.Cancel(), InvalidFutureException);
}

TEST_F(AsyncTaskTest, DroppingTheLastReferenceToADeferredTaskRunsIt)
{
    std::thread::id ranOn;
    {
        // Nobody waits for this future. The closing brace drops the last reference, and that
        // release runs the body here, before ranOn is read.
        Future<void> future = RunAsync(kLaunchDeferred, [&] { ranOn = std::this_thread::get_id(); });
    }
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    auto handler = std::make_shared<RecordingWaitHandler>();
    TLS::Get().SetWaitHandler(handler);
    bool ran = false;
    {
        Future<void> future = RunAsync(kLaunchDeferred, [&] { ran = true; });
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(handler->untimedWaits, 1) << "the release waits through the thread's handler";
    // The handler kept a strong reference; the state goes when that goes.
    ASSERT_NE(handler->strongReference, nullptr);
    EXPECT_TRUE(handler->strongReference->IsReady());
}

TEST_F(AsyncTaskTest, ReadyCallbacksRunOnceWhenTheTaskEnds)
{
    // Deferred, so that the task ends, and its callbacks run, on this thread inside the wait.
    Future<void> future = RunAsync(kLaunchDeferred, [] {});
    WrappedFuture<void> wrapped(future);
    int calls = 0;
    wrapped.AddReadyCallback([&] { ++calls; });
    // Adds 100 so that a failed removal cannot be missed: calls would then be 101 after the wait
    // instead of 1.
    const std::uint64_t removed = wrapped.AddReadyCallback([&] { calls += 100; });
    EXPECT_TRUE(wrapped.RemoveReadyCallback(removed));
    EXPECT_EQ(calls, 0);
    WrappedFuture<void>::Wait(future);
    EXPECT_EQ(calls, 1);
    // A second wait on the ready future must not call the callbacks again.
    future.Wait();
    EXPECT_EQ(calls, 1);
    wrapped.AddReadyCallback([&] { ++calls; });
    EXPECT_EQ(calls, 2) << "a ready task calls a new callback at once";
}

TEST_F(AsyncTaskTest, StoppedPoolSendsTasksToThreadsOrDefersThem)
{
    // Stops the pool for the launches below too, so it has to be started again before the test
    // ends. While it is stopped, scheduling answers false and the launch policy decides what
    // happens instead.
    DeinitializeAsyncTask();
    EXPECT_FALSE(ScheduleOnThreadPool([] {}, kLaunchPoolOrThread));

    // Starts as true so that only a body that ran off the pool can make it false; the launch after
    // the restart then has to turn it back to true.
    bool onPool = true;
    Future<void> dedicated = RunAsync(kLaunchPoolOrThread, [&] { onPool = IsThreadPoolThread(); });
    dedicated.Wait();
    EXPECT_FALSE(onPool);

    // Same stopped pool, other fallback: the body gets no thread and stays deferred until the wait
    // runs it.
    Future<void> deferred = RunAsync(kLaunchPoolOrDeferred, [] {});
    EXPECT_TRUE(deferred.IsDeferred());
    deferred.Wait();

    // Later tests run on the pool started here, with its 2 threads.
    InitializeAsyncTask(2);
    EXPECT_EQ(GetThreadPoolSize(), 2u);
    Future<void> pooled = RunAsync(kLaunchPoolOrThread, [&] { onPool = IsThreadPoolThread(); });
    pooled.Wait();
    EXPECT_TRUE(onPool);
}

TEST_F(AsyncTaskTest, HookSeesEveryLaunchedState)
{
    std::atomic<int> seen{0};
    SetSharedStateCreatedHook([&](const std::weak_ptr<SharedStateBase> &state) {
        // The hook gets only a weak reference; counting live ones shows that the state exists
        // while the hook runs.
        if (!state.expired())
            ++seen;
    });
    RunAsync(kLaunchDedicatedThread, [] {}).Wait();
    RunAsync(kLaunchDeferred, [] {}).Wait();
    // The hook captures the local seen, so it must be gone before the test returns. The third
    // launch shows that it is: the count stays at 2.
    SetSharedStateCreatedHook(nullptr);
    RunAsync(kLaunchDeferred, [] {}).Wait();
    EXPECT_EQ(seen, 2);
}

// A launch that fails after its state was made leaves a state no runner will ever make ready:
// its release must not wait for it. The handler cancels what it is asked to wait for, so a
// release that does wait is seen and does not hang.
TEST_F(AsyncTaskTest, ReleasingAStateThatWasNeverLaunchedDoesNotWaitForIt)
{
    class CancellingWaitHandler : public IWaitHandler
    {
    public:
        void OnWait(IWrappedFuture &future) override
        {
            ++waits;
            future.Cancel();
        }
        FutureStatus OnWaitWithDuration(IWrappedFuture &future, std::int64_t) override
        {
            ++waits;
            // Cancelling makes the state ready, so Ready is a true answer without any waiting.
            future.Cancel();
            return FutureStatus::Ready;
        }
        std::atomic<int> waits{0};
    };
    auto handler = std::make_shared<CancellingWaitHandler>();
    TLS::Get().SetWaitHandler(handler);

    bool ran = false;
    // The hook is called once the state exists but before it is launched, so throwing here leaves
    // such a state to be released while the exception leaves RunAsync.
    SetSharedStateCreatedHook([](const std::weak_ptr<SharedStateBase> &) { throw std::runtime_error("no launch"); });
    EXPECT_THROW(RunAsync(kLaunchPoolOrThread, [&] { ran = true; }), std::runtime_error);
    SetSharedStateCreatedHook(nullptr);
    EXPECT_EQ(handler->waits, 0);

    {
        // The same case without a failure: the state is made, never given to Launch, and dropped
        // at the closing brace.
        auto made = MakeSharedState<int>([] { return 1; });
    }
    EXPECT_EQ(handler->waits, 0);
    EXPECT_FALSE(ran);

    // A launched state is still waited for when its last reference goes.
    {
        Future<void> deferred = RunAsync(kLaunchDeferred, [] {});
    }
    // Exactly one wait, from the release of the deferred future; the two states that were never
    // launched added none.
    EXPECT_EQ(handler->waits, 1);
}

} // namespace
