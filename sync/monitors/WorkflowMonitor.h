#pragma once

#include "sync/core/Time.h"
#include "sync/monitors/DataSyncMonitor.h"

#include <functional>
#include <mutex>
#include <vector>

namespace VizoRuze {

class RemoteAgentProxy;

// Follows the workflows the service was asked to run on this client until each completes or
// stays started too long, reporting each outcome once to the hub. Its interval shortens to the
// earliest next poll of its workflows.
class WorkflowMonitor : public DataSyncMonitor
{
public:
    using Clock = std::function<Time()>;

    WorkflowMonitor(Interval interval, Duration maxInterval, std::shared_ptr<RemoteAgentProxy> remoteAgentProxy,
        std::shared_ptr<DataSyncNotificationManager> notificationManager, Clock clock = nullptr);
    ~WorkflowMonitor() override;

    void AddWorkflow(const TString &workflowId);

protected:
    void OnBeforeMonitor() override;
    void Monitor() override;

private:
    struct Tracked
    {
        TString workflowId;
        uint32_t status = 0;
        Time nextPollAt;
        Time startedAt;
    };

    Time Now() const;

    std::mutex m_idsMutex;
    Duration m_maxInterval;
    std::shared_ptr<RemoteAgentProxy> m_remoteAgentProxy;
    std::vector<Tracked> m_requests;
    std::vector<TString> m_newWorkflowIds;
    Clock m_clock;
    Time m_createdAt;
};

} // namespace VizoRuze
