#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Time.h"

#include <cstdint>
#include <memory>

namespace VizoRuze {

class AuthorizationData;
class HttpRequestData;
class ProxyServer;

// One request as the sender describes it to a transport. The setters return the builder so that
// they chain.
class HttpRequestBuilder
{
public:
    using Uuid = DataSyncWebResponseException::Uuid;

    // Connect time-out 30 s, operation time-out 100 s, 5 redirects, an empty body, no proxy.
    HttpRequestBuilder();
    HttpRequestBuilder(const HttpRequestBuilder &) = delete;
    HttpRequestBuilder &operator=(const HttpRequestBuilder &) = delete;
    ~HttpRequestBuilder();

    HttpRequestBuilder &SetRequestId(const Uuid &requestId);
    HttpRequestBuilder &SetVerb(uint32_t verb);
    HttpRequestBuilder &SetUrl(const TString &url);
    // An empty host means no proxy.
    HttpRequestBuilder &SetProxy(std::shared_ptr<ProxyServer> proxy);
    // Not owned: the login information outlives the request. Null: no "Authorization" header.
    HttpRequestBuilder &SetAuthorization(const AuthorizationData *authorization);
    HttpRequestBuilder &SetConnectTimeout(const Duration &timeout);
    HttpRequestBuilder &SetOperationTimeout(const Duration &timeout);
    HttpRequestBuilder &SetMaxRedirects(uint32_t maxRedirects);
    // The empty text leaves the body empty, so that none is sent.
    HttpRequestBuilder &SetBody(const TString &body);

    const Uuid &GetRequestId() const { return m_requestId; }
    uint32_t GetVerb() const { return m_verb; }
    const TString &GetUrl() const { return m_url; }
    const std::shared_ptr<ProxyServer> &GetProxy() const { return m_proxy; }
    const AuthorizationData *GetAuthorization() const { return m_authorization; }
    const Duration &GetConnectTimeout() const { return m_connectTimeout; }
    const Duration &GetOperationTimeout() const { return m_operationTimeout; }
    uint32_t GetMaxRedirects() const { return m_maxRedirects; }
    const std::shared_ptr<HttpRequestData> &GetBody() const { return m_body; }

private:
    Uuid m_requestId{};
    uint32_t m_verb = 0;
    TString m_url;
    std::shared_ptr<ProxyServer> m_proxy;
    const AuthorizationData *m_authorization = nullptr;
    Duration m_connectTimeout;
    Duration m_operationTimeout;
    uint32_t m_maxRedirects = 5;
    std::shared_ptr<HttpRequestData> m_body;
};

} // namespace VizoRuze
