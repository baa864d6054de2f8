/*
 * Feeds queued tasks to the task service and collects them as they end. Run alternates between
 * Dispatch, which starts what is queued, and WaitForCompletion, which polls for ended tasks,
 * passes on their failures and frees their protocols; both work on the thread that called Run.
 * Enqueue and Cancel may come from other threads and meet that loop through m_mutex and
 * m_cancelled. The protocol pool is changed outside that arrangement, by the Run thread. A cancel
 * is final, since nothing resets the flag.
 */
#include "connectors/cubedenorm/CubeDenormTaskScheduler.h"

#include "connectors/cubedenorm/CubeDenormLog.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordata/Protocol.h"

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <mutex>

namespace {

const TString kPartitionWorkersOption(u"CubeDenormPartitionWorkers");
// At or below this much free memory no further query starts while two tasks are alive, so that
// those in flight can finish and hand over their row sets.
constexpr std::uint64_t kLowMemoryBytes = 268435456;
constexpr std::uint32_t kReapIntervalMs = 100;
constexpr std::uint32_t kCancelIntervalMs = 1000;

// 0, also the default of an unset option, takes TBB's default concurrency, and a negative value
// falls back to one worker, so the result is at least 1.
std::uint32_t ConfiguredWorkers()
{
    const int workers = AppConfig::GetInstance().GetAppOptions().GetOptionValueInt(kPartitionWorkersOption, 0);
    if (workers < 0) {
        LogMessage(TLog::Warning,
            TString(u"The option ") + kPartitionWorkersOption + u" is negative (" + TString::number(workers) +
                u"); one query worker is used.");
        return 1;
    }
    if (workers == 0)
        return static_cast<std::uint32_t>(std::max(1, tbb::info::default_concurrency()));
    return static_cast<std::uint32_t>(workers);
}

bool AllCompleted(const std::vector<RefCntPtr<WorkItem>> &items)
{
    return std::all_of(items.begin(), items.end(), [](const auto &item) { return AsyncTaskSvc::HasCompleted(item); });
}

// An empty list returns at once; otherwise the items are polled, so the return can lag the last
// completion by about a second.
void WaitUntilCompleted(const std::vector<RefCntPtr<WorkItem>> &items)
{
    while (!AllCompleted(items))
        TSystem::Sleep(kCancelIntervalMs);
}

} // namespace

CubeDenormTaskScheduler::CubeDenormTaskScheduler(const AttributeMap &cubeConnectionAttrs)
    : m_poolSize(ConfiguredWorkers()), m_protocolAttrs(cubeConnectionAttrs)
{
    // Logged before the increment: with 4 workers the text says 4 while GetPoolSize answers 5.
    CubeDenormLog::Info(TString(u"Initialized the query task scheduler with the thread pool size ") +
        TString::number(m_poolSize) + u".");
    // The extra place is the insert task's, which lives for the whole materialisation.
    ++m_poolSize;
}

CubeDenormTaskScheduler::~CubeDenormTaskScheduler() = default;

void CubeDenormTaskScheduler::Enqueue(const RefCntPtr<CubeDenormTask> &task)
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    if (m_cancelled)
        return;
    m_queued.push_front(task);
}

std::size_t CubeDenormTaskScheduler::GetRunningCount() const
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    return m_running.size();
}

std::size_t CubeDenormTaskScheduler::GetOrphanCount() const
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    return m_orphans.size();
}

std::size_t CubeDenormTaskScheduler::GetQueuedCount() const
{
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    return m_queued.size();
}

std::size_t CubeDenormTaskScheduler::GetPooledProtocolCount() const
{
    return m_protocols.size();
}

std::size_t CubeDenormTaskScheduler::AliveCount() const
{
    // Orphans count too: their tasks have ended, but their queries may still be running.
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    return m_running.size() + m_orphans.size();
}

