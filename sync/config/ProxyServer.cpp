/*
 * Fills a proxy record from the configuration's JSON object or from the system's proxy for an
 * address, and writes it back as JSON. Both sources start from an empty record and go through the
 * setters, so a member that the JSON lacks keeps its default. The password travels one way: it is
 * read but not written. The constructors and the setter turn a null password into an empty one, so
 * the getter can dereference the pointer without a test.
 */
#include "sync/config/ProxyServer.h"

#include "platform/corcore/TNetworkProxy.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kServerNameKey(u"serverName");
const TString kServerPortKey(u"serverPort");
const TString kProtocolKey(u"protocol");
const TString kUserNameKey(u"userName");
const TString kUserPasswordKey(u"userPassword");

constexpr int32_t kMaxPort = 65535;

const TString kHttp(u"HTTP");
const TString kSocks5(u"SOCKS5");

} // namespace

ProxyServer::ProxyServer() : m_userPassword(SecureString::MakeEmpty())
{ }

ProxyServer::ProxyServer(const TString &serverName, uint32_t serverPort, uint32_t protocol, const TString &userName,
    SecureString::Ptr userPassword)
    : m_serverName(serverName)
    , m_serverPort(serverPort)
    , m_protocol(protocol)
    , m_userName(userName)
    , m_userPassword(SecureString::OrEmpty(std::move(userPassword)))
{ }

void ProxyServer::SetUserPassword(SecureString::Ptr userPassword)
{
    m_userPassword = SecureString::OrEmpty(std::move(userPassword));
}

std::shared_ptr<ProxyServer> ProxyServer::FromJson(const JsonHelper::Object &object)
{
    auto proxy = std::make_shared<ProxyServer>();
    TString text;
    if (JsonHelper::TryGetString(object, kServerNameKey, text))
        proxy->SetServerName(text);
    int32_t port = 0;
    // A port outside 0 to 65535, such as 70000, costs a warning and leaves 0, while the other
    // members still load. A port of 0 passes the test but counts as unset, since ToJson omits it.
    if (JsonHelper::TryGetInt(object, kServerPortKey, port)) {
        // A negative port once became a huge unsigned one.
        if (port >= 0 && port <= kMaxPort)
            proxy->SetServerPort(static_cast<uint32_t>(port));
        else
            Logger::LogWarning(TString(u"The configuration's \"") + kServerPortKey + u"\" is no port; it is not used.");
    }
    // Unlike a bad port, an unknown protocol ends the load: ParseProtocol throws and no record is
    // returned.
    if (JsonHelper::TryGetString(object, kProtocolKey, text))
        proxy->SetProtocol(ParseProtocol(text));
    if (JsonHelper::TryGetString(object, kUserNameKey, text))
        proxy->SetUserName(text);
    TString password;
    if (JsonHelper::TryGetString(object, kUserPasswordKey, password))
        proxy->SetUserPassword(SecureString::Make(password));
    return proxy;
}

std::shared_ptr<ProxyServer> ProxyServer::FromSystemProxy(const TString &address)
{
    auto proxy = std::make_shared<ProxyServer>();
    const TNetworkProxy system = TNetworkProxy::GetSystemProxyForUrl(address);
    // The empty server name of this record is what tells the caller that there is no proxy.
    if (system.GetType() == TNetworkProxy::NoProxy)
        return proxy;
    proxy->SetServerName(system.GetHostName());
    proxy->SetServerPort(system.GetPort());
    proxy->SetUserName(system.GetUser());
    proxy->SetUserPassword(SecureString::MakeFromCopy(system.GetPassword()));
    // A kind that carries no HTTP transfer keeps no protocol.
    switch (system.GetHttpTransport()) {
    case TNetworkProxy::HttpTransport::kHttp:
        proxy->SetProtocol(PROTOCOL_HTTP);
        break;
    case TNetworkProxy::HttpTransport::kSocks5:
        proxy->SetProtocol(PROTOCOL_SOCKS5);
        break;
    case TNetworkProxy::HttpTransport::kNone:
        break;
    }
    return proxy;
}

JsonHelper::Object ProxyServer::ToJson() const
{
    JsonHelper::Object object;
    if (!m_serverName.empty())
        JsonHelper::AddString(object, kServerNameKey, m_serverName);
    if (m_serverPort != 0)
        JsonHelper::AddInt(object, kServerPortKey, static_cast<int32_t>(m_serverPort));
    // A number without a name is left out: its empty text would make the file unreadable.
    const TString protocol = ProtocolToString(m_protocol);
    if (!protocol.empty())
        JsonHelper::AddString(object, kProtocolKey, protocol);
    if (!m_userName.empty())
        JsonHelper::AddString(object, kUserNameKey, m_userName);
    // The password is left out, so a record read back from this object has an empty one until
    // SetUserPassword supplies it again.
    return object;
}

uint32_t ProxyServer::ParseProtocol(const TString &text)
{
    if (text.EqualsNoCase(kHttp))
        return PROTOCOL_HTTP;
    if (text.EqualsNoCase(kSocks5))
        return PROTOCOL_SOCKS5;
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(21, 167);
}

// Uses the same two constants as ParseProtocol, so a written protocol reads back unchanged: 2
// gives "SOCKS5", which parses to 2.
TString ProxyServer::ProtocolToString(uint32_t protocol)
{
    if (protocol == PROTOCOL_HTTP)
        return kHttp;
    if (protocol == PROTOCOL_SOCKS5)
        return kSocks5;
    return TString();
}

} // namespace VizoRuze
