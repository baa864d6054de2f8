#pragma once

#include "sync/http/HttpRequestHandlerBase.h"

namespace VizoRuze {

// Sends through the platform's requestor (StringHTTPRequestor), which applies its own proxy,
// time-outs and redirect limit: the builder's are not passed. Its NetworkException becomes
// DataSyncConnectionException (11, 85) with the platform's code, any other CorvaneException
// DataSyncWebException (16, 103) with transport code 7; the platform failure is kept as inner one.
class HttpRequestHandler : public HttpRequestHandlerBase
{
public:
    using HttpRequestHandlerBase::HttpRequestHandlerBase;
    ~HttpRequestHandler() override;

protected:
    std::shared_ptr<HttpResponse> Execute(const HttpRequestBuilder &builder) override;
};

} // namespace VizoRuze