// A null task marks a free protocol, which is reused before a new one is made. The caller must
// enter the task in m_protocolTasks itself; until then the returned protocol still counts as free.
RefCntPtr<IProtocol> CubeDenormTaskScheduler::AcquireProtocol()
{
    for (const auto &[protocol, task] : m_protocolTasks) {
        if (task == nullptr) {
            // The map has only raw pointers; the counted reference comes from m_protocols, which
            // must hold the same protocols, as the result is used unchecked.
            const auto kept = std::find_if(m_protocols.begin(), m_protocols.end(),
                [protocol = protocol](const RefCntPtr<IProtocol> &held) { return held.get() == protocol; });
            return *kept;
        }
    }
    RefCntPtr<IProtocol> protocol;
    try {
        protocol = Protocol::NewProtocol(m_protocolAttrs);
    } catch (...) {
        // Without any protocol nothing can run; with busy ones the next query waits for one.
        if (m_protocolTasks.empty())
            throw;
        return RefCntPtr<IProtocol>();
    }
    m_protocolTasks.emplace(protocol.get(), nullptr);
    m_protocols.push_back(protocol);
    return protocol;
}

void CubeDenormTaskScheduler::Dispatch()
{
    while (!m_cancelled && GetQueuedCount() != 0) {
        if (AliveCount() >= m_poolSize)
            WaitForCompletion();
        // Checked only with two or more alive, as a lone task could be the insert task, which does
        // not end before the marker has run.
        while (!m_cancelled && AliveCount() >= 2) {
            std::uint64_t freeBytes = 0, consumedBytes = 0, totalBytes = 0;
            TSystem::Memory(freeBytes, consumedBytes, totalBytes);
            if (freeBytes > kLowMemoryBytes)
                break;
            CubeDenormLog::Info(TString(u"Waiting for worker completion due to the memory pressure (") +
                TString::number(static_cast<unsigned long long>(freeBytes)) + u" bytes free).");
            WaitForCompletion();
        }
        if (m_cancelled)
            return;
        // Asked for even when the task turns out to need none; the protocol then stays free in the
        // pool.
        const RefCntPtr<IProtocol> protocol = AcquireProtocol();
        if (!protocol) {
            WaitForCompletion();
            continue;
        }
        std::lock_guard<TRecursiveMutex> lock(m_mutex);
        // Checked under the lock that Cancel takes, so that no task starts after a cancel.
        if (m_cancelled || m_queued.empty())
            return;
        RefCntPtr<CubeDenormTask> task = m_queued.front();
        m_queued.pop_front();
        if (task->UsesProtocol()) {
            task->m_protocol = protocol;
            m_protocolTasks[protocol.get()] = task.get();
        }
        // Started and recorded under one lock, so that a Cancel either comes first and prevents
        // the start or finds the task in m_running.
        RefCntPtr<WorkItem> item = AsyncTaskSvc::Execute(RefCntPtr<IAsyncTask>(task.get()));
        m_running.emplace_back(std::move(item), std::move(task));
    }
}

