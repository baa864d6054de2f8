/*
 * Runs one service call around whatever transport Execute supplies. SendRequest gathers the
 * configuration into a builder, calls Execute and either returns a successful reply or leaves
 * through RaiseReplyError, which reads the body as a ServiceErrorReply to pick the exception. On
 * the way it tells the hub about the connection; a web failure or an unsuccessful status posts
 * nothing, so the state reported last stands.
 */
#include "sync/http/HttpRequestHandlerBase.h"

#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ProxyServer.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/http/HttpHeader.h"
#include "sync/http/HttpRequestBuilder.h"
#include "sync/http/HttpResponse.h"
#include "sync/http/ServiceErrorReply.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/ClientLoginInformation.h"

#include "platform/corcore/TUUID.h"

#include <QMetaObject>

#include <algorithm>
#include <mutex>

namespace VizoRuze {

namespace {

const TString kAgentNotFoundErrorId(u"RemoteAgentServiceErrors.AGENT_NOT_FOUND");
// A reply body quoted in an error text is cut here: the body may be as large as the reply cap, and
// the text goes into the log whole.
constexpr size_t kMaxQuotedBodyLength = 2048;

// A body of 5000 characters gives its first 2048, followed by "… (5000 characters)" with the full
// count.
TString QuotedBody(const TString &body)
{
    if (body.size() <= kMaxQuotedBodyLength)
        return body;
    return body.left(kMaxQuotedBodyLength) + u"… (" + TString::number(static_cast<unsigned long long>(body.size())) +
        u" characters)";
}

// Qt looks the slot up by name at run time, so after renaming OnClientConnectionUpdate or changing
// its parameter this still compiles, but the call no longer arrives. While there is no hub the
// state is dropped.
void PostConnectionState(bool state)
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    if (!hub)
        return;
    QMetaObject::invokeMethod(hub.get(), "OnClientConnectionUpdate", Qt::QueuedConnection, Q_ARG(bool, state));
}

// A configured proxy without a server name counts as none, and the system's choice for this URL is
// used.
std::shared_ptr<ProxyServer> ChooseProxy(const ServiceConnectionSettings &settings, const TString &url)
{
    std::shared_ptr<ProxyServer> configured = settings.GetProxyServer();
    if (configured && !configured->GetServerName().empty())
        return configured;
    return ProxyServer::FromSystemProxy(url);
}

} // namespace

HttpRequestHandlerBase::HttpRequestHandlerBase(const TString &serviceUrl,
    std::shared_ptr<ConnectionHandler> connectionHandler,
    std::shared_ptr<DataSyncNotificationManager> notificationManager)
    : m_serviceUrl(serviceUrl)
    , m_connectionHandler(std::move(connectionHandler))
    , m_notificationManager(std::move(notificationManager))
{ }

HttpRequestHandlerBase::~HttpRequestHandlerBase() = default;

DataSyncWebResponseException::Uuid HttpRequestHandlerBase::GenerateRequestId()
{
    return TUUID::CreateUUID().GetBytes();
}

std::shared_ptr<HttpResponse> HttpRequestHandlerBase::SendRequest(
    const TString &url, uint32_t verb, std::shared_ptr<ClientLoginInformation> loginInformation, const TString &body)
{
    // This copy keeps the connection handler alive until the call ends, whatever happens to the
    // member meanwhile.
    const std::shared_ptr<ConnectionHandler> heldForTheCall = m_connectionHandler;
    const DataSyncWebResponseException::Uuid requestId = GenerateRequestId();
    const DataSyncConfiguration::Ptr configuration = DataSyncConfiguration::GetInstance();
    // A negative limit is raised to 0 below; cast as it is, -1 would become 4294967295 redirects.
    const int32_t maxRedirects = configuration->GetMaxAttemptsToRedirectHttpRequests();

    HttpRequestBuilder builder;
    builder.SetRequestId(requestId)
        .SetVerb(verb)
        .SetUrl(url)
        .SetProxy(ChooseProxy(*configuration->GetServiceConnectionSettings(), url))
        .SetAuthorization(loginInformation ? loginInformation->GetAuthorization() : nullptr)
        .SetConnectTimeout(configuration->GetConnectTimeout())
        .SetOperationTimeout(configuration->GetOperationTimeout())
        .SetMaxRedirects(static_cast<uint32_t>(std::max<int32_t>(maxRedirects, 0)))
        .SetBody(body);

    std::shared_ptr<HttpResponse> response;
    try {
        response = Execute(builder);
    } catch (const DataSyncConnectionException &) {
        PostConnectionState(false);
        throw;
    }
    if (!response->GetStatusCode().IsSuccess())
        RaiseReplyError(requestId, *response);
    PostConnectionState(true);
    return response;
}

void HttpRequestHandlerBase::RaiseReplyError(
    const DataSyncWebResponseException::Uuid &requestId, const HttpResponse &response)
{
    const ExceptionFactory &factory = *DataSyncExceptionFactorySingleton::GetInstance();
    const uint32_t status = response.GetStatusCode().GetCode();
    ServiceErrorReply reply;
    // The body is judged before the status: a 401 whose body is not the service's error object,
    // such as an HTML page, raises (30, 107) with the quoted body and not the unauthorized
    // exception.
    if (!reply.Parse(response.GetBody()))
        throw factory.CreateExceptionWithTwoArguments(30, 107, TString::number(status), QuotedBody(response.GetBody()));
    if (response.GetStatusCode().IsUnauthorized())
        throw factory.CreateClientIsUnauthorizedException(reply.message);
    // The status alone is not enough: a 404 with another error id goes on to the general web
    // response exception below.
    if (response.GetStatusCode().IsNotFound() && reply.errorId.EqualsNoCase(kAgentNotFoundErrorId))
        factory.ThrowClientIsNotFoundException(reply.message);
    const TString responseId = response.GetHeader() ? response.GetHeader()->GetResponseId() : TString();
    throw factory.CreateDataSyncWebResponseException(
        requestId, responseId, status, reply.errorId, reply.message, reply.stack);
}

} // namespace VizoRuze
