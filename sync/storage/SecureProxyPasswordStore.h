#pragma once

#include "sync/config/DataSyncConfiguration.h"

namespace VizoRuze {

// Keeps the configuration's proxy password in secure storage, in the record of the service the
// configuration names (SecureStorage::SaveProxyPassword). The engine installs it with
// DataSyncConfiguration::SetProxyPasswordStore before it reads the configuration.
class SecureProxyPasswordStore : public IProxyPasswordStore
{
public:
    void SaveProxyPassword(const TString &serviceUrl, const ProxyServer &proxy) override;
    std::unique_ptr<SecureString> LoadProxyPassword(const TString &serviceUrl, const ProxyServer &proxy) override;
};

} // namespace VizoRuze
