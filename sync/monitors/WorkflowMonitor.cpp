/*
 * Starts newly added workflows through the remote agent and polls them until they leave the
 * Started status or exceed the maximum time. AddWorkflow only fills a list guarded by a mutex; on
 * the worker, OnBeforeMonitor moves it into m_requests, which Monitor then polls and prunes. Only
 * the worker touches m_requests, so that list needs no lock. Monitor ends by setting m_interval,
 * which the base class uses for its next wait.
 */
#include "sync/monitors/WorkflowMonitor.h"

#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/hub/WorkflowStatus.h"
#include "sync/remote/RemoteAgentProxy.h"

#include <QMetaObject>

#include <algorithm>

namespace VizoRuze {
namespace {

// The queued call holds its own reference to the hub, which keeps the hub alive until the call has
// run. With no hub the outcome is dropped.
void ReportWorkflow(const TString &workflowId, uint32_t status)
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    if (!hub)
        return;
    // Queued, so the windows receive it on the hub's thread.
    QMetaObject::invokeMethod(
        hub.get(),
        [hub, workflowId, status] { Q_EMIT hub->OnWorkflowUpdate(workflowId, static_cast<WorkflowStatus>(status)); },
        Qt::QueuedConnection);
}

} // namespace

// m_clock is declared before m_createdAt, so Now already uses the given clock when it sets the
// creation time.
WorkflowMonitor::WorkflowMonitor(Interval interval, Duration maxInterval,
    std::shared_ptr<RemoteAgentProxy> remoteAgentProxy,
    std::shared_ptr<DataSyncNotificationManager> notificationManager, Clock clock)
    : DataSyncMonitor(interval, std::move(notificationManager))
    , m_maxInterval(maxInterval)
    , m_remoteAgentProxy(std::move(remoteAgentProxy))
    , m_clock(std::move(clock))
    , m_createdAt(Now())
{ }

WorkflowMonitor::~WorkflowMonitor()
{
    Stop();
}

Time WorkflowMonitor::Now() const
{
    return m_clock ? m_clock() : GetUtcNow();
}

void WorkflowMonitor::AddWorkflow(const TString &workflowId)
{
    std::lock_guard<std::mutex> lock(m_idsMutex);
    m_newWorkflowIds.push_back(workflowId);
}

void WorkflowMonitor::OnBeforeMonitor()
{
    // Held during StartWorkflows too, so a concurrent AddWorkflow waits until that call is over.
    std::lock_guard<std::mutex> lock(m_idsMutex);
    if (m_newWorkflowIds.empty())
        return;
    const Time now = Now();
    std::vector<TrackedWorkflow> started;
    for (const TString &workflowId : m_newWorkflowIds)
        started.push_back({workflowId, 0, now});
    m_newWorkflowIds.clear();
    m_remoteAgentProxy->StartWorkflows(started);
    // Copied after the call, so that changes it makes to an entry's status or next poll time carry
    // over. The start time is the one taken before the call.
    for (const TrackedWorkflow &workflow : started)
        m_requests.push_back({workflow.workflowId, workflow.status, workflow.nextPollAt, now});
}

void WorkflowMonitor::Monitor()
{
    Logger::LogDebug(TString(u"The WorkflowMonitor::Monitor Started..."));
    const auto defaultInterval = boost::posix_time::milliseconds(m_defaultInterval.count());
    // The latest time for the next check; a workflow due sooner pulls it forward.
    Time nextCheck = Now() + defaultInterval;
    if (!m_requests.empty()) {
        const ClientAdmin::Lock task(static_cast<int>(ClientTask::Workflow));
        std::vector<TrackedWorkflow> polled;
        for (const Tracked &request : m_requests)
            polled.push_back({request.workflowId, request.status, request.nextPollAt});
        // Results are matched by index, so the call must keep the entries' number and order. When
        // it returns false, the list stays as it is and is polled again after the default
        // interval.
        if (m_remoteAgentProxy->PollWorkflows(polled)) {
            const Time now = Now();
            std::vector<Tracked> kept;
            for (size_t index = 0; index < m_requests.size(); ++index) {
                Tracked request = m_requests[index];
                request.status = polled[index].status;
                request.nextPollAt = polled[index].nextPollAt;
                if (request.status != static_cast<uint32_t>(WorkflowStatus::Started)) {
                    ReportWorkflow(request.workflowId, request.status);
                    continue;
                }
                // With a maximum of 10 minutes, a workflow started at 12:00 and still Started at
                // 12:10 is reported as Timeout and dropped.
                if (now - request.startedAt >= m_maxInterval) {
                    ReportWorkflow(request.workflowId, static_cast<uint32_t>(WorkflowStatus::Timeout));
                    continue;
                }
                nextCheck = std::min(nextCheck, request.nextPollAt);
                kept.push_back(request);
            }
            m_requests = std::move(kept);
        }
    } else if (Now() - m_createdAt > boost::posix_time::seconds(60)) {
        // Reached only with nothing tracked and more than 60 seconds after construction.
        const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
        if (hub && hub->GetClientMode() == 1)
            ClientAdmin::SetTaskState(static_cast<int>(ClientTask::Workflow), true);
    }
    const Duration untilNext = nextCheck - Now();
    // An overdue poll gives a negative span and so an immediate check; one due in 5 seconds gives
    // 5000 ms.
    m_interval = untilNext.is_negative() ? Interval::zero() : Interval(untilNext.total_milliseconds());
    Logger::LogDebug(TString(u"The WorkflowMonitor::Monitor Ended..."));
}

} // namespace VizoRuze
