/*
 * Hands each save and load to a SecureStorage made for that call from the service address, so no
 * password is held here.
 */
#include "sync/storage/SecureProxyPasswordStore.h"

#include "sync/config/ProxyServer.h"
#include "sync/core/SecureString.h"
#include "sync/storage/SecureStorage.h"

namespace VizoRuze {

namespace {

// A stored password is tied to these three values: loading with another host, port or user name
// gives null.
SecureStorage::ProxyAccount AccountOf(const ProxyServer &proxy)
{
    return SecureStorage::ProxyAccount{proxy.GetServerName(), proxy.GetServerPort(), proxy.GetUserName()};
}

} // namespace

void SecureProxyPasswordStore::SaveProxyPassword(const TString &serviceUrl, const ProxyServer &proxy)
{
    SecureStorage(serviceUrl).SaveProxyPassword(AccountOf(proxy), proxy.GetUserPassword());
}

std::unique_ptr<SecureString> SecureProxyPasswordStore::LoadProxyPassword(
    const TString &serviceUrl, const ProxyServer &proxy)
{
    return SecureStorage(serviceUrl).LoadProxyPassword(AccountOf(proxy));
}

} // namespace VizoRuze
