/*
 * Checks that the system's memory figures are consistent and that an installed probe replaces
 * them.
 */
#include "platform/corcore/TSystem.h"

#include <gtest/gtest.h>

namespace {

TEST(TSystemMemory, SystemFiguresAddUpAndAProbeReplacesThem)
{
    std::uint64_t freeBytes = 0, consumedBytes = 0, totalBytes = 0;
    TSystem::Memory(freeBytes, consumedBytes, totalBytes);
    EXPECT_GT(totalBytes, 0u);
    EXPECT_GT(freeBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);
    EXPECT_EQ(freeBytes + consumedBytes, totalBytes);

    TSystem::SetMemoryForTesting([](std::uint64_t &free, std::uint64_t &consumed, std::uint64_t &total) {
        free = 1;
        consumed = 2;
        total = 3;
    });
    TSystem::Memory(freeBytes, consumedBytes, totalBytes);
    // Null removes the probe, which was installed through a static call and would otherwise
    // outlast this test; the figures it gave are checked afterwards.
    TSystem::SetMemoryForTesting(nullptr);
    EXPECT_EQ(freeBytes, 1u);
    EXPECT_EQ(consumedBytes, 2u);
    EXPECT_EQ(totalBytes, 3u);
}

} // namespace
