#pragma once

#include "sync/core/DataSyncException.h"
#include "sync/http/IHttpRequestHandler.h"

#include <memory>

namespace VizoRuze {

class ConnectionHandler;
class DataSyncNotificationManager;
class HttpResponse;

// What every transport shares: the request id, the proxy (the configured one, else the system's),
// the time-outs and the redirect limit of the current configuration, the headers, the mapping of
// unsuccessful replies to typed exceptions, and the connection state posted to the client hub
// (OnClientConnectionUpdate: true after a reply with a success status, false after a connection
// failure; queued, never run inside the call).
class HttpRequestHandlerBase : public IHttpRequestHandler
{
public:
    // The references are kept alive for the owner and never read here.
    HttpRequestHandlerBase(const TString &serviceUrl, std::shared_ptr<ConnectionHandler> connectionHandler,
        std::shared_ptr<DataSyncNotificationManager> notificationManager);
    ~HttpRequestHandlerBase() override;

    std::shared_ptr<HttpResponse> SendRequest(const TString &url, uint32_t verb,
        std::shared_ptr<ClientLoginInformation> loginInformation, const TString &body) override;

    const TString &GetServiceUrl() const { return m_serviceUrl; }

    // A random version 4 UUID from the process-wide generator, which several threads share.
    static DataSyncWebResponseException::Uuid GenerateRequestId();
    // Raises the exception an unsuccessful reply stands for.
    [[noreturn]] static void RaiseReplyError(
        const DataSyncWebResponseException::Uuid &requestId, const HttpResponse &response);

private:
    TString m_serviceUrl;
    std::shared_ptr<ConnectionHandler> m_connectionHandler;
    std::shared_ptr<DataSyncNotificationManager> m_notificationManager;
};

} // namespace VizoRuze
