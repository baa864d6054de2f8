#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/WaitTime.h"

#include <gtest/gtest.h>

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
    std::thread signaller([&] { parent->Signal(); });
    EXPECT_TRUE(CancelMgr::WaitForSignal(child, WaitTime::kForever));
    signaller.join();
    EXPECT_FALSE(CancelMgr::WaitForSignal(nullptr, 0));
}

TEST(AsyncTaskCancelTest, ThreadTokenRaisesTheUserCancel)
{
    CancelMgr::CleanupThread();
    EXPECT_FALSE(CancelMgr::IsCancelled());
    EXPECT_NO_THROW(CancelMgr::ThrowIfCancelled());
    CancelMgr::InitThread();
    RefCntPtr<TCancelEvent> first = CancelMgr::GetCancelEvent();
    ASSERT_TRUE(first);
    CancelMgr::InitThread();
    EXPECT_EQ(CancelMgr::GetCancelEvent(), first) << "InitThread keeps a token the thread has";

    first->Signal();
    try {
        CancelMgr::ThrowIfCancelled();
        FAIL() << "no exception";
    } catch (const CorvaneCancelException &exception) {
        EXPECT_TRUE(exception.IsByUser());
    }

    RefCntPtr<TCancelEvent> fresh(new TCancelEvent());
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

} // namespace
