/*
 * Tests a source that reads several row sets as one while other threads push them into a bounded
 * queue. A push of a null pointer marks the end; until then a reader that has run out of rows
 * waits for the next row set, and a producer waits while the queue is full. Because both sides can
 * block, a failing row set and Shutdown have to wake whoever waits, and the tests prove it by
 * joining their threads. The last test covers CopyingTupleSource, which reads its source to the
 * end while it is built.
 */
#include "connectors/cubedenorm/CompositeTupleSource.h"

#include "platform/corcore/Tuple.h"
#include "platform/cordata/CopyingTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Rows first, first + 1, ... of one integer column.
RefCntPtr<TupleSource> MergeRows(std::int64_t first, int count)
{
    MemoryTupleSource::Rows rows;
    for (int row = 0; row < count; ++row)
        rows.push_back(new Tuple({DataValue(first + row)}));
    return new MemoryTupleSource(
        {MetadataRecord(MetadataRecordClass::Column, TString(u"n"), -1, DT_INTEGER)}, std::move(rows));
}

// On a merged source this returns only once the end marker or Shutdown is seen, because
// HasMoreTuples waits while the queue is empty.
std::vector<std::int64_t> MergeDrain(TupleSource &source)
{
    std::vector<std::int64_t> values;
    while (source.HasMoreTuples())
        values.push_back(source.NextTuple()->GetDataValue(0).GetInt());
    return values;
}

// A row set whose reading fails after its first row.
class FailingMergeRows : public MemoryTupleSource
{
public:
    FailingMergeRows()
        : MemoryTupleSource({MetadataRecord(MetadataRecordClass::Column, TString(u"n"), -1, DT_INTEGER)},
              Rows{new Tuple({DataValue(std::int64_t(0))})})
    { }
    bool HasMoreTuples() const override
    {
        // The failure comes from HasMoreTuples and only after one row was handed out, so the
        // merged source is already in the middle of this row set when it breaks.
        if (m_read)
            throw DataSourceException(TString(u"The row set broke."));
        return true;
    }
    RefCntPtr<Tuple> NextTuple() override
    {
        m_read = true;
        return MemoryTupleSource::NextTuple();
    }

private:
    bool m_read = false;
};

// Returns true if the flag is still unset after the full time, which is how the tests see that a
// thread is blocked.
bool WaitsLongerThan(std::atomic<bool> &done, std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
    return !done;
}

