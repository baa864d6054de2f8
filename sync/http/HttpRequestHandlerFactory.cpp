/*
 * Makes the transport behind IHttpRequestHandler. Both classes take the same three arguments, so
 * callers depend on the interface alone. The option is asked at each call, and a handler already
 * made keeps its transport.
 */
#include "sync/http/HttpRequestHandlerFactory.h"

#include "sync/http/HttpDataSyncRequestHandler.h"
#include "sync/http/HttpRequestHandler.h"
#include "sync/startup/StartupOptions.h"

namespace VizoRuze {

std::shared_ptr<IHttpRequestHandler> CreateHttpRequestHandler(const TString &serviceUrl,
    std::shared_ptr<ConnectionHandler> connectionHandler,
    std::shared_ptr<DataSyncNotificationManager> notificationManager)
{
    if (IsHttpRequestorEnabled())
        return std::make_shared<HttpRequestHandler>(
            serviceUrl, std::move(connectionHandler), std::move(notificationManager));
    return std::make_shared<HttpDataSyncRequestHandler>(
        serviceUrl, std::move(connectionHandler), std::move(notificationManager));
}

} // namespace VizoRuze
