#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/SecureString.h"

#include <cstdint>
#include <memory>

namespace VizoRuze {

// The proxy the client goes through to the hosted service. An empty server name means none is
// configured (the system's proxy is used then). The password is held as a secret and never written.
class ProxyServer
{
public:
    enum Protocol : uint32_t { PROTOCOL_NONE = 0, PROTOCOL_HTTP = 1, PROTOCOL_SOCKS5 = 2 };

    ProxyServer();
    // A null password counts as empty.
    ProxyServer(const TString &serverName, uint32_t serverPort, uint32_t protocol, const TString &userName,
        SecureString::Ptr userPassword);
    ProxyServer(const ProxyServer &) = delete;
    ProxyServer &operator=(const ProxyServer &) = delete;

    // The system's proxy for the address: an empty record when there is none; the platform's default
    // and HTTP types become HTTP, its SOCKS 5 type SOCKS5, any other type keeps protocol 0.
    static std::shared_ptr<ProxyServer> FromSystemProxy(const TString &address);
    // Each member applied only when present; a "protocol" other than HTTP or SOCKS5 raises (21, 167).
    static std::shared_ptr<ProxyServer> FromJson(const JsonHelper::Object &object);
    // "serverName", "serverPort", "protocol", "userName", each only when set; never the password.
    JsonHelper::Object ToJson() const;

    const TString &GetServerName() const { return m_serverName; }
    uint32_t GetServerPort() const { return m_serverPort; }
    uint32_t GetProtocol() const { return m_protocol; }
    const TString &GetUserName() const { return m_userName; }
    const SecureString &GetUserPassword() const { return *m_userPassword; }
    void SetServerName(const TString &serverName) { m_serverName = serverName; }
    void SetServerPort(uint32_t serverPort) { m_serverPort = serverPort; }
    void SetProtocol(uint32_t protocol) { m_protocol = protocol; }
    void SetUserName(const TString &userName) { m_userName = userName; }
    // A null password counts as empty; the old one is wiped.
    void SetUserPassword(SecureString::Ptr userPassword);

    // "HTTP" 1, "SOCKS5" 2, in any letter case; anything else raises (21, 167).
    static uint32_t ParseProtocol(const TString &text);
    // "HTTP", "SOCKS5", or the empty text for any other number.
    static TString ProtocolToString(uint32_t protocol);

private:
    TString m_serverName;
    uint32_t m_serverPort = 0;
    uint32_t m_protocol = PROTOCOL_NONE;
    TString m_userName;
    SecureString::Ptr m_userPassword;
};

// Whether the text is not empty: the test between the configured proxy and the system's.
inline bool IsNotEmpty(const TString &text)
{
    return !text.empty();
}

} // namespace VizoRuze
