#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"

#include <memory>
#include <mutex>

namespace VizoRuze {

class ConnectionPoolSettings;
class ConnectionSettings;
class ProxyServer;

// How the engine reaches the hosted service: its address and the remote agent's REST and push
// addresses, the proxy, the HTTP connection settings and the size of the connection pool. Shared
// by the threads that use the configuration; every member is read and replaced under its lock.
class ServiceConnectionSettings
{
public:
    // The hosted service's public address, a setting of the build.
    static TString GetDefaultServiceUrl();

    // The defaults: the default address, no remote agent addresses, no proxy, default connection
    // and pool settings.
    ServiceConnectionSettings();
    // Null records take their defaults. The URLs go through their setters, so the checks apply.
    ServiceConnectionSettings(const TString &serviceUrl, const TString &remoteAgentServiceUrl,
        const TString &remoteAgentPushServiceUrl, std::shared_ptr<ProxyServer> proxyServer,
        std::shared_ptr<ConnectionSettings> connectionSettings,
        std::shared_ptr<ConnectionPoolSettings> connectionPoolSettings);
    ServiceConnectionSettings(const ServiceConnectionSettings &) = delete;
    ServiceConnectionSettings &operator=(const ServiceConnectionSettings &) = delete;
    ~ServiceConnectionSettings();

    // "serviceUrl" is required (0, 112); a failure discards the half-read record.
    static std::shared_ptr<ServiceConnectionSettings> FromJson(const JsonHelper::Object &object);
    JsonHelper::Object ToJson() const;

    TString GetServiceUrl() const;
    // A URL failing the check raises (21, 171) with the URL. Besides the grammar the check refuses
    // http and ws to any host but a loopback one: tokens and credentials would travel in clear.
    void SetServiceUrl(const TString &url);
    // The remote agent address, else the service address.
    TString GetRemoteAgentServiceUrl() const;
    // The empty text clears the address; any other is checked as SetServiceUrl does.
    void SetRemoteAgentServiceUrl(const TString &url);
    // The push address, else the remote agent address with the scheme "wss".
    TString GetRemoteAgentPushServiceUrl() const;
    void SetRemoteAgentPushServiceUrl(const TString &url);

    std::shared_ptr<ProxyServer> GetProxyServer() const;
    std::shared_ptr<ConnectionSettings> GetConnectionSettings() const;
    std::shared_ptr<ConnectionPoolSettings> GetConnectionPoolSettings() const;
    // Empty pointers raise (21, 188), (21, 178) and (21, 179).
    void SetProxyServer(std::shared_ptr<ProxyServer> proxyServer);
    void SetConnectionSettings(std::shared_ptr<ConnectionSettings> connectionSettings);
    void SetConnectionPoolSettings(std::shared_ptr<ConnectionPoolSettings> connectionPoolSettings);

private:
    mutable std::mutex m_mutex;
    TString m_serviceUrl;
    TString m_remoteAgentServiceUrl;
    TString m_remoteAgentPushServiceUrl;
    std::shared_ptr<ProxyServer> m_proxyServer;
    std::shared_ptr<ConnectionSettings> m_connectionSettings;
    std::shared_ptr<ConnectionPoolSettings> m_connectionPoolSettings;
};

} // namespace VizoRuze