TEST(CubeDenormMergeCompositeTupleSource, MergesRowSetsInPushOrderAndEndsAtTheMarker)
{
    // The first row set is both the current one and a queue entry, as the pushes make it.
    const RefCntPtr<TupleSource> first = MergeRows(0, 3);
    // The first row set is both given to the constructor and pushed, yet its rows 0, 1 and 2 must
    // come out once. With the five rows of the second set that makes the eight delivered.
    RefCntPtr<CompositeTupleSource> merged(new CompositeTupleSource(first));
    merged->Push(first);
    merged->Push(MergeRows(10, 5));
    merged->Push(RefCntPtr<TupleSource>());
    EXPECT_EQ(MergeDrain(*merged), (std::vector<std::int64_t>{0, 1, 2, 10, 11, 12, 13, 14}));
    EXPECT_EQ(merged->GetTuplesDelivered(), 8u);

    const RefCntPtr<TupleSource> only = MergeRows(0, 3);
    RefCntPtr<CompositeTupleSource> single(new CompositeTupleSource(only));
    single->Push(only);
    single->Push(RefCntPtr<TupleSource>());
    EXPECT_EQ(MergeDrain(*single), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(single->GetColumnCount(), 1u);
}

TEST(CubeDenormMergeCompositeTupleSource, ThirtyThirdRowSetWaitsForTheReader)
{
    // The constructor's row set is current and takes no place in the queue, so all 32 pushes go
    // through without waiting.
    RefCntPtr<CompositeTupleSource> merged(new CompositeTupleSource(MergeRows(0, 1)));
    for (int rowSet = 0; rowSet < CompositeTupleSource::kQueueCapacity; ++rowSet)
        merged->Push(MergeRows(100 + rowSet, 1));
    EXPECT_EQ(merged->GetQueuedCount(), 32u);
    std::atomic<bool> pushed{false};
    // The 33rd push needs its own thread: it blocks until a row set is taken, and only this thread
    // reads.
    std::thread producer([&] {
        merged->Push(MergeRows(1000, 1));
        pushed = true;
    });
    EXPECT_TRUE(WaitsLongerThan(pushed, std::chrono::milliseconds(200)));
    // The first call uses up the current row set and the second has to take one from the queue,
    // which frees the place the producer waits for. Without them the join would hang.
    merged->NextTuple();
    merged->NextTuple();
    producer.join();
    EXPECT_TRUE(pushed);
}

TEST(CubeDenormMergeCompositeTupleSource, FailingRowSetReleasesTheWaitingProducers)
{
    RefCntPtr<CompositeTupleSource> merged(new CompositeTupleSource(MergeRows(0, 1)));
    merged->Push(new FailingMergeRows);
    // Starts at 1 because the failing row set already takes one place; 31 more fill the queue.
    for (int rowSet = 1; rowSet < CompositeTupleSource::kQueueCapacity; ++rowSet)
        merged->Push(MergeRows(100 + rowSet, 1));
    std::atomic<int> pushed{0};
    std::vector<std::thread> producers;
    for (int producer = 0; producer < 3; ++producer)
        producers.emplace_back([&] {
            merged->Push(MergeRows(1000, 1));
            ++pushed;
        });
    merged->NextTuple();
    EXPECT_THROW(
        {
            while (merged->HasMoreTuples())
                merged->NextTuple();
        },
        DataSourceException);
    // The joins return only if the failure released all three producers. Their pushes have to
    // return normally, since an exception leaving a thread would end the program.
    for (std::thread &producer : producers)
        producer.join();
    EXPECT_EQ(pushed, 3);
}

TEST(CubeDenormMergeCompositeTupleSource, ShutdownEndsAWaitingReaderAndReleasesProducersOfAFullQueue)
{
    const RefCntPtr<TupleSource> first = MergeRows(0, 1);
    RefCntPtr<CompositeTupleSource> merged(new CompositeTupleSource(first));
    std::atomic<bool> ended{false};
    // The reader gets the single row of the constructor's row set and then waits, as nothing was
    // pushed, not even an end marker.
    std::thread reader([&] {
        MergeDrain(*merged);
        ended = true;
    });
    EXPECT_TRUE(WaitsLongerThan(ended, std::chrono::milliseconds(100)));
    merged->Shutdown();
    reader.join();
    EXPECT_TRUE(ended);

    RefCntPtr<CompositeTupleSource> full(new CompositeTupleSource(MergeRows(0, 1)));
    for (int rowSet = 0; rowSet < CompositeTupleSource::kQueueCapacity; ++rowSet)
        full->Push(MergeRows(rowSet, 1));
    std::vector<std::thread> producers;
    for (int producer = 0; producer < 2; ++producer)
        producers.emplace_back([&] { full->Push(MergeRows(1000, 1)); });
    // Gives both producers time to block on the full queue before Shutdown has to release them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    full->Shutdown();
    for (std::thread &producer : producers)
        producer.join();
}

TEST(CubeDenormMergeCopyingTupleSource, CopiesEveryRowAndCountsThem)
{
    const RefCntPtr<TupleSource> rows = MergeRows(5, 4);
    RefCntPtr<CopyingTupleSource> copy(new CopyingTupleSource(rows));
    EXPECT_FALSE(rows->HasMoreTuples());
    EXPECT_EQ(copy->GetTupleCount(), 4u);
    EXPECT_EQ(MergeDrain(*copy), (std::vector<std::int64_t>{5, 6, 7, 8}));
}

} // namespace
