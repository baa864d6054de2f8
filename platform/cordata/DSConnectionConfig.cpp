#include "platform/cordata/DSConnectionConfig.h"

#include "platform/cordata/DataSource.h"

#include <mutex>

namespace {

RefCntPtr<DSConnectionConfig> MakePlainConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
{
    return new DSConnectionConfig(std::move(dataSource), std::move(infoProvider), name);
}

std::mutex s_fallbackMutex;
DSConnectionConfig::Factory s_fallback = &MakePlainConfig;

} // namespace

ClassRegistry<DSConnectionConfig::Factory> DSConnectionConfig::sConnectionConfigFactory;

DSConnectionConfig::DSConnectionConfig(RefCntPtr<const DataSource> dataSource,
    std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name)
    : m_dataSource(std::move(dataSource)), m_infoProvider(std::move(infoProvider)), m_name(name)
{ }

DSConnectionConfig::~DSConnectionConfig() = default;

DSConnectionConfig::Factory DSConnectionConfig::GetConnectionConfigFactory(const TString &className)
{
    if (std::optional<Factory> factory = sConnectionConfigFactory.Find(className))
        return *factory;
    std::lock_guard<std::mutex> lock(s_fallbackMutex);
    return s_fallback;
}

void DSConnectionConfig::SetFallbackFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(s_fallbackMutex);
    s_fallback = std::move(factory);
}
