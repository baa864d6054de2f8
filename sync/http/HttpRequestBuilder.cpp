/*
 * Collects what a transport needs to send one request: SendRequest in the handler base fills it
 * through the chained setters and Execute reads it back through the getters. Nothing is validated
 * here. A setter called twice keeps the later value, apart from SetBody, where an empty text keeps
 * what is already there.
 */
#include "sync/http/HttpRequestBuilder.h"

#include "sync/config/ProxyServer.h"
#include "sync/http/HttpRequestData.h"

namespace VizoRuze {

// The body object is made here and no setter replaces it, so GetBody can be dereferenced without a
// null check even when no body was set.
HttpRequestBuilder::HttpRequestBuilder()
    : m_connectTimeout(boost::posix_time::seconds(30))
    , m_operationTimeout(boost::posix_time::seconds(100))
    , m_body(std::make_shared<HttpRequestData>())
{ }

HttpRequestBuilder::~HttpRequestBuilder() = default;

HttpRequestBuilder &HttpRequestBuilder::SetRequestId(const Uuid &requestId)
{
    m_requestId = requestId;
    return *this;
}

HttpRequestBuilder &HttpRequestBuilder::SetVerb(uint32_t verb)
{
    m_verb = verb;
    return *this;
}

HttpRequestBuilder &HttpRequestBuilder::SetUrl(const TString &url)
{
    m_url = url;
    return *this;
}

HttpRequestBuilder &HttpRequestBuilder::SetProxy(std::shared_ptr<ProxyServer> proxy)
{
    m_proxy = std::move(proxy);
    return *this;
}

HttpRequestBuilder &HttpRequestBuilder::SetAuthorization(const AuthorizationData *authorization)
{
    m_authorization = authorization;
    return *this;
}

HttpRequestBuilder &HttpRequestBuilder::SetConnectTimeout(const Duration &timeout)
{
    m_connectTimeout = timeout;
    return *this;
}

HttpRequestBuilder &HttpRequestBuilder::SetOperationTimeout(const Duration &timeout)
{
    m_operationTimeout = timeout;
    return *this;
}

HttpRequestBuilder &HttpRequestBuilder::SetMaxRedirects(uint32_t maxRedirects)
{
    m_maxRedirects = maxRedirects;
    return *this;
}

HttpRequestBuilder &HttpRequestBuilder::SetBody(const TString &body)
{
    if (!body.empty())
        m_body->SetText(body);
    return *this;
}

} // namespace VizoRuze
