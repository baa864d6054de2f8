/*
 * Keeps the addresses, the proxy and the connection records for reaching the service, reads them
 * from JSON and writes them back. The default constructor fills every record pointer and the
 * setters refuse null, so ToJson follows the pointers without tests. The two remote agent
 * addresses may be empty; their getters then derive a value on each call, push from agent and
 * agent from service, while ToJson writes only what was set. One mutex guards the members, and the
 * setters run their checks before taking it.
 */
#include "sync/config/ServiceConnectionSettings.h"

#include "sync/config/ConnectionPoolSettings.h"
#include "sync/config/ConnectionSettings.h"
#include "sync/config/ProxyServer.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/TextHelpers.h"
#include "sync/hosted/UriBuilder.h"

#include <QString>
#include <QUrl>

#include <boost/json.hpp>

#ifndef COR_DEFAULT_SERVICE_URL
// A build may define another address, as a string literal. The default constructor stores it
// without CheckUrl, so it must be valid by itself: once saved, it is checked when the file is
// read.
#define COR_DEFAULT_SERVICE_URL "https://online.corvane.com"
#endif

namespace VizoRuze {

namespace {

const TString kServiceUrlKey(u"serviceUrl");
const TString kRemoteAgentServiceUrlKey(u"remoteAgentServiceUrl");
const TString kRemoteAgentPushServiceUrlKey(u"remoteAgentPushServiceUrl");
const TString kProxyServerKey(u"proxyServer");
const TString kServiceConnectionKey(u"connection");
const TString kConnectionPoolKey(u"connectionPool");
// Older keys, read only: they override the "connection" object.
const TString kConnectionTimeoutKey(u"connectionTimeout");
const TString kRequestTimeoutKey(u"requestTimeout");
const TString kServiceMaxRedirectsKey(u"maxAttemptsToRedirectHttpRequests");

void CheckUrl(const TString &url)
{
    if (!UriBuilder::IsValidServiceUrl(url))
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(21, 171, QuotedForLog(url));
}

// Runs before the setter replaces its pointer, so a refused null leaves the old record in place;
// the code tells which record was missing.
template<typename Record>
void RequireRecord(const std::shared_ptr<Record> &record, int code)
{
    if (!record)
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(21, code);
}

} // namespace

TString ServiceConnectionSettings::GetDefaultServiceUrl()
{
    return TString(COR_DEFAULT_SERVICE_URL);
}

ServiceConnectionSettings::ServiceConnectionSettings()
    : m_serviceUrl(GetDefaultServiceUrl())
    , m_proxyServer(std::make_shared<ProxyServer>())
    , m_connectionSettings(std::make_shared<ConnectionSettings>())
    , m_connectionPoolSettings(std::make_shared<ConnectionPoolSettings>())
{ }

// Delegating first puts all defaults in place, so a null record below simply leaves its default
// standing. An empty service URL gets no such treatment: it goes to CheckUrl like any other, while
// empty remote agent addresses are accepted.
ServiceConnectionSettings::ServiceConnectionSettings(const TString &serviceUrl, const TString &remoteAgentServiceUrl,
    const TString &remoteAgentPushServiceUrl, std::shared_ptr<ProxyServer> proxyServer,
    std::shared_ptr<ConnectionSettings> connectionSettings,
    std::shared_ptr<ConnectionPoolSettings> connectionPoolSettings)
    : ServiceConnectionSettings()
{
    if (proxyServer)
        m_proxyServer = std::move(proxyServer);
    if (connectionSettings)
        m_connectionSettings = std::move(connectionSettings);
    if (connectionPoolSettings)
        m_connectionPoolSettings = std::move(connectionPoolSettings);
    SetServiceUrl(serviceUrl);
    SetRemoteAgentServiceUrl(remoteAgentServiceUrl);
    SetRemoteAgentPushServiceUrl(remoteAgentPushServiceUrl);
}

ServiceConnectionSettings::~ServiceConnectionSettings() = default;

std::shared_ptr<ServiceConnectionSettings> ServiceConnectionSettings::FromJson(const JsonHelper::Object &object)
{
    auto settings = std::make_shared<ServiceConnectionSettings>();
    // The default address set by the constructor is no fallback here: a missing key raises instead
    // of quietly pointing the client at the default service.
    settings->SetServiceUrl(JsonHelper::GetString(object, kServiceUrlKey));
    TString url;
    if (JsonHelper::TryGetString(object, kRemoteAgentServiceUrlKey, url))
        settings->SetRemoteAgentServiceUrl(url);
    if (JsonHelper::TryGetString(object, kRemoteAgentPushServiceUrlKey, url))
        settings->SetRemoteAgentPushServiceUrl(url);

    // The copies of the nested objects hold the proxy password.
    JsonHelper::Object nested;
    // Declared after the object it wipes, so it is destroyed first, on a normal return and on a
    // throw from any step below alike.
    const JsonHelper::WipedOnExit wiped(nested);
    if (JsonHelper::TryGetObject(object, kProxyServerKey, nested))
        settings->SetProxyServer(ProxyServer::FromJson(nested));
    if (JsonHelper::TryGetObject(object, kServiceConnectionKey, nested))
        settings->SetConnectionSettings(ConnectionSettings::FromJson(nested));

    // The record is not shared yet, so the held connection settings may be changed in place.
    ConnectionSettings &connection = *settings->m_connectionSettings;
    Duration timeout;
    // The older keys must come after the "connection" object, because SetConnectionSettings
    // replaces the whole record and would drop values set earlier. If both give a connect timeout,
    // the older key's value is the one that stays; an absent older key changes nothing.
    if (ConnectionSettings::TryReadTimeout(object, kConnectionTimeoutKey, timeout))
        connection.SetConnectTimeout(timeout);
    if (ConnectionSettings::TryReadTimeout(object, kRequestTimeoutKey, timeout))
        connection.SetOperationTimeout(timeout);
    int32_t redirects = 0;
    if (JsonHelper::TryGetInt(object, kServiceMaxRedirectsKey, redirects))
        connection.SetMaxAttemptsToRedirectHttpRequests(redirects);

    if (JsonHelper::TryGetObject(object, kConnectionPoolKey, nested))
        settings->SetConnectionPoolSettings(ConnectionPoolSettings::FromJson(nested));
    return settings;
}

JsonHelper::Object ServiceConnectionSettings::ToJson() const
{
    // Held to the end, so the object is one consistent picture of the addresses and records even
    // if another thread calls a setter meanwhile.
    std::lock_guard<std::mutex> lock(m_mutex);
    JsonHelper::Object object;
    JsonHelper::AddString(object, kServiceUrlKey, m_serviceUrl);
    if (!m_remoteAgentServiceUrl.empty())
        JsonHelper::AddString(object, kRemoteAgentServiceUrlKey, m_remoteAgentServiceUrl);
    if (!m_remoteAgentPushServiceUrl.empty())
        JsonHelper::AddString(object, kRemoteAgentPushServiceUrlKey, m_remoteAgentPushServiceUrl);
    // The server name alone decides: a proxy record with a port but no name is not written at all.
    if (IsNotEmpty(m_proxyServer->GetServerName()))
        JsonHelper::AddObject(object, kProxyServerKey, m_proxyServer->ToJson());
    JsonHelper::AddObject(object, kServiceConnectionKey, m_connectionSettings->ToJson());
    JsonHelper::AddObject(object, kConnectionPoolKey, m_connectionPoolSettings->ToJson());
    return object;
}

TString ServiceConnectionSettings::GetServiceUrl() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serviceUrl;
}

