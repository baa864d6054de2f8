/*
 * Checks the named critical section: a thread may lock it again while holding it, other threads
 * are kept out, and the label shown is that of the innermost lock scope.
 */
#include "platform/corcore/CorvaneCS.h"

#include "tests/platform/corcore/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using TaskTest::Gate;

namespace {

TEST(PlatformLocks, AutoSynchronizeShowsTheInnermostHoldersLabel)
{
    CorvaneCS cs;
    EXPECT_EQ(cs.GetHolderLabel(), u"");
    {
        AutoSynchronize outer(cs, "Outer::Operation");
        EXPECT_EQ(cs.GetHolderLabel(), u"Outer::Operation");
        {
            // With a file and a line the label becomes name (file:line); the 17 does not appear in
            // it.
            AutoSynchronize inner(cs, 17, "Inner::Operation", "db/Inner", 42);
            EXPECT_EQ(cs.GetHolderLabel(), u"Inner::Operation (db/Inner:42)");
        }
        EXPECT_EQ(cs.GetHolderLabel(), u"Outer::Operation");
    }
    EXPECT_EQ(cs.GetHolderLabel(), u"");
}

TEST(PlatformLocks, CriticalSectionIsRecursiveForItsOwnerAndExcludesOthers)
{
    // Global sections live as long as the process; static pointers keep them reachable.
    static CorvaneCS *const global = CorvaneCS::MakeGlobal();
    static CorvaneCS *const another = CorvaneCS::MakeGlobal();
    ASSERT_NE(global, nullptr);
    EXPECT_NE(global, another);
    // The same lock seen as its base type, so locks taken either way must count together.
    TRecursiveMutex &mutex = *global;

    Gate held;
    Gate release;
    std::thread holder([&] {
        AutoSynchronize lock(*global, "holder");
        AutoSynchronize again(mutex, TString(u"holder again"));
        held.Open();
        release.Wait();
    });
    held.Wait();
    EXPECT_FALSE(global->try_lock());
    EXPECT_EQ(global->GetHolderLabel(), u"holder again");
    release.Open();
    holder.join();
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_TRUE(mutex.TryLock()) << "recursive for the owner";
    // One unlock for each successful TryLock, or the process-wide section would stay held.
    mutex.Unlock();
    mutex.Unlock();
}

} // namespace
