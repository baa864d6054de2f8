#pragma once

#include "platform/cordata/DelegatedTupleSource.h"

#include <oneapi/tbb/concurrent_queue.h>

#include <atomic>
#include <cstdint>
#include <mutex>

// The row sets of the parallel sub-cube queries as one tuple stream, in the order they were pushed.
// Producers push row sets (waiting while 32 are queued); one reader pulls tuples; a null entry ends
// the stream. The columns are those of the first row set.
class CompositeTupleSource : public DelegatedTupleSource
{
public:
    static constexpr std::ptrdiff_t kQueueCapacity = 32;

    // first holds at least one tuple.
    explicit CompositeTupleSource(const RefCntPtr<TupleSource> &first);
    ~CompositeTupleSource() override;

    // Ends the stream: queued row sets are dropped and a reader waiting for one wakes up and ends.
    // Any thread.
    void Shutdown() override;
    bool HasMoreTuples() const override { return static_cast<bool>(m_nextTuple); }
    RefCntPtr<Tuple> NextTuple() override;

    // Queues a row set, or with null the end of the stream; waits while the queue is full.
    void Push(const RefCntPtr<TupleSource> &rows) { m_queue.push(rows); }
    std::uint64_t GetTuplesDelivered() const { return m_tuplesDelivered; }
    // Row sets waiting to be read; 0 while the reader waits.
    std::uint64_t GetQueuedCount() const;

private:
    void Advance();
    // Lets every waiting producer through and drops what is queued.
    void ReleaseProducers();

    tbb::concurrent_bounded_queue<RefCntPtr<TupleSource>> m_queue;
    RefCntPtr<Tuple> m_nextTuple;
    RefCntPtr<TupleSource> m_currentSource;
    std::atomic<std::uint64_t> m_tuplesDelivered{0};
    // Shutdown comes from another thread than the reader's, which replaces m_currentSource.
    std::mutex m_currentMutex;
};
