/*
 * Makes a new HttpRequest, with its own curl handle, for each call and blocks until the transfer
 * has ended or failed.
 */
#include "sync/http/HttpDataSyncRequestHandler.h"

#include "sync/http/HttpRequest.h"
#include "sync/http/HttpResponse.h"

namespace VizoRuze {

HttpDataSyncRequestHandler::~HttpDataSyncRequestHandler() = default;

std::shared_ptr<HttpResponse> HttpDataSyncRequestHandler::Execute(const HttpRequestBuilder &builder)
{
    const auto request = std::make_shared<HttpRequest>(builder);
    return request->Perform();
}

} // namespace VizoRuze
