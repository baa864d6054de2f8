/*
 * Speaks to the service's REST interface on behalf of one agent: it registers the agent, keeps its
 * list of data sources, sends its reports and drives its workflows. A call settles on a login, has
 * AgentUrl build the address from m_serviceUrl and the login's site and client names, and hands
 * both to SendRequest, whose returned body goes to a JSON reader where a reply matters. The login
 * comes from the caller, from a connection the caller holds, or from one that AcquireConnection
 * takes and the method keeps until it returns. Failed requests leave as exceptions, except in
 * StartWorkflows and PollWorkflows, which log a DataSyncException and go on with the next
 * workflow.
 */
#include "sync/remote/RemoteAgentProxy.h"

#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Logger.h"
#include "sync/hosted/UriBuilder.h"
#include "sync/http/HttpHeader.h"
#include "sync/http/HttpRequestHandlerFactory.h"
#include "sync/http/HttpResponse.h"
#include "sync/http/IHttpRequestHandler.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/WorkflowStatus.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/ErrorInformation.h"
#include "sync/records/RefreshInformation.h"
#include "sync/signin/ConnectionHandler.h"
#include "sync/startup/StartupOptions.h"

#include <boost/json.hpp>
#include <curl/curl.h>

namespace VizoRuze {

namespace {

// Kept as three segments because ApiUri appends them one at a time, which gives
// <base>/remoteagentservice/api/1.0.
const TString kApiBase[] = {TString(u"remoteagentservice"), TString(u"api"), TString(u"1.0")};
const TString kSites(u"sites");
const TString kRemoteAgents(u"remoteagents");
const TString kDataSources(u"datasources");
const TString kWorkflow(u"workflow");

const ExceptionFactory &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

// libcurl resolves "." and ".." in paths, so such a name would address another resource.
void RequirePlainSegment(const TString &segment)
{
    // Only the two exact names are refused, so "..." or "a.b" passes. For ".." the exception (0,
    // 171) carries "…/.." as its argument.
    if (segment == TString(u".") || segment == TString(u".."))
        throw Factory().CreateExceptionWithArgument(0, 171, TString(u"…/") + segment);
}

UriBuilder ApiUri(const TString &serviceUrl)
{
    UriBuilder builder(serviceUrl);
    for (const TString &segment : kApiBase)
        builder.AppendPathSegment(segment);
    return builder;
}

} // namespace

TString RemoteAgentRegistrationData::ToJsonString() const
{
    JsonHelper::Object object;
    // The time zone is written even when it is empty; only the device id is left out in that case.
    JsonHelper::AddString(object, TString(u"timeZoneId"), timeZoneId);
    if (!deviceId.isEmpty())
        JsonHelper::AddString(object, TString(u"deviceId"), deviceId);
    return JsonHelper::ToString(object);
}

RemoteAgentProxy::RemoteAgentProxy(std::shared_ptr<ConnectionHandler> connectionHandler,
    std::shared_ptr<DataSyncNotificationManager> notificationManager)
    : m_connectionHandler(std::move(connectionHandler)), m_notificationManager(std::move(notificationManager))
{
    // libcurl has to be initialised before the handler that sends requests through it exists. A
    // failure here leaves nothing to undo, so the throw stands outside the try block.
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        throw Factory().CreateException(0, 97);
    try {
        m_serviceUrl = UriBuilder::RemoveTrailingEqualsSign(
            DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetRemoteAgentServiceUrl());
        m_httpRequestHandler = CreateHttpRequestHandler(m_serviceUrl, m_connectionHandler, m_notificationManager);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the successful
        // curl_global_init above has to be balanced here.
        curl_global_cleanup();
        throw;
    }
}

RemoteAgentProxy::~RemoteAgentProxy()
{
    // Members are destroyed only after this body ends, so without the explicit reset the proxy
    // would still hold its handler while libcurl is being cleaned up.
    m_httpRequestHandler.reset();
    curl_global_cleanup();
}

TString RemoteAgentProxy::SendRequest(
    const TString &url, uint32_t verb, const ClientLoginInformation::Ptr &loginInformation, const TString &body)
{
    // Only the body is passed on. RegisterAgent relies on an error status arriving as
    // DataSyncWebResponseException, since no caller here sees a response code otherwise.
    return m_httpRequestHandler->SendRequest(url, verb, loginInformation, body)->GetBody();
}

ConnectionHandle RemoteAgentProxy::AcquireConnection()
{
    ConnectionHandle handle;
    m_connectionHandler->AcquireConnectionWithDefaultTimeout(handle);
    // A handle that is still empty after the default timeout becomes exception (11, 86), so
    // callers may dereference the result without a check.
    if (!handle)
        throw Factory().CreateExceptionWithArgument(11, 86, TString(u"No connection to the service is available."));
    return handle;
}

TString RemoteAgentProxy::AgentUrl(const ClientLoginInformation &login, const std::vector<TString> &below) const
{
    // The names are checked before anything is appended, so a refused name raises before a request
    // is sent. With site "sales", client "pc1" and below {"datasources", "42"} the address ends in
    // /sites/sales/remoteagents/pc1/datasources/42; an empty below addresses the agent itself.
    RequirePlainSegment(login.GetSiteUri());
    RequirePlainSegment(login.GetClientName());
    UriBuilder builder = ApiUri(m_serviceUrl);
    builder.AppendPathSegment(kSites).AppendPathSegment(login.GetSiteUri());
    builder.AppendPathSegment(kRemoteAgents).AppendPathSegment(login.GetClientName());
    for (const TString &segment : below) {
        RequirePlainSegment(segment);
        builder.AppendPathSegment(segment);
    }
    return builder.ToString();
}

SiteCollection::Ptr RemoteAgentProxy::GetSites(const ClientLoginInformation::Ptr &loginInformation)
{
    // The path stops at the site list, so the login's site and client names are neither used nor
    // checked here.
    UriBuilder builder = ApiUri(m_serviceUrl);
    builder.AppendPathSegment(kSites).SetTrailingSlash();
    return SiteCollection::FromJson(SendRequest(builder.ToString(), HTTP_VERB_GET, loginInformation, TString()));
}

void RemoteAgentProxy::RegisterAgent(const ClientLoginInformation::Ptr &loginInformation, const TString &timeZoneId)
{
    RemoteAgentRegistrationData data;
    data.timeZoneId = timeZoneId;
    const AuthorizationData *authorization = loginInformation->GetAuthorization();
    // Only a token login has the DEVICE_ID field read; for other logins deviceId stays empty and
    // ToJsonString leaves it out.
    if (AuthorizationData::IsAuthorizationTokens(authorization))
        data.deviceId = authorization->GetField(AuthorizationData::DEVICE_ID)->Get();
    // AgentUrl reads nothing but the site and client names, so a login with just these two serves
    // for the address. The request below is still sent with the caller's full login.
    ClientLoginInformation path;
    path.SetClientName(loginInformation->GetClientName());
    if (!loginInformation->GetSiteUri().isEmpty())
        path.SetSiteUri(loginInformation->GetSiteUri());
    const TString url = AgentUrl(path, {});
    try {
        SendRequest(url, HTTP_VERB_POST, loginInformation, data.ToJsonString());
    } catch (const DataSyncWebResponseException &exception) {
        // The factory call is expected to throw the conflict exception itself. If it returns, or
        // the code is not 409, the web response exception goes on to the caller unchanged.
        if (exception.GetResponseCode() == 409)
            Factory().ThrowClientNameConflictException(exception.GetMessage());
        throw;
    }
}

void RemoteAgentProxy::UnregisterAgent()
{
    ConnectionHandle connection = AcquireConnection();
    const ClientLoginInformation::Ptr login = connection->GetClientLoginInformation();
    SendRequest(AgentUrl(*login, {}), HTTP_VERB_DELETE, login, TString());
}

void RemoteAgentProxy::GetDataSources(std::shared_ptr<DataSourceCollection> &collection, const TString &timeZoneId,
    const DefinitionLoader &definitionLoader)
{
    // Held until the method returns, because the definition loader below may ask for this
    // connection's platform connection.
    ConnectionHandle connection = AcquireConnection();
    const ClientLoginInformation::Ptr login = connection->GetClientLoginInformation();
    TString url = AgentUrl(*login, {kDataSources});
    UriBuilder query(url);
    query.AddQueryParameter(TString(u"timeZoneId"), timeZoneId);
    if (ClientAdmin::IsLiveQueryEnabled(0))
        query.AddQueryParameter(TString(u"includeLive"), TString(u"1"));
    // The caller's pointer is replaced only once the reply has been read, so a failed request
    // leaves it as it was. It is set before the definitions are loaded, so if the loader throws,
    // the caller already has the new list with some definitions not set.
    collection = DataSourceCollection::FromJson(SendRequest(query.ToString(), HTTP_VERB_GET, login, TString()));
    if (!definitionLoader)
        return;
    Connection &held = *connection;
    // The getter refers to the connection held by this call and must not be kept by the loader
    // beyond it. The platform connection is fetched only when the loader calls the getter.
    const WorkgroupConnectionGetter getter = [&held]() { return held.GetWorkgroupConnection(); };
    collection->ForEach([&](DataSource &dataSource) {
        dataSource.SetDefinition(definitionLoader(getter, dataSource.GetUri(), dataSource.GetLastPublishedAt()));
    });
}

void RemoteAgentProxy::AddDataSource(const TString &dataSourceUri)
{
    ConnectionHandle connection = AcquireConnection();
    const ClientLoginInformation::Ptr login = connection->GetClientLoginInformation();
    // The same address serves adding and removing: POST adds the data source and DELETE in
    // RemoveDataSource takes it away.
    SendRequest(AgentUrl(*login, {kDataSources, dataSourceUri}), HTTP_VERB_POST, login, TString());
}

void RemoteAgentProxy::RemoveDataSource(const TString &dataSourceUri)
{
    ConnectionHandle connection = AcquireConnection();
    const ClientLoginInformation::Ptr login = connection->GetClientLoginInformation();
    SendRequest(AgentUrl(*login, {kDataSources, dataSourceUri}), HTTP_VERB_DELETE, login, TString());
}

void RemoteAgentProxy::SendRefreshReport(const RefreshInformation &refreshInformation, const TString &dataSourceUri)
{
    ConnectionHandle connection = AcquireConnection();
    const ClientLoginInformation::Ptr login = connection->GetClientLoginInformation();
    SendRequest(AgentUrl(*login, {kDataSources, dataSourceUri, TString(u"refresh-report")}), HTTP_VERB_POST, login,
        refreshInformation.ToJsonString());
}

void RemoteAgentProxy::ReportError(const ErrorInformation &errorInformation)
{
    ConnectionHandle connection = AcquireConnection();
    const ClientLoginInformation::Ptr login = connection->GetClientLoginInformation();
    SendRequest(AgentUrl(*login, {TString(u"error")}), HTTP_VERB_POST, login, errorInformation.ToJsonText());
}

void RemoteAgentProxy::StartWorkflow(const TString &workflowId, Connection &connection)
{
    // Works on the caller's connection, so StartWorkflows can send many requests over one.
    // GetWorkflowStatus uses the same address with GET.
    const ClientLoginInformation::Ptr login = connection.GetClientLoginInformation();
    SendRequest(AgentUrl(*login, {kWorkflow, workflowId}), HTTP_VERB_POST, login, TString());
}

std::pair<uint32_t, Duration> RemoteAgentProxy::GetWorkflowStatus(const TString &workflowId, Connection &connection)
{
    const ClientLoginInformation::Ptr login = connection.GetClientLoginInformation();
    return ReadWorkflowStatus(SendRequest(AgentUrl(*login, {kWorkflow, workflowId}), HTTP_VERB_GET, login, TString()));
}

std::pair<uint32_t, Duration> RemoteAgentProxy::ReadWorkflowStatus(const TString &body)
{
    JsonHelper::Object reply;
    if (!JsonHelper::TryParseObject(body, reply))
        return {static_cast<uint32_t>(WorkflowStatus::Created), boost::posix_time::microseconds(0)};
    // Created is also the result when "status" is missing, is no string or has a text other than
    // the two below. The poll rate is still read in that case.
    uint32_t status = static_cast<uint32_t>(WorkflowStatus::Created);
    TString statusText;
    if (JsonHelper::TryGetString(reply, TString(u"status"), statusText)) {
        if (statusText == TString(u"started"))
            status = static_cast<uint32_t>(WorkflowStatus::Started);
        else if (statusText == TString(u"complete"))
            status = static_cast<uint32_t>(WorkflowStatus::Complete);
    }
    // A negative or unreadable rate is no rate: polling would otherwise wait for weeks.
    int32_t pollRateMs = 0;
    // A rate of -1, for example, would pass the unsigned cast below as 4294967295 ms, about 49
    // days.
    if (!JsonHelper::TryGetInt(reply, TString(u"pollRateMs"), pollRateMs) || pollRateMs < 0)
        pollRateMs = 0;
    // The product is formed in 64 bits because rates above 2147483 ms would overflow 32 bits once
    // turned into microseconds. {"status":"started","pollRateMs":2500} gives Started and 2500000
    // microseconds.
    return {status, boost::posix_time::microseconds(static_cast<int64_t>(static_cast<uint32_t>(pollRateMs)) * 1000)};
}

void RemoteAgentProxy::StartWorkflowWithNewConnection(const TString &workflowId)
{
    ConnectionHandle connection = AcquireConnection();
    StartWorkflow(workflowId, *connection);
}

std::pair<uint32_t, Duration> RemoteAgentProxy::GetWorkflowStatusWithNewConnection(const TString &workflowId)
{
    ConnectionHandle connection = AcquireConnection();
    return GetWorkflowStatus(workflowId, *connection);
}

void RemoteAgentProxy::StartWorkflows(std::vector<TrackedWorkflow> &workflows)
{
    // One connection serves the whole list. If none can be had, the exception leaves before any
    // workflow is touched.
    ConnectionHandle connection = AcquireConnection();
    for (TrackedWorkflow &workflow : workflows) {
        // The try block is inside the loop so that one workflow that cannot be started does not
        // keep the later ones from starting.
        try {
            StartWorkflow(workflow.workflowId, *connection);
        } catch (const DataSyncException &exception) {
            // PollWorkflows skips this status, so a workflow that failed to start is not asked
            // about later.
            workflow.status = static_cast<uint32_t>(WorkflowStatus::InitFailed);
            Logger::LogError(
                TString(u"Failed to initiate workflow: ") + workflow.workflowId + u"\n" + exception.GetMessage());
        }
    }
}

bool RemoteAgentProxy::PollWorkflows(std::vector<TrackedWorkflow> &workflows)
{
    ConnectionHandle connection = AcquireConnection();
    bool polled = false;
    for (TrackedWorkflow &workflow : workflows) {
        // Read anew for each workflow, because the requests made for earlier ones take time and
        // another may have come due meanwhile. A workflow whose nextPollAt equals now is due.
        const Time now = GetUtcNow();
        if (workflow.nextPollAt > now || workflow.status == static_cast<uint32_t>(WorkflowStatus::InitFailed))
            continue;
        // Set before the request, so true means that at least one workflow was due, even if its
        // request then failed.
        polled = true;
        try {
            const auto [status, interval] = GetWorkflowStatus(workflow.workflowId, *connection);
            workflow.status = status;
            // The interval counts from the arrival of the reply, not from the start of the round:
            // a reply at 12:00:03 with 5 seconds makes the workflow due at 12:00:08. For Created
            // the time is left alone, so the workflow stays due for the next call.
            if (status == static_cast<uint32_t>(WorkflowStatus::Started))
                workflow.nextPollAt = GetUtcNow() + interval;
        } catch (const DataSyncException &exception) {
            // Status and nextPollAt keep their values after a failure, so the workflow is tried
            // again on the next call.
            Logger::LogError(
                TString(u"Failed to get workflow status: ") + workflow.workflowId + u"\n" + exception.GetMessage());
        }
    }
    return polled;
}

} // namespace VizoRuze
