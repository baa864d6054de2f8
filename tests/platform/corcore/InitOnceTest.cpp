/*
 * Exercises InitOnce, which fills a void pointer slot on first use. The creator returns a
 * heap-allocated boost::any that owns the object, and the extractor takes from it the raw pointer
 * that ends up in the slot. The tests cover sixteen threads racing for one slot, a creator that
 * throws, one that calls back into its own slot and one that yields a null object. After a failure
 * the slot must still be null.
 */
#include "platform/corcore/InitOnce.h"

#include "platform/corsys/CorvaneException.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Lets every thread arrive before the first one goes on, so that the first calls come together.
class StartLine
{
public:
    explicit StartLine(int runners) : m_waiting(runners) { }
    void ArriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The last thread to arrive brings the count to zero and wakes the rest; its own wait
        // below then returns at once.
        if (--m_waiting == 0)
            m_allThere.notify_all();
        // The predicate guards against spurious wake-ups and against a notification sent before
        // this thread began to wait.
        m_allThere.wait(lock, [this] { return m_waiting == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_allThere;
    int m_waiting;
};

struct Counted
{
    int value;
};

std::atomic<int> g_creations{0};

boost::any *CreateCounted(void *context)
{
    ++g_creations;
    // Give the other threads time to arrive while the creator runs.
    std::this_thread::yield();
    return new boost::any(std::make_shared<Counted>(Counted{*static_cast<int *>(context)}));
}

void *ExtractCounted(boost::any *holder)
{
    // The cast copies the shared_ptr and the copy dies with this statement, so the returned
    // pointer is valid just as long as the holder keeps its own.
    return boost::any_cast<std::shared_ptr<Counted>>(*holder).get();
}

TEST(PlatformInitOnce, ConcurrentFirstCallsRunTheCreatorOnce)
{
    void *slot = nullptr;
    g_creations = 0;
    constexpr int kThreads = 16;
    int context = 7;
    StartLine startLine(kThreads);
    std::vector<void *> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        // The index is captured by value because the loop changes it while earlier threads run;
        // each thread writes its own element of seen, so no lock is needed.
        threads.emplace_back([&, index] {
            startLine.ArriveAndWait();
            InitOnce(&slot, &CreateCounted, &context, &ExtractCounted);
            seen[index] = InitOnceLoad(&slot);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(g_creations, 1);
    ASSERT_NE(slot, nullptr);
    for (void *value : seen)
        EXPECT_EQ(value, slot);
    EXPECT_EQ(static_cast<Counted *>(slot)->value, 7);

    // With the slot filled, a further call must return without running the creator.
    InitOnce(&slot, &CreateCounted, &context, &ExtractCounted);
    EXPECT_EQ(g_creations, 1);
}

std::atomic<int> g_failingCalls{0};

boost::any *CreateFailingOnce(void *)
{
    // The old count is tested, so the first call throws and the second succeeds, which makes two
    // calls in all.
    if (g_failingCalls++ == 0)
        throw std::runtime_error("first creation fails");
    return new boost::any(std::make_shared<Counted>(Counted{1}));
}

TEST(PlatformInitOnce, CreatorThatThrowsLeavesTheSlotEmptyForALaterCall)
{
    void *slot = nullptr;
    g_failingCalls = 0;
    EXPECT_THROW(InitOnce(&slot, &CreateFailingOnce, nullptr, &ExtractCounted), std::runtime_error);
    EXPECT_EQ(slot, nullptr);
    InitOnce(&slot, &CreateFailingOnce, nullptr, &ExtractCounted);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(g_failingCalls, 2);
}

// Global so that the creator, which gets a null context, can reach the slot it is being run for.
void *g_recursiveSlot = nullptr;

boost::any *CreateRecursively(void *)
{
    InitOnce(&g_recursiveSlot, &CreateRecursively, nullptr, &ExtractCounted);
    return new boost::any(std::make_shared<Counted>(Counted{2}));
}

boost::any *CreateEmpty(void *)
{
    // The holder itself is valid but the pointer in it is null, which would be indistinguishable
    // from an unfilled slot.
    return new boost::any(std::shared_ptr<Counted>());
}

TEST(PlatformInitOnce, CreatorMisuseRaisesTheLogicException)
{
    EXPECT_THROW(InitOnce(&g_recursiveSlot, &CreateRecursively, nullptr, &ExtractCounted), LogicException);
    EXPECT_EQ(g_recursiveSlot, nullptr);

    void *emptySlot = nullptr;
    EXPECT_THROW(InitOnce(&emptySlot, &CreateEmpty, nullptr, &ExtractCounted), LogicException);
    EXPECT_EQ(emptySlot, nullptr);
}

} // namespace
