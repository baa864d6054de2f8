#pragma once

#include "connectors/cubedenorm/CubeDenormTask.h"
#include "platform/corcore/TRecursiveMutex.h"
#include "platform/cordata/AttributeMap.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

// Runs the query tasks and the insert task of one denormalisation on the task service, each query
// on a protocol of a pool of the cube connector's, with at most the configured workers plus the
// insert task alive at once. Queries that timed out keep their protocol, which leaves the pool, and
// are waited for at the end. The first failure cancels everything.
class CubeDenormTaskScheduler
{
public:
    explicit CubeDenormTaskScheduler(const AttributeMap &cubeConnectionAttrs);
    ~CubeDenormTaskScheduler();
    CubeDenormTaskScheduler(const CubeDenormTaskScheduler &) = delete;
    CubeDenormTaskScheduler &operator=(const CubeDenormTaskScheduler &) = delete;

    // The newest task runs first; dropped after a cancel. Any thread.
    void Enqueue(const RefCntPtr<CubeDenormTask> &task);
    // Runs everything queued and queued meanwhile; the marker starts once only the insert task is
    // left. Returns when all has ended, orphans too; the first failure is rethrown.
    void Run(RefCntPtr<CubeDenormTask> marker);
    // Cancels the started tasks and waits for them and the orphans. Any thread.
    void Cancel();

    std::uint32_t GetPoolSize() const { return m_poolSize; }
    std::size_t GetRunningCount() const;
    std::size_t GetOrphanCount() const;
    std::size_t GetQueuedCount() const;
    // Protocols in the pool, busy or free.
    std::size_t GetPooledProtocolCount() const;

private:
    void Dispatch();
    void WaitForCompletion();
    RefCntPtr<IProtocol> AcquireProtocol();
    std::size_t AliveCount() const;
    void EmptyPool();

    std::uint32_t m_poolSize;
    std::atomic<bool> m_cancelled{false};
    // Guards m_queued, and m_running and m_orphans against a Cancel from another thread.
    mutable TRecursiveMutex m_mutex;
    std::unordered_map<IProtocol *, CubeDenormTask *> m_protocolTasks;
    std::vector<RefCntPtr<IProtocol>> m_protocols;
    AttributeMap m_protocolAttrs;
    std::deque<RefCntPtr<CubeDenormTask>> m_queued;
    std::vector<std::pair<RefCntPtr<WorkItem>, RefCntPtr<CubeDenormTask>>> m_running;
    std::deque<RefCntPtr<WorkItem>> m_orphans;
};
