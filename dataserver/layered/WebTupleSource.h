#pragma once

#include "platform/corcore/BackgroundTask.h"
#include "platform/corcore/ProducerConsumerQueue.h"
#include "platform/cordata/ProtocolTupleSource.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <memory>
#include <vector>

class BinaryTupleReader;

namespace LayeredProtocolNs {

class WebChannel;

// The rows of a query prepared on a remote data server, fetched block by block with "results.dat"
// and decoded into batches; the query is released on the server ("release.xml") when the source is
// destroyed, read to the end or not.
class WebTupleSource : public ProtocolTupleSource
{
public:
    ~WebTupleSource() override;

    bool HasMoreTuples() const override { return m_index < m_batch.size(); }
    // After the last tuple of a batch the next batch is fetched; its failure comes out here.
    RefCntPtr<Tuple> NextTuple() override;

protected:
    WebTupleSource(std::vector<MetadataRecord> columns, RefCntPtr<WebChannel> channel, TString queryId);

    // The next batch into m_batch, empty at the end of the stream.
    virtual void FetchNextBatch() = 0;

    RefCntPtr<WebChannel> m_channel;
    TString m_queryId;
    std::uint64_t m_index = 0;
    std::vector<RefCntPtr<Tuple>> m_batch;
};

// Fetches and decodes on the consumer's thread, one "results.dat" per batch.
class SyncWebTupleSource final : public WebTupleSource
{
public:
    // more: the prepare answer says blocks remain. The first batch is fetched here.
    SyncWebTupleSource(std::vector<MetadataRecord> columns, RefCntPtr<WebChannel> channel, TString queryId, bool more);

protected:
    // Goes on fetching while the server reports more blocks: a block without tuples in the middle
    // of the stream does not end it.
    void FetchNextBatch() override;

private:
    bool m_more;
    RefCntPtr<BinaryTupleReader> m_reader;
};

using WebResultBlock = std::shared_ptr<std::vector<unsigned char>>;
using WebResultBatch = std::shared_ptr<std::vector<RefCntPtr<Tuple>>>;

// Fetches the blocks of a query into a queue of at most 3; an empty element marks the end, also
// when a fetch fails (the failure then ends the task).
class ReadbackTask final : public BackgroundTask
{
public:
    static constexpr std::size_t kQueueSize = 3;

    ReadbackTask(RefCntPtr<WebChannel> channel, TString queryId, bool more);

    // The next block, waiting for it; empty at the end or once the queue is closed.
    WebResultBlock PopBlock();
    // Wakes and ends both sides of the queue.
    void CloseQueue();

    TString GetTaskName() const override { return TString(u"ReadbackTask"); }

protected:
    void ExecuteImpl() override;

private:
    RefCntPtr<WebChannel> m_channel;
    TString m_queryId;
    bool m_more;
    RefCntPtr<ProducerConsumerQueue<WebResultBlock>> m_blocks;
};

// Decodes each block of the read-back task into a batch, skipping batches without tuples, into a
// queue of at most 3; an empty element marks the end.
class DecodeTask final : public BackgroundTask
{
public:
    DecodeTask(RefCntPtr<ReadbackTask> readbackTask, const std::vector<MetadataRecord> &columns);

    WebResultBatch PopBatch();
    void CloseQueue();

    TString GetTaskName() const override { return TString(u"DecodeTask"); }

protected:
    void ExecuteImpl() override;

private:
    RefCntPtr<ReadbackTask> m_readbackTask;
    RefCntPtr<BinaryTupleReader> m_reader;
    RefCntPtr<ProducerConsumerQueue<WebResultBatch>> m_batches;
};

// Fetching, decoding and consuming overlap: two background tasks joined by the bounded queues.
class AsyncWebTupleSource final : public WebTupleSource
{
public:
    AsyncWebTupleSource(std::vector<MetadataRecord> columns, RefCntPtr<WebChannel> channel, TString queryId, bool more);
    // Brings both tasks to an end (a task blocked on a full queue included) before the query is
    // released.
    ~AsyncWebTupleSource() override;

protected:
    // At the end of the stream a failure of either task is raised here.
    void FetchNextBatch() override;

private:
    void StopTasks() noexcept;

    RefCntPtr<ReadbackTask> m_readbackTask;
    RefCntPtr<DecodeTask> m_decodeTask;
};

} // namespace LayeredProtocolNs
