#include "sync/storage/SecureProxyPasswordStore.h"

#include "sync/core/SecureString.h"
#include "sync/storage/SecureStorage.h"

namespace VizoRuze {

void SecureProxyPasswordStore::SaveProxyPassword(
    const TString &serviceUrl, const TString &proxyUserName, const SecureString &password)
{
    SecureStorage(serviceUrl).SaveProxyPassword(proxyUserName, password);
}

std::unique_ptr<SecureString> SecureProxyPasswordStore::LoadProxyPassword(
    const TString &serviceUrl, const TString &proxyUserName)
{
    return SecureStorage(serviceUrl).LoadProxyPassword(proxyUserName);
}

} // namespace VizoRuze
