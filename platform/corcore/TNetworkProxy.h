#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>

// A proxy the platform would use for an address. The type numbers are the platform's (the same as
// Qt's proxy types).
class TNetworkProxy
{
public:
    enum ProxyType {
        DefaultProxy = 0,
        Socks5Proxy = 1,
        NoProxy = 2,
        HttpProxy = 3,
        HttpCachingProxy = 4,
        FtpCachingProxy = 5,
    };

    TNetworkProxy() = default;
    TNetworkProxy(ProxyType type, const TString &hostName, uint16_t port, const TString &user = TString(),
        const TString &password = TString());

    // How an HTTP transfer goes through this proxy: the HTTP kinds (and the default) as one HTTP
    // proxy, SOCKS5 as such; any other kind carries no HTTP transfer.
    enum class HttpTransport { kNone, kHttp, kSocks5 };
    HttpTransport GetHttpTransport() const;

    ProxyType GetType() const { return m_type; }
    const TString &GetHostName() const { return m_hostName; }
    uint16_t GetPort() const { return m_port; }
    const TString &GetUser() const { return m_user; }
    const TString &GetPassword() const { return m_password; }

    // The system's proxy for the address; NoProxy when there is none. Tests install their own
    // answer so that nothing depends on the machine's settings.
    static TNetworkProxy GetSystemProxyForUrl(const TString &url);

    using SystemProxySource = std::function<TNetworkProxy(const TString &url)>;
    // An empty source restores the system's own lookup.
    static void SetSystemProxySourceForTesting(SystemProxySource source);

private:
    ProxyType m_type = NoProxy;
    TString m_hostName;
    uint16_t m_port = 0;
    TString m_user;
    TString m_password;
};
