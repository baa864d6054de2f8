/*
 * Joins row sets into one stream that stays one tuple ahead: NextTuple hands out the tuple that
 * Advance fetched earlier and has it fetch the following one. Advance reads the current row set to
 * its end, then takes the next from the queue, blocking while that is empty. A null entry, pushed
 * by a producer or by Shutdown, leaves no tuple ahead and so ends the stream.
 */
#include "connectors/cubedenorm/CompositeTupleSource.h"

#include "connectors/cubedenorm/CubeDenormLog.h"
#include "platform/corcore/Tuple.h"

#include <limits>

CompositeTupleSource::CompositeTupleSource(const RefCntPtr<TupleSource> &first)
    : DelegatedTupleSource(first), m_currentSource(first)
{
    // Reads straight from first, which must not be empty: otherwise this would wait on a queue
    // that nobody can fill yet.
    Advance();
    m_queue.set_capacity(kQueueCapacity);
}

CompositeTupleSource::~CompositeTupleSource() = default;

std::uint64_t CompositeTupleSource::GetQueuedCount() const
{
    const std::ptrdiff_t size = m_queue.size();
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

void CompositeTupleSource::Advance()
{
    for (;;) {
        RefCntPtr<TupleSource> current;
        {
            std::lock_guard<std::mutex> lock(m_currentMutex);
            current = m_currentSource;
        }
        if (current && current->HasMoreTuples()) {
            m_nextTuple = current->NextTuple();
            return;
        }
        RefCntPtr<TupleSource> next;
        if (!m_queue.try_pop(next))
            m_queue.pop(next);
        std::lock_guard<std::mutex> lock(m_currentMutex);
        m_currentSource = next;
        if (!next) {
            m_nextTuple = RefCntPtr<Tuple>();
            return;
        }
    }
}

RefCntPtr<Tuple> CompositeTupleSource::NextTuple()
{
    RefCntPtr<Tuple> result = m_nextTuple;
    try {
        Advance();
    } catch (...) {
        // The reader gives up here, so producers waiting on a full queue must be let go.
        ReleaseProducers();
        throw;
    }
    ++m_tuplesDelivered;
    return result;
}

void CompositeTupleSource::ReleaseProducers()
{
    // Unbounded first: a producer that still waits for the lock of the pushes would otherwise fill
    // the queue again behind the drain and wait for ever.
    m_queue.set_capacity(std::numeric_limits<std::ptrdiff_t>::max());
    RefCntPtr<TupleSource> dropped;
    while (m_queue.try_pop(dropped))
        if (dropped)
            dropped->Shutdown();
}

void CompositeTupleSource::Shutdown()
{
    CubeDenormLog::Info(TString(u"CompositeTupleSource::Shutdown."));
    ReleaseProducers();
    {
        std::lock_guard<std::mutex> lock(m_currentMutex);
        if (m_currentSource)
            m_currentSource->Shutdown();
    }
    // Pushed after the drain, which would drop this end mark too; the unbounded capacity keeps the
    // push from waiting.
    m_queue.push(RefCntPtr<TupleSource>());
}
