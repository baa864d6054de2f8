#pragma once

#include "platform/corsys/TString.h"
#include "sync/http/HttpResponseCode.h"

#include <memory>

namespace VizoRuze {

class HttpResponseHeader;

// The reply to one request, as a transport hands it to the sender.
class HttpResponse
{
public:
    HttpResponse() = default;
    HttpResponse(const HttpResponse &) = delete;
    HttpResponse &operator=(const HttpResponse &) = delete;

    void SetStatusCode(const HttpResponseCode &statusCode) { m_statusCode = statusCode; }
    void SetHeader(std::shared_ptr<HttpResponseHeader> header) { m_header = std::move(header); }
    void SetBody(const TString &body) { m_body = body; }
    void SetErrorMessage(const TString &errorMessage) { m_errorMessage = errorMessage; }

    const HttpResponseCode &GetStatusCode() const { return m_statusCode; }
    // Empty for a reply made without headers.
    const std::shared_ptr<HttpResponseHeader> &GetHeader() const { return m_header; }
    const TString &GetBody() const { return m_body; }
    const TString &GetErrorMessage() const { return m_errorMessage; }

private:
    HttpResponseCode m_statusCode;
    std::shared_ptr<HttpResponseHeader> m_header;
    TString m_body;
    TString m_errorMessage;
};

} // namespace VizoRuze
