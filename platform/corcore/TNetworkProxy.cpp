/*
 * Describes a proxy and finds the system's one for an address. GetSystemProxyForUrl asks the
 * source installed for tests if there is one, else Qt, whose first answer is converted into this
 * type. The source is shared by all threads and guarded by SourceMutex.
 */
#include "platform/corcore/TNetworkProxy.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>

#include <mutex>

namespace {

std::mutex &SourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

TNetworkProxy::SystemProxySource &Source()
{
    static TNetworkProxy::SystemProxySource source;
    return source;
}

TNetworkProxy LookUpSystemProxy(const TString &url)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(url.toQString())));
    if (proxies.isEmpty())
        return TNetworkProxy();
    // Qt lists proxies in order of preference; only the first is used.
    const QNetworkProxy &proxy = proxies.front();
    return TNetworkProxy(static_cast<TNetworkProxy::ProxyType>(proxy.type()), TString::fromQString(proxy.hostName()),
        proxy.port(), TString::fromQString(proxy.user()), TString::fromQString(proxy.password()));
}

} // namespace

TNetworkProxy::HttpTransport TNetworkProxy::GetHttpTransport() const
{
    switch (m_type) {
    case DefaultProxy:
    case HttpProxy:
    case HttpCachingProxy:
        return HttpTransport::kHttp;
    case Socks5Proxy:
        return HttpTransport::kSocks5;
    // NoProxy and FtpCachingProxy end here, as would a number outside the enumeration.
    default:
        return HttpTransport::kNone;
    }
}

TNetworkProxy::TNetworkProxy(
    ProxyType type, const TString &hostName, uint16_t port, const TString &user, const TString &password)
    : m_type(type), m_hostName(hostName), m_port(port), m_user(user), m_password(password)
{ }

TNetworkProxy TNetworkProxy::GetSystemProxyForUrl(const TString &url)
{
    SystemProxySource source;
    {
        // The source is copied under the lock and called after its release, so a slow one does not
        // hold up other threads and one that installs another source does not deadlock.
        std::lock_guard<std::mutex> lock(SourceMutex());
        source = Source();
    }
    return source ? source(url) : LookUpSystemProxy(url);
}

void TNetworkProxy::SetSystemProxySourceForTesting(SystemProxySource source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    Source() = std::move(source);
}
