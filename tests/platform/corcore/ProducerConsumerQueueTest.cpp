/*
 * Tests a bounded queue shared by producer and consumer threads. Push takes a value, the number of
 * slots it occupies, an end-of-data flag and a time-out; Get returns through its result and
 * timedOut whether it got an element, ran out of time or met the end. The threaded tests first
 * poll the waiting counters until the other thread is really blocked, then release it by a Get, an
 * end mark or Close, and join it before reading what it wrote.
 */
#include "platform/corcore/ProducerConsumerQueue.h"

#include "tests/platform/corcore/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using TaskTest::WaitUntil;

namespace {

using Queue = ProducerConsumerQueue<int>;

class ProducerConsumerQueueTest : public ::testing::Test
{
protected:
    // Three slots, and blocking: the second argument decides whether calls may wait at all.
    RefCntPtr<Queue> queue{new Queue(3, true)};

    void Fill()
    {
        // A time-out of 0 makes a missing slot show up as a failed Push and not as a hang.
        for (int value = 1; value <= 3; ++value)
            ASSERT_TRUE(queue->Push(value, 1, false, 0));
    }
};

TEST_F(ProducerConsumerQueueTest, ProducerBlocksAtCapacityUntilAConsumerTakes)
{
    Fill();
    bool pushed = false;
    std::thread producer([&] { pushed = queue->Push(4, 1, false, WaitTime::kForever); });
    // Without this wait the Get below could run before the producer, and the test would pass with
    // no Push ever having blocked.
    ASSERT_TRUE(WaitUntil([&] { return queue->GetWaitingProducerCount() == 1; }));
    EXPECT_EQ(queue->GetSize(), 3u);

    int value = 0;
    bool timedOut = true;
    EXPECT_TRUE(queue->Get(value, WaitTime::kForever, true, timedOut));
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(value, 1);
    producer.join();
    EXPECT_TRUE(pushed);
    for (int expected = 2; expected <= 4; ++expected) {
        EXPECT_TRUE(queue->Get(value, 0, true, timedOut));
        EXPECT_EQ(value, expected);
    }
}

TEST_F(ProducerConsumerQueueTest, WaitsEndAtTheirTimeOut)
{
    Fill();
    EXPECT_FALSE(queue->Push(4, 1, false, 0));
    // A negative time-out counts as already over, not as an endless wait.
    EXPECT_FALSE(queue->Push(4, 1, false, -1));
    EXPECT_EQ(queue->GetSize(), 3u);

    RefCntPtr<Queue> empty(new Queue(3, true));
    int value = -7;
    bool timedOut = false;
    EXPECT_FALSE(empty->Get(value, 0, true, timedOut));
    EXPECT_TRUE(timedOut);
    // A Get that times out leaves the caller's variable untouched.
    EXPECT_EQ(value, -7);
}

TEST_F(ProducerConsumerQueueTest, CountAboveTheMaximumIsALogicError)
{
    try {
        // Four slots can never become free in a queue of three, so this is reported as an error at
        // once and not waited for.
        queue->Push(1, 4, false, 0);
        FAIL() << "no exception";
    } catch (const LogicException &exception) {
        EXPECT_EQ(exception.GetExpression(), u"numElem <= m_maxQueueSize");
    }
}

TEST_F(ProducerConsumerQueueTest, EndOfDataEndsTheStreamAfterTheLastElement)
{
    Fill();
    // The end is taken even by a full queue.
    ASSERT_TRUE(queue->Push(0, 1, true, 0));
    // The endless time-out shows that the refusal comes from the end mark; a mere lack of room
    // would block here.
    EXPECT_FALSE(queue->Push(9, 1, false, WaitTime::kForever)) << "nothing after the end";
    EXPECT_FALSE(queue->Push(9, 1, true, 0));

    struct Step
    {
        bool pop;
        bool result;
        int value;
    };
    // The end mark is an element with a value of its own. Peeking at it still returns true, while
    // taking it delivers its value 0 together with false.
    const Step steps[] = {
        {false, true, 1}, // a peek leaves the element
        {true, true, 1}, {true, true, 2}, {true, true, 3}, {false, true, 0}, // the end mark itself
        {true, false, 0}, // taking it ends the stream
    };
    for (const Step &step : steps) {
        int value = -1;
        bool timedOut = true;
        EXPECT_EQ(queue->Get(value, WaitTime::kForever, step.pop, timedOut), step.result);
        EXPECT_FALSE(timedOut);
        EXPECT_EQ(value, step.value);
    }
    int untouched = -1;
    bool timedOut = true;
    EXPECT_FALSE(queue->Get(untouched, WaitTime::kForever, true, timedOut)) << "at the end a Get does not wait";
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(untouched, -1);
}

TEST_F(ProducerConsumerQueueTest, EndWakesAWaitingConsumer)
{
    RefCntPtr<Queue> empty(new Queue(3, true));
    bool result = true;
    bool timedOut = true;
    int value = -1;
    std::thread consumer([&] { result = empty->Get(value, WaitTime::kForever, true, timedOut); });
    ASSERT_TRUE(WaitUntil([&] { return empty->GetWaitingConsumerCount() == 1; }));
    // Value and end arrive in one Push, so the consumer gets 5 although its Get returns false; a
    // caller that looks at the result alone would lose the element.
    ASSERT_TRUE(empty->Push(5, 1, true, 0));
    consumer.join();
    EXPECT_FALSE(result) << "the last element came with the end";
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(timedOut);
}

TEST_F(ProducerConsumerQueueTest, CloseWakesABlockedProducerAndABlockedConsumer)
{
    Fill();
    bool pushed = true;
    std::thread producer([&] { pushed = queue->Push(4, 1, false, WaitTime::kForever); });

    RefCntPtr<Queue> empty(new Queue(3, true));
    bool got = true;
    bool timedOut = true;
    int value = -1;
    std::thread consumer([&] { got = empty->Get(value, WaitTime::kForever, true, timedOut); });

    ASSERT_TRUE(WaitUntil([&] { return queue->GetWaitingProducerCount() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return empty->GetWaitingConsumerCount() == 1; }));
    queue->Close();
    empty->Close();
    producer.join();
    consumer.join();
    EXPECT_FALSE(pushed);
    EXPECT_FALSE(got);
    // False without a time-out is how a consumer tells a closed or ended queue from a slow
    // producer.
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(value, -1);

    // A closed queue refuses both sides at once, also with elements left in it.
    EXPECT_TRUE(queue->IsClosed());
    EXPECT_FALSE(queue->Push(5, 1, true, WaitTime::kForever));
    EXPECT_FALSE(queue->Get(value, WaitTime::kForever, true, timedOut));
}

TEST_F(ProducerConsumerQueueTest, NonBlockingQueueNeverWaits)
{
    RefCntPtr<Queue> nonBlocking(new Queue(1, false));
    // The second constructor argument is false, so even an endless time-out is ignored and a full
    // or empty queue answers at once.
    ASSERT_TRUE(nonBlocking->Push(1, 1, false, WaitTime::kForever));
    EXPECT_FALSE(nonBlocking->Push(2, 1, false, WaitTime::kForever));
    int value = 0;
    bool timedOut = false;
    EXPECT_TRUE(nonBlocking->Get(value, WaitTime::kForever, true, timedOut));
    EXPECT_FALSE(nonBlocking->Get(value, WaitTime::kForever, true, timedOut));
    EXPECT_TRUE(timedOut);
}

TEST_F(ProducerConsumerQueueTest, ElementsOccupyTheirCount)
{
    ASSERT_TRUE(queue->Push(1, 2, false, 0));
    EXPECT_FALSE(queue->Push(2, 2, false, 0)) << "2 + 2 slots exceed 3";
    EXPECT_TRUE(queue->Push(3, 1, false, 0));
    int value = 0;
    bool timedOut = false;
    // Elements leave in order, so this takes the one of two slots: 3 - 2 leaves 1 in use, and the
    // next 2 fit exactly.
    ASSERT_TRUE(queue->Get(value, 0, true, timedOut));
    EXPECT_TRUE(queue->Push(2, 2, false, 0)) << "taking the first element freed its two slots";
}

} // namespace
