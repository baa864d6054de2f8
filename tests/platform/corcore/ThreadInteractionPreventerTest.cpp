/*
 * Checks that the guard marks only the thread it was made on and that nested guards add up, so the
 * mark goes with the outermost one.
 */
#include "platform/corcore/ThreadInteractionPreventer.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ThreadInteractionPreventer, NestsAndHoldsForItsOwnThreadOnly)
{
    EXPECT_FALSE(ThreadInteractionPreventer::IsInteractionPrevented());
    {
        ThreadInteractionPreventer outer;
        {
            ThreadInteractionPreventer inner;
            EXPECT_TRUE(ThreadInteractionPreventer::IsInteractionPrevented());
        }
        EXPECT_TRUE(ThreadInteractionPreventer::IsInteractionPrevented()) << "the outer guard still holds";
        // Starts as true, so the check fails unless the other thread, joined before it, wrote
        // false.
        bool preventedElsewhere = true;
        std::thread([&preventedElsewhere] {
            preventedElsewhere = ThreadInteractionPreventer::IsInteractionPrevented();
        }).join();
        EXPECT_FALSE(preventedElsewhere);
    }
    EXPECT_FALSE(ThreadInteractionPreventer::IsInteractionPrevented());
}

} // namespace
