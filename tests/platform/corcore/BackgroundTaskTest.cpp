/*
 * Runs a producer as a BackgroundTask that feeds a bounded queue while the test thread consumes,
 * and checks order, limits, failure and cancel. Blocks travel through the queue and an empty block
 * marks the end; a failure or cancel does not, but stays in the task until WaitForCompletion(true,
 * ...) or CheckExceptions raises it. A producer blocked on a full queue goes on only when blocks
 * are taken or the queue is closed, so a test that stops consuming must close it.
 */
#include "platform/corcore/BackgroundTask.h"
#include "platform/corcore/ProducerConsumerQueue.h"

#include "tests/platform/corcore/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using TaskTest::WaitUntil;

namespace {

using Block = std::shared_ptr<int>;
using BlockQueue = ProducerConsumerQueue<Block>;

// Pushes blocks 0 .. count-1 and the end mark, like a read-back task; optionally fails after the
// end mark, as a fetch failure does.
class ProducerTask : public BackgroundTask
{
public:
    ProducerTask(RefCntPtr<BlockQueue> queue, int count, bool failAtEnd)
        : m_queue(std::move(queue)), m_count(count), m_failAtEnd(failAtEnd)
    { }

    // Not atomic, so the tests read it only after WaitForCompletion has reported the end of the
    // run.
    int pushedCount = 0;

protected:
    void ExecuteImpl() override
    {
        for (int index = 0; index < m_count; ++index) {
            // Checked before each push, so a task cancelled before its start pushes nothing.
            CancelMgr::ThrowIfCancelled();
            // A closed queue makes Push answer false. The body then returns normally, without an
            // end mark and without an exception.
            if (!m_queue->Push(std::make_shared<int>(index), 1, false, WaitTime::kForever))
                return;
            ++pushedCount;
        }
        // The end mark is pushed with true where blocks pass false, which lets it in above the
        // bound: with 3 blocks waiting, the size becomes 4.
        m_queue->Push(Block(), 1, true, WaitTime::kForever);
        // Thrown after the end mark, so that a consumer's loop still ends and the failure shows
        // only through the task.
        if (m_failAtEnd)
            throw std::runtime_error("fetch failed");
    }

private:
    RefCntPtr<BlockQueue> m_queue;
    int m_count;
    bool m_failAtEnd;
};

Block PopBlock(BlockQueue &queue)
{
    Block block;
    bool timedOut = false;
    // The wait has no limit, so timedOut is not looked at. An empty block is what ends the loops
    // of the callers.
    queue.Get(block, WaitTime::kForever, true, timedOut);
    return block;
}

TEST(AsyncTaskBackgroundTest, ConsumerReceivesEveryBlockInOrderThroughABoundedQueue)
{
    RefCntPtr<BlockQueue> queue(new BlockQueue(3, true));
    RefCntPtr<ProducerTask> producer(new ProducerTask(queue, 50, false));
    producer->ScheduleExecution(false);
    std::vector<int> received;
    for (Block block = PopBlock(*queue); block; block = PopBlock(*queue)) {
        EXPECT_LE(queue->GetSize(), 4u) << "at most 3 blocks and the end mark wait";
        received.push_back(*block);
    }
    EXPECT_TRUE(producer->WaitForCompletion(true, WaitTime::kForever));
    ASSERT_EQ(received.size(), 50u);
    for (int index = 0; index < 50; ++index)
        EXPECT_EQ(received[index], index);
    EXPECT_TRUE(producer->IsCompleted());
}

TEST(AsyncTaskBackgroundTest, FailureOfTheTaskIsRaisedInTheWaitingThread)
{
    RefCntPtr<BlockQueue> queue(new BlockQueue(3, true));
    RefCntPtr<ProducerTask> producer(new ProducerTask(queue, 2, true));
    producer->ScheduleExecution(false);
    while (PopBlock(*queue)) { }
    // With false the wait only reports the end; the same wait with true raises the stored failure,
    // and CheckExceptions can raise it once more.
    EXPECT_TRUE(producer->WaitForCompletion(false, WaitTime::kForever));
    EXPECT_THROW(producer->WaitForCompletion(true, WaitTime::kForever), std::runtime_error);
    EXPECT_THROW(producer->CheckExceptions(), std::runtime_error);
}

TEST(AsyncTaskBackgroundTest, TaskBlockedOnAFullQueueEndsWhenTheQueueIsClosed)
{
    RefCntPtr<BlockQueue> queue(new BlockQueue(3, true));
    RefCntPtr<ProducerTask> producer(new ProducerTask(queue, 1000, false));
    producer->ScheduleExecution(false);
    // Nobody pops, so blocks 0, 1 and 2 fill the bound of 3 and the producer hangs in its push of
    // block 3. Only then do the cancel and the close meet a blocked task.
    ASSERT_TRUE(WaitUntil([&] { return queue->GetWaitingProducerCount() == 1; }));
    EXPECT_FALSE(producer->WaitForCompletion(true, 0));
    // Comes before the close, so that the cancel is on record however soon the closed queue lets
    // the body return.
    producer->Cancel();
    queue->Close();
    EXPECT_TRUE(producer->WaitForCompletion(true, WaitTime::kForever));
    EXPECT_TRUE(producer->WasCancelled());
    // The push of block 3 was refused and is not counted.
    EXPECT_EQ(producer->pushedCount, 3);
}

TEST(AsyncTaskBackgroundTest, CancelReachesTheBodyThroughTheThreadsToken)
{
    RefCntPtr<BlockQueue> queue(new BlockQueue(3, true));
    RefCntPtr<ProducerTask> producer(new ProducerTask(queue, 1000, false));
    // A cancel before scheduling is not lost: the task can still be scheduled and reaches its end,
    // with the cancel kept for CheckExceptions.
    producer->Cancel();
    producer->ScheduleExecution(false);
    EXPECT_TRUE(producer->WaitForCompletion(false, WaitTime::kForever));
    EXPECT_EQ(producer->pushedCount, 0);
    EXPECT_THROW(producer->CheckExceptions(), CorvaneCancelException);
}

TEST(AsyncTaskBackgroundTest, RunsOnTheCallingThreadWhenAskedAndOnlyOnce)
{
    RefCntPtr<BlockQueue> queue(new BlockQueue(3, true));
    RefCntPtr<ProducerTask> producer(new ProducerTask(queue, 2, false));
    // Runs the body inside this call with no consumer: 2 blocks and the end mark give the size of
    // 3. A count above 3 would block this thread for good.
    producer->ScheduleExecution(true);
    EXPECT_TRUE(producer->IsCompleted());
    EXPECT_EQ(queue->GetSize(), 3u);
    // A task can be scheduled once only, even when its first run has already ended.
    EXPECT_THROW(producer->ScheduleExecution(false), LogicException);

    RefCntPtr<ProducerTask> unscheduled(new ProducerTask(queue, 1, false));
    // A task that was never scheduled is simply not complete: the poll answers false and raises
    // nothing.
    EXPECT_FALSE(unscheduled->WaitForCompletion(true, 0));
}

} // namespace
