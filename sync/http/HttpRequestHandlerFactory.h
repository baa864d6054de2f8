#pragma once

#include "platform/corsys/TString.h"

#include <memory>

namespace VizoRuze {

class ConnectionHandler;
class DataSyncNotificationManager;
class IHttpRequestHandler;

// The transport the start-up option "HTTP_REQUESTOR" chooses: the platform's requestor
// (HttpRequestHandler) unless it is false, then libcurl's (HttpDataSyncRequestHandler).
std::shared_ptr<IHttpRequestHandler> CreateHttpRequestHandler(const TString &serviceUrl,
    std::shared_ptr<ConnectionHandler> connectionHandler,
    std::shared_ptr<DataSyncNotificationManager> notificationManager);

} // namespace VizoRuze
