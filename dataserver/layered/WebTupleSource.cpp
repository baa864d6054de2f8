/*
 * Delivers query results as batches of tuples, fetched and decoded either on the consumer's thread
 * or by a two-stage pipeline. In the pipeline ReadbackTask pushes raw blocks to a bounded queue,
 * DecodeTask turns them into batches for a second queue, and AsyncWebTupleSource pops those. An
 * empty queue element ends a stage; failures travel separately, through the tasks' completion.
 * NextTuple refills the batch ahead of time, so HasMoreTuples needs just an index check.
 */
#include "dataserver/layered/WebTupleSource.h"

#include "dataserver/layered/WebChannel.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/WaitTime.h"
#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cormetrics/MetricsScope.h"
#include "platform/corsys/CorvaneException.h"

namespace LayeredProtocolNs {
namespace {

// The next element, waiting for it; empty at the end of the stream or once the queue is closed.
template<typename Element>
Element PopWebQueueElement(ProducerConsumerQueue<Element> &queue)
{
    // Stays empty if Get delivers nothing, as after a close; the callers read that as the end of
    // the stream.
    Element element;
    bool timedOut = false;
    queue.Get(element, WaitTime::kForever, true, timedOut);
    return element;
}

} // namespace

WebTupleSource::WebTupleSource(std::vector<MetadataRecord> columns, RefCntPtr<WebChannel> channel, TString queryId)
    : ProtocolTupleSource(std::move(columns)), m_channel(std::move(channel)), m_queryId(std::move(queryId))
{ }

WebTupleSource::~WebTupleSource()
{
    // The server keeps the query and its stored block until released; a release that fails must
    // not fail the destruction.
    try {
        m_channel->ReleaseQuery(m_queryId);
    } catch (...) { }
}

RefCntPtr<Tuple> WebTupleSource::NextTuple()
{
    // The caller must have seen HasMoreTuples return true.
    COR_CHECK(m_index < m_batch.size());
    // The tuple is copied out first, since the refill below clears the batch. With 3 tuples, the
    // third call moves the index to 3 and fetches the next batch before it returns.
    RefCntPtr<Tuple> tuple = m_batch[m_index++];
    if (m_index == m_batch.size())
        FetchNextBatch();
    return tuple;
}

SyncWebTupleSource::SyncWebTupleSource(
    std::vector<MetadataRecord> columns, RefCntPtr<WebChannel> channel, TString queryId, bool more)
    : WebTupleSource(std::move(columns), std::move(channel), std::move(queryId))
    , m_more(more)
    , m_reader(new BinaryTupleReader(m_columns))
{
    // Within a constructor the virtual call reaches this class's own override; m_more and m_reader
    // are set by then.
    FetchNextBatch();
}

void SyncWebTupleSource::FetchNextBatch()
{
    m_batch.clear();
    m_index = 0;
    while (m_more && m_batch.empty()) {
        CancelMgr::ThrowIfCancelled();
        std::vector<std::uint8_t> block;
        // The flag speaks of the blocks after this one. When it turns false, this block is still
        // decoded, and then the loop ends.
        m_more = m_channel->FetchResults(m_queryId, block);
        m_reader->ReadTuples(block.data(), block.size(), m_batch);
    }
}

ReadbackTask::ReadbackTask(RefCntPtr<WebChannel> channel, TString queryId, bool more)
    : m_channel(std::move(channel))
    , m_queryId(std::move(queryId))
    , m_more(more)
    , m_blocks(new ProducerConsumerQueue<WebResultBlock>(kQueueSize, true))
{ }

WebResultBlock ReadbackTask::PopBlock()
{
    return PopWebQueueElement(*m_blocks);
}

void ReadbackTask::CloseQueue()
{
    m_blocks->Close();
}

void ReadbackTask::ExecuteImpl()
{
    try {
        while (m_more) {
            if (WasCancelled())
                CancelMgr::ThrowUserCancel();
            auto block = std::make_shared<std::vector<unsigned char>>();
            // As in the synchronous source, a false flag ends the loop after this block has been
            // pushed, so the last block is not lost.
            m_more = m_channel->FetchResults(m_queryId, *block);
            // A closed queue: the source is going away and reads nothing more.
            if (!m_blocks->Push(std::move(block), 1, false, WaitTime::kForever))
                return;
        }
        m_blocks->Push(WebResultBlock(), 1, true, WaitTime::kForever);
    } catch (...) {
        // The decoder must never wait for a block that will not come.
        m_blocks->Push(WebResultBlock(), 1, true, WaitTime::kForever);
        // To the decoder the end marker looks like a normal end; the failure itself reaches the
        // consumer when it waits for this task.
        throw;
    }
}

DecodeTask::DecodeTask(RefCntPtr<ReadbackTask> readbackTask, const std::vector<MetadataRecord> &columns)
    : m_readbackTask(std::move(readbackTask))
    , m_reader(new BinaryTupleReader(columns))
    , m_batches(new ProducerConsumerQueue<WebResultBatch>(ReadbackTask::kQueueSize, true))
{ }

WebResultBatch DecodeTask::PopBatch()
{
    return PopWebQueueElement(*m_batches);
}

void DecodeTask::CloseQueue()
{
    m_batches->Close();
}

void DecodeTask::ExecuteImpl()
{
    try {
        // An empty block ends the loop, whether the read-back task finished or failed. In both
        // cases this task then ends normally.
        while (const WebResultBlock block = m_readbackTask->PopBlock()) {
            if (WasCancelled())
                CancelMgr::ThrowUserCancel();
            auto batch = std::make_shared<std::vector<RefCntPtr<Tuple>>>();
            {
                const Metrics::Scope timed(TString(u"DecodeTask_ReadTuples"));
                m_reader->ReadTuples(block->data(), block->size(), *batch);
            }
            // An empty batch passed on would make HasMoreTuples false in the middle of the stream.
            if (batch->empty())
                continue;
            if (!m_batches->Push(std::move(batch), 1, false, WaitTime::kForever))
                return;
        }
        m_batches->Push(WebResultBatch(), 1, true, WaitTime::kForever);
    } catch (...) {
        m_batches->Push(WebResultBatch(), 1, true, WaitTime::kForever);
        throw;
    }
}

AsyncWebTupleSource::AsyncWebTupleSource(
    std::vector<MetadataRecord> columns, RefCntPtr<WebChannel> channel, TString queryId, bool more)
    : WebTupleSource(std::move(columns), std::move(channel), std::move(queryId))
    , m_readbackTask(new ReadbackTask(m_channel, m_queryId, more))
    , m_decodeTask(new DecodeTask(m_readbackTask, m_columns))
{
    // Both tasks and their queues exist by now, so neither task can meet a queue that is not there
    // yet, whichever runs first.
    m_readbackTask->ScheduleExecution(false);
    m_decodeTask->ScheduleExecution(false);
    try {
        FetchNextBatch();
    } catch (...) {
        // No destructor of this class runs for a constructor that fails.
        StopTasks();
        throw;
    }
}

AsyncWebTupleSource::~AsyncWebTupleSource()
{
    StopTasks();
}

void AsyncWebTupleSource::StopTasks() noexcept
{
    // A task blocked on a full queue would never see its cancel: closing the queues wakes it.
    m_readbackTask->Cancel();
    m_decodeTask->Cancel();
    m_readbackTask->CloseQueue();
    m_decodeTask->CloseQueue();
    for (BackgroundTask *task :
        {static_cast<BackgroundTask *>(m_readbackTask.get()), static_cast<BackgroundTask *>(m_decodeTask.get())}) {
        try {
            // A failure of the task is dropped here: this runs in the destructor, or while another
            // failure is on its way out.
            task->WaitForCompletion(false, WaitTime::kForever);
        } catch (...) { }
    }
}

void AsyncWebTupleSource::FetchNextBatch()
{
    m_batch.clear();
    m_index = 0;
    CancelMgr::ThrowIfCancelled();
    const WebResultBatch batch = m_decodeTask->PopBatch();
    if (!batch) {
        // The end marker does not tell success from failure, so both tasks are asked. An exception
        // raised here leaves m_batch empty, so the source then has no more tuples.
        m_decodeTask->WaitForCompletion(true, WaitTime::kForever);
        m_readbackTask->WaitForCompletion(true, WaitTime::kForever);
        return;
    }
    // m_batch is empty and the index 0, so the swap puts the new tuples in place without copying
    // them.
    m_batch.swap(*batch);
}

} // namespace LayeredProtocolNs
