#pragma once

#include "sync/http/HttpRequestHandlerBase.h"

namespace VizoRuze {

// Sends through libcurl's easy interface (HttpRequest), with the builder's proxy, time-outs and
// redirect limit and the certificate stores of the setting "CAStores" added to each TLS context.
// The owner calls curl_global_init and curl_global_cleanup.
class HttpDataSyncRequestHandler : public HttpRequestHandlerBase
{
public:
    using HttpRequestHandlerBase::HttpRequestHandlerBase;
    ~HttpDataSyncRequestHandler() override;

protected:
    std::shared_ptr<HttpResponse> Execute(const HttpRequestBuilder &builder) override;
};

} // namespace VizoRuze
