/*
 * Carries out one request through StringHTTPRequestor and turns its outcome into an HttpResponse
 * or a sync exception. Execute takes the URL, verb and body text from the builder, adds headers
 * made from the request id, the current UTC time and the authorization, runs the requestor, and
 * then moves status, headers and body into the reply. A status outside 200 to 299 still comes back
 * as a reply; SendRequest in the base class turns it into an exception.
 */
#include "sync/http/HttpRequestHandler.h"

#include "platform/cordata/NetworkException.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/JsonLimits.h"
#include "sync/core/SecureString.h"
#include "sync/http/HttpHeader.h"
#include "sync/http/HttpRequestBuilder.h"
#include "sync/http/HttpRequestData.h"
#include "sync/http/HttpResponse.h"

namespace VizoRuze {

// The platform caps reply bodies on its own; it must take what our JSON reader takes, no more.
static_assert(HTTPRequestor::kDefaultMaxResultBytes == kMaxJsonTextBytes);

namespace {

// The transport code the platform's other failures carry.
constexpr uint32_t kPlatformWebFailureCode = 7;

// The length is passed explicitly because the byte vector has no terminating zero.
TString BodyText(const HttpRequestData &body)
{
    const std::vector<uint8_t> &bytes = body.GetBytes();
    return TString(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

} // namespace

HttpRequestHandler::~HttpRequestHandler() = default;

std::shared_ptr<HttpResponse> HttpRequestHandler::Execute(const HttpRequestBuilder &builder)
{
    const TString body = builder.GetBody()->GetSize() == 0 ? TString() : BodyText(*builder.GetBody());
    RefCntPtr<StringHTTPRequestor> requestor(new StringHTTPRequestor(
        builder.GetUrl(), HttpRequestHeader::GetVerbText(builder.GetVerb()), body, HTTPRequestor::kFiniteTimeout));

    HTTPRequestor::RequestHeaders headerMap;
    {
        // The block ends the life of the header object, which was given the authorization too,
        // before the request runs.
        HttpRequestHeader header;
        header.SetRequestId(builder.GetRequestId());
        header.SetRequestDate(GetUtcNow());
        header.SetContentType(HTTP_CONTENT_JSON);
        if (builder.GetAuthorization())
            header.SetAuthorization(*builder.GetAuthorization());
        headerMap.insert(header.GetEntries().begin(), header.GetEntries().end());
    }
    requestor->SetHeaders(headerMap);
    // The values include the authorization, so this copy is wiped. It has to come after
    // SetHeaders, which needs them intact.
    for (auto &entry : headerMap)
        WipeText(entry.second);

    const ExceptionFactory &factory = *DataSyncExceptionFactorySingleton::GetInstance();
    unsigned status = 0;
    // NetworkException is caught first: the second handler would take it as well, and SendRequest
    // reports a lost connection only for DataSyncConnectionException.
    try {
        requestor->Execute();
        status = requestor->GetStatusCode();
    } catch (const NetworkException &failure) {
        DataSyncConnectionException exception =
            factory.CreateDataSyncConnectionException(static_cast<uint32_t>(failure.GetCode()), failure.GetMessage());
        exception.SetInnerException(failure);
        throw exception;
    } catch (const CorvaneException &failure) {
        DataSyncWebException exception =
            factory.CreateDataSyncWebException(kPlatformWebFailureCode, failure.GetMessage());
        exception.SetInnerException(failure);
        throw exception;
    }

    auto response = std::make_shared<HttpResponse>();
    response->SetStatusCode(HttpResponseCode(status));
    if (!response->GetStatusCode().IsSuccess())
        response->SetErrorMessage(TString(u"HttpRequestHandler::Execute error: HttpResponseCode is not success"));
    auto header = std::make_shared<HttpResponseHeader>();
    header->Assign(HttpHeader::Map(requestor->GetHeaders().begin(), requestor->GetHeaders().end()));
    response->SetHeader(std::move(header));
    response->SetBody(requestor->GetResult(false));
    return response;
}

} // namespace VizoRuze
