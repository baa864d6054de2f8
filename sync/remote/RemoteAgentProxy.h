#pragma once

#include "platform/corsys/RefCntObject.h"
#include "sync/connection/ConnectionPool.h"
#include "sync/core/Time.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/remote/Site.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class WorkgroupConnection;

namespace VizoRuze {

class ConnectionHandler;
class DataSourceCollection;
class DataSourceDefinition;
class DataSyncNotificationManager;
class ErrorInformation;
class IHttpRequestHandler;
class RefreshInformation;

// The body of a registration: the machine's time zone and, for a token client, its device id.
struct RemoteAgentRegistrationData
{
    TString timeZoneId;
    TString deviceId;

    // "timeZoneId", and "deviceId" only when it is not empty.
    TString ToJsonString() const;
};

// A workflow the workflow monitor follows: its id, its status number (WorkflowStatus) and when it
// is polled next.
struct TrackedWorkflow
{
    TString workflowId;
    uint32_t status = 0;
    Time nextPollAt;
};

// The sync engine's client of the service's remote agent REST interface. Each call takes a pooled
// connection for its length unless it is given login information or a connection. Names that
// become path segments may not be "." or "..": libcurl would drop them and send the request to
// another resource (DELETE …/datasources/.. would unregister the agent).
class RemoteAgentProxy
{
public:
    // Returns the signed-in platform connection of the pooled connection held for the call.
    using WorkgroupConnectionGetter = std::function<RefCntPtr<WorkgroupConnection>()>;
    using DefinitionLoader = std::function<std::shared_ptr<DataSourceDefinition>(
        const WorkgroupConnectionGetter &connection, const TString &dataSourceUri, const Time &lastPublishedAt)>;

    // Makes the process's curl_global_init ((0, 97) on failure); the destructor its cleanup.
    RemoteAgentProxy(std::shared_ptr<ConnectionHandler> connectionHandler,
        std::shared_ptr<DataSyncNotificationManager> notificationManager);
    virtual ~RemoteAgentProxy();
    RemoteAgentProxy(const RemoteAgentProxy &) = delete;
    RemoteAgentProxy &operator=(const RemoteAgentProxy &) = delete;

    SiteCollection::Ptr GetSites(const ClientLoginInformation::Ptr &loginInformation);
    // A 409 with a readable error reply becomes ClientNameConflictException (6, 7).
    void RegisterAgent(const ClientLoginInformation::Ptr &loginInformation, const TString &timeZoneId);
    void UnregisterAgent();
    void GetDataSources(std::shared_ptr<DataSourceCollection> &collection, const TString &timeZoneId,
        const DefinitionLoader &definitionLoader);
    void AddDataSource(const TString &dataSourceUri);
    void RemoveDataSource(const TString &dataSourceUri);
    void SendRefreshReport(const RefreshInformation &refreshInformation, const TString &dataSourceUri);
    void ReportError(const ErrorInformation &errorInformation);

    void StartWorkflow(const TString &workflowId, Connection &connection);
    // The status number and the poll interval the reply names.
    std::pair<uint32_t, Duration> GetWorkflowStatus(const TString &workflowId, Connection &connection);
    // GetWorkflowStatus's reading of the reply: text that is no JSON object is a workflow not yet
    // started, polled again at once.
    static std::pair<uint32_t, Duration> ReadWorkflowStatus(const TString &body);
    void StartWorkflowWithNewConnection(const TString &workflowId);
    std::pair<uint32_t, Duration> GetWorkflowStatusWithNewConnection(const TString &workflowId);
    void StartWorkflows(std::vector<TrackedWorkflow> &workflows);
    bool PollWorkflows(std::vector<TrackedWorkflow> &workflows);

private:
    TString SendRequest(
        const TString &url, uint32_t verb, const ClientLoginInformation::Ptr &loginInformation, const TString &body);
    ConnectionHandle AcquireConnection();
    // base/remoteagentservice/api/1.0/sites/<site>/remoteagents/<agent>
    TString AgentUrl(const ClientLoginInformation &login, const std::vector<TString> &below) const;

    TString m_serviceUrl;
    std::shared_ptr<ConnectionHandler> m_connectionHandler;
    std::shared_ptr<DataSyncNotificationManager> m_notificationManager;
    std::shared_ptr<IHttpRequestHandler> m_httpRequestHandler;
};

} // namespace VizoRuze