// Polls until a task or an orphan has ended and collects whatever else has ended by then. It also
// returns on a cancel, so callers must check m_cancelled again. A task's failure surfaces here,
// cancels the rest and is rethrown.
void CubeDenormTaskScheduler::WaitForCompletion()
{
    try {
        while (!m_cancelled) {
            bool reaped = false;
            while (!m_cancelled) {
                std::unique_lock<TRecursiveMutex> lock(m_mutex);
                for (auto orphan = m_orphans.begin(); orphan != m_orphans.end();) {
                    if (!AsyncTaskSvc::HasCompleted(*orphan)) {
                        ++orphan;
                        continue;
                    }
                    orphan = m_orphans.erase(orphan);
                    reaped = true;
                }
                const auto ended = std::find_if(m_running.begin(), m_running.end(),
                    [](const auto &entry) { return AsyncTaskSvc::HasCompleted(entry.first); });
                if (ended == m_running.end())
                    break;
                const RefCntPtr<CubeDenormTask> task = ended->second;
                // The mutex is not held while the task is asked for its failure, so Enqueue and
                // Cancel can go on meanwhile.
                lock.unlock();
                task->CheckExceptions();
                lock.lock();
                const auto pooled = std::find_if(m_protocolTasks.begin(), m_protocolTasks.end(),
                    [&task](const auto &entry) { return entry.second == task.get(); });
                if (pooled != m_protocolTasks.end()) {
                    if (task->m_orphanedQuery) {
                        // The protocol is still busy with the timed-out query: it leaves the pool.
                        IProtocol *const protocol = pooled->first;
                        // Leaves both containers together, since AcquireProtocol expects to find a
                        // free key of the map in m_protocols.
                        m_protocolTasks.erase(pooled);
                        m_protocols.erase(std::remove_if(m_protocols.begin(), m_protocols.end(),
                                              [protocol](const auto &held) { return held.get() == protocol; }),
                            m_protocols.end());
                        // The task leaves m_running below while its query joins the orphans: 3
                        // running and 0 orphans become 2 and 1, and the alive count stays 3.
                        m_orphans.push_back(task->m_orphanedQuery);
                    } else {
                        pooled->second = nullptr;
                    }
                }
                // Looked up anew, because the mutex was let go after ended was found.
                m_running.erase(std::find_if(m_running.begin(), m_running.end(),
                    [&task](const auto &entry) { return entry.second.get() == task.get(); }));
                reaped = true;
            }
            if (reaped)
                return;
            TSystem::Sleep(kReapIntervalMs);
        }
    } catch (...) {
        CubeDenormLog::Info(TString(u"One of the tasks failed."));
        Cancel();
        throw;
    }
}

void CubeDenormTaskScheduler::EmptyPool()
{
    m_protocolTasks.clear();
    m_protocols.clear();
}

void CubeDenormTaskScheduler::Run(RefCntPtr<CubeDenormTask> marker)
{
    // Empties the pool on every way out of Run, a throw included; after a failure that happens
    // once the handler's Cancel has done its waiting.
    struct PoolEmptier
    {
        CubeDenormTaskScheduler &scheduler;
        ~PoolEmptier() { scheduler.EmptyPool(); }
    } emptier{*this};
    try {
        while (!m_cancelled) {
            Dispatch();
            if (GetRunningCount() == 0)
                break;
            // The insert task ends only after the marker: with nothing else left, the stream ends.
            if (marker && GetQueuedCount() == 0 && GetRunningCount() == 1) {
                // The marker runs outside m_running and is waited for on the spot. It is then
                // moved out of the parameter, so that later rounds do not start it again.
                const RefCntPtr<WorkItem> item = AsyncTaskSvc::Execute(RefCntPtr<IAsyncTask>(marker.get()));
                AsyncTaskSvc::Wait(item);
                RefCntPtr<CubeDenormTask> ended = std::move(marker);
                ended->CheckExceptions();
            }
            WaitForCompletion();
        }
        std::vector<RefCntPtr<WorkItem>> orphans;
        {
            std::lock_guard<TRecursiveMutex> lock(m_mutex);
            orphans.assign(m_orphans.begin(), m_orphans.end());
        }
        WaitUntilCompleted(orphans);
    } catch (...) {
        // When the failure came through WaitForCompletion this is the second Cancel; the started
        // tasks have ended by then, so its waits return at once.
        Cancel();
        throw;
    }
}

void CubeDenormTaskScheduler::Cancel()
{
    CubeDenormLog::Info(TString(u"CubeDenormTaskScheduler::Cancel."));
    std::vector<RefCntPtr<WorkItem>> running;
    std::vector<RefCntPtr<WorkItem>> orphans;
    {
        std::lock_guard<TRecursiveMutex> lock(m_mutex);
        m_cancelled = true;
        // Counted copies let the waits below go on without the mutex, while the Run thread may
        // still erase entries.
        for (const auto &entry : m_running)
            running.push_back(entry.first);
        orphans.assign(m_orphans.begin(), m_orphans.end());
    }
    for (const RefCntPtr<WorkItem> &item : running)
        AsyncTaskSvc::Cancel(item);
    WaitUntilCompleted(running);
    WaitUntilCompleted(orphans);
}
