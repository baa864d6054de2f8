#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/IStartable.h"
#include "sync/core/Time.h"
#include "sync/hub/IClientRegistrationHandler.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace VizoRuze {

class DataSourceHandler;

// The sync engine as the tray and the hub see it: a startable component that signs the client in
// and registers it (the registration handler's operations), turns automatic start on and off,
// runs and watches workflows, refreshes and lists data sources, and signs out. The hub also stops
// and starts its second component group (the refresh scheduler and the live-query monitor) when
// the client mode changes.
class IDataSyncClient : public IStartable, public IClientRegistrationHandler
{
public:
    virtual void EnableAutoStart() = 0;
    virtual void DisableAutoStart() = 0;
    virtual void StartMonitoringWorkflow(const TString &workflowId) = 0;
    virtual void InitiateWorkflow(const TString &workflowId) = 0;
    // The workflow's status and the wait the service asks for before the next poll.
    virtual std::pair<uint32_t, Duration> GetWorkflowStatus(const TString &workflowId) = 0;
    virtual std::shared_ptr<DataSourceHandler> GetDataSourceHandler() = 0;
    // Refresh type 0 full, 1 incremental; the time-out is that of the pooled connection's sign-in.
    virtual uint64_t RefreshDataSource(
        const TString &dataSourceUri, uint32_t refreshType, const Duration &waitTime) = 0;
    virtual void DownloadDataSources() = 0;
    virtual void Logout() = 0;

    virtual IStartable &GetSecondComponentGroup() = 0;
};

} // namespace VizoRuze
