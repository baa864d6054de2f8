/*
 * Holds one process-wide proxy pointer behind a mutex and translates it into the platform's type
 * on request. The QNetworkProxy object is shared, not cloned, so the lock covers the pointer but
 * not changes to the object.
 */
#include "platform/corcore/TNetworkAccessManager.h"

#include <QNetworkProxy>

#include <mutex>

namespace {

std::mutex &ProxyMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QNetworkProxy> &CustomProxy()
{
    static std::shared_ptr<QNetworkProxy> proxy;
    return proxy;
}

} // namespace

void TNetworkAccessManager::SetCustomProxy(const std::shared_ptr<QNetworkProxy> &proxy)
{
    std::lock_guard<std::mutex> lock(ProxyMutex());
    CustomProxy() = proxy;
}

std::shared_ptr<QNetworkProxy> TNetworkAccessManager::GetCustomProxy()
{
    std::lock_guard<std::mutex> lock(ProxyMutex());
    return CustomProxy();
}

std::optional<TNetworkProxy> TNetworkAccessManager::GetCustomProxyForRequests()
{
    // The local pointer keeps the proxy alive if another thread installs a different one
    // meanwhile.
    const std::shared_ptr<QNetworkProxy> proxy = GetCustomProxy();
    if (!proxy)
        return std::nullopt;
    // The platform's type numbers are Qt's.
    return TNetworkProxy(static_cast<TNetworkProxy::ProxyType>(proxy->type()), TString::fromQString(proxy->hostName()),
        proxy->port(), TString::fromQString(proxy->user()), TString::fromQString(proxy->password()));
}
