/*
 * Holds the connection pool's size and moves it to and from JSON. Reading starts from the smallest
 * size and sends a configured one through the range check, so a bad value raises out of FromJson
 * and yields no settings. The size is a single atomic, which readers can load without a lock.
 */
#include "sync/config/ConnectionPoolSettings.h"

#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/core/ExceptionFactory.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kSizeKey(u"size");

} // namespace

uint32_t ConnectionPoolSettings::GetMinSize()
{
    return WorkgroupConnection::OnlineTokensPoolSize;
}

ConnectionPoolSettings::ConnectionPoolSettings() : m_size(GetMinSize())
{ }

ConnectionPoolSettings::ConnectionPoolSettings(uint32_t size) : m_size(size)
{ }

std::shared_ptr<ConnectionPoolSettings> ConnectionPoolSettings::FromJson(const JsonHelper::Object &object)
{
    auto settings = std::make_shared<ConnectionPoolSettings>();
    int32_t size = 0;
    // Without a size, the smallest one set by the default constructor stays.
    if (JsonHelper::TryGetInt(object, kSizeKey, size)) {
        // A negative size is below the range, not a huge unsigned one.
        settings->SetDefaultSize(size < 0 ? 0 : static_cast<uint32_t>(size));
    }
    return settings;
}

JsonHelper::Object ConnectionPoolSettings::ToJson() const
{
    JsonHelper::Object object;
    JsonHelper::AddInt(object, kSizeKey, static_cast<int32_t>(GetDefaultSize()));
    return object;
}

void ConnectionPoolSettings::SetDefaultSize(uint32_t size)
{
    // Both limits are allowed. The check comes before the store, so a refused size leaves the old
    // one in force.
    if (size < GetMinSize() || size > kMaxSize) {
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithTwoArguments(
            21, 160, TString::number(GetMinSize()), TString::number(kMaxSize));
    }
    m_size.store(size);
}

} // namespace VizoRuze