void ServiceConnectionSettings::SetServiceUrl(const TString &url)
{
    CheckUrl(url);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serviceUrl = url;
}

TString ServiceConnectionSettings::GetRemoteAgentServiceUrl() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The fallback is worked out at each read and not stored, so a later SetServiceUrl also moves
    // the agent address as long as none was set.
    return m_remoteAgentServiceUrl.empty() ? m_serviceUrl : m_remoteAgentServiceUrl;
}

void ServiceConnectionSettings::SetRemoteAgentServiceUrl(const TString &url)
{
    if (!url.empty())
        CheckUrl(url);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_remoteAgentServiceUrl = url;
}

TString ServiceConnectionSettings::GetRemoteAgentPushServiceUrl() const
{
    {
        // The block frees the lock before GetRemoteAgentServiceUrl takes it again; std::mutex is
        // not recursive, so holding it across that call would block the thread on itself.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_remoteAgentPushServiceUrl.empty())
            return m_remoteAgentPushServiceUrl;
    }
    QUrl url(GetRemoteAgentServiceUrl().toQString(), QUrl::TolerantMode);
    // Only the scheme changes: an https address with port 8443 and a path becomes a wss address
    // with the same host, port and path.
    url.setScheme(QStringLiteral("wss"));
    return TString::fromQString(url.toString());
}

void ServiceConnectionSettings::SetRemoteAgentPushServiceUrl(const TString &url)
{
    if (!url.empty())
        CheckUrl(url);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_remoteAgentPushServiceUrl = url;
}

std::shared_ptr<ProxyServer> ServiceConnectionSettings::GetProxyServer() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lock covers the pointer, not the record behind it. A caller keeps the record it was
    // given even after SetProxyServer puts in another.
    return m_proxyServer;
}

std::shared_ptr<ConnectionSettings> ServiceConnectionSettings::GetConnectionSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionSettings;
}

std::shared_ptr<ConnectionPoolSettings> ServiceConnectionSettings::GetConnectionPoolSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionPoolSettings;
}

void ServiceConnectionSettings::SetProxyServer(std::shared_ptr<ProxyServer> proxyServer)
{
    RequireRecord(proxyServer, 188);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_proxyServer = std::move(proxyServer);
}

void ServiceConnectionSettings::SetConnectionSettings(std::shared_ptr<ConnectionSettings> connectionSettings)
{
    RequireRecord(connectionSettings, 178);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectionSettings = std::move(connectionSettings);
}

void ServiceConnectionSettings::SetConnectionPoolSettings(
    std::shared_ptr<ConnectionPoolSettings> connectionPoolSettings)
{
    RequireRecord(connectionPoolSettings, 179);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectionPoolSettings = std::move(connectionPoolSettings);
}

} // namespace VizoRuze
