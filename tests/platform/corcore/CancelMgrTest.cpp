/*
 * Checks cancel tokens, the token each thread carries, and watches that call back on a signal.
 * Tokens form a tree through the parent given at construction, and a signal travels down to
 * descendants but never up or sideways. Waits, thread checks and watches all rest on that one
 * rule. Threads and callbacks here work on locals by reference, so those locals must outlive them.
 */
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/WaitTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(AsyncTaskCancelTest, TokenIsSignalledThroughItsParentsOnly)
{
    RefCntPtr<TCancelEvent> parent(new TCancelEvent());
    RefCntPtr<TCancelEvent> child(new TCancelEvent(parent));
    RefCntPtr<TCancelEvent> grandchild(new TCancelEvent(child));

    child->Signal();
    EXPECT_TRUE(child->IsSignalled());
    EXPECT_TRUE(grandchild->IsSignalled());
    EXPECT_FALSE(parent->IsSignalled());
    // The grandchild keeps no mark of its own from the earlier signal: once child is reset,
    // nothing on its path to the top is signalled and it reads clear.
    child->Reset();
    EXPECT_FALSE(grandchild->IsSignalled());
    parent->Signal();
    EXPECT_TRUE(grandchild->IsSignalled());
    child->Reset();
    EXPECT_TRUE(child->IsSignalled()) << "a signalled parent still counts";
}

TEST(AsyncTaskCancelTest, WaitEndsWhenAnotherThreadSignalsAnAncestor)
{
    RefCntPtr<TCancelEvent> parent(new TCancelEvent());
    RefCntPtr<TCancelEvent> child(new TCancelEvent(parent));
    EXPECT_FALSE(child->WaitForSignal(0));
    // The signal may land before or after the wait below begins, and the wait has to end in both
    // orders. A signal lost on the way down from parent would hang the test, as the wait has no
    // time limit.
    std::thread signaller([&] { parent->Signal(); });
    EXPECT_TRUE(CancelMgr::WaitForSignal(child, WaitTime::kForever));
    signaller.join();
    EXPECT_FALSE(CancelMgr::WaitForSignal(nullptr, 0));
}

TEST(AsyncTaskCancelTest, ThreadTokenRaisesTheUserCancel)
{
    // Tests share one thread, so a token left by earlier code is dropped first; without any token
    // the thread counts as not cancelled.
    CancelMgr::CleanupThread();
    EXPECT_FALSE(CancelMgr::IsCancelled());
    EXPECT_NO_THROW(CancelMgr::ThrowIfCancelled());
    CancelMgr::InitThread();
    RefCntPtr<TCancelEvent> first = CancelMgr::GetCancelEvent();
    ASSERT_TRUE(first);
    CancelMgr::InitThread();
    EXPECT_EQ(CancelMgr::GetCancelEvent(), first) << "InitThread keeps a token the thread has";

    first->Signal();
    // A try block instead of a throw macro, because the exception itself is inspected for who
    // cancelled.
    try {
        CancelMgr::ThrowIfCancelled();
        FAIL() << "no exception";
    } catch (const CorvaneCancelException &exception) {
        EXPECT_TRUE(exception.IsByUser());
    }

    RefCntPtr<TCancelEvent> fresh(new TCancelEvent());
    // Setting a token hands back the one it replaces, here still signalled, while the thread now
    // follows the unsignalled one.
    EXPECT_EQ(CancelMgr::SetCancelEvent(fresh), first);
    EXPECT_FALSE(CancelMgr::IsCancelled());
    {
        CancelEventScope scope(first);
        EXPECT_TRUE(CancelMgr::IsCancelled());
    }
    EXPECT_EQ(CancelMgr::GetCancelEvent(), fresh);
    CancelMgr::CleanupThread();
    EXPECT_FALSE(CancelMgr::GetCancelEvent());
}

TEST(AsyncTaskCancelTest, AWatchIsCalledOnceWhenItsTokenOrAnAncestorIsSignalled)
{
    RefCntPtr<TCancelEvent> parent(new TCancelEvent());
    RefCntPtr<TCancelEvent> child(new TCancelEvent(parent));
    RefCntPtr<TCancelEvent> sibling(new TCancelEvent(parent));
    RefCntPtr<TCancelEvent> grandchild(new TCancelEvent(child));
    int calls = 0;
    CancelWatch watch(grandchild, [&calls] { ++calls; });
    sibling->Signal();
    EXPECT_EQ(calls, 0) << "another branch";
    // Resetting a token that was not signalled must neither call the watch nor use up its single
    // call.
    grandchild->Reset();
    parent->Signal();
    EXPECT_EQ(calls, 1);
    child->Signal();
    grandchild->Signal();
    EXPECT_EQ(calls, 1) << "once only";

    // A signal from before the watch began is not replayed (the caller checks IsSignalled); a later
    // one calls it. A watch of no token is never called.
    int late = 0;
    CancelWatch after(child, [&late] { ++late; });
    EXPECT_EQ(late, 0);
    int never = 0;
    CancelWatch none(nullptr, [&never] { ++never; });
    // Parent is already signalled here. Signalling it again must still reach a watch that began
    // since the first signal.
    parent->Signal();
    EXPECT_EQ(late, 1);
    EXPECT_EQ(never, 0);
}

TEST(AsyncTaskCancelTest, AnEndedWatchIsNotCalledAndTheEndWaitsForARunningCall)
{
    RefCntPtr<TCancelEvent> token(new TCancelEvent());
    int calls = 0;
    {
        CancelWatch ended(token, [&calls] { ++calls; });
    }
    token->Signal();
    EXPECT_EQ(calls, 0);

    RefCntPtr<TCancelEvent> second(new TCancelEvent());
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    // Held by pointer so that the watch can be ended at a chosen moment, while its callback is
    // still running.
    auto watch = std::make_unique<CancelWatch>(second, [&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    std::thread signaller([&] { second->Signal(); });
    // Waits until the callback has begun. Its sleep then keeps it running while reset is called,
    // so an end that did not wait would find finished still false.
    while (!entered)
        std::this_thread::yield();
    watch.reset();
    EXPECT_TRUE(finished) << "the end came before the running call was over";
    signaller.join();
}

} // namespace
