#pragma once

#include "sync/core/JsonHelper.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace VizoRuze {

// The size of the pool of signed-in server connections. The connection handler may set it while
// other threads read it.
class ConnectionPoolSettings
{
public:
    static constexpr uint32_t kMaxSize = 24;

    // WorkgroupConnection::OnlineTokensPoolSize, also the smallest size taken.
    static uint32_t GetMinSize();

    ConnectionPoolSettings();
    // Stored without a check.
    explicit ConnectionPoolSettings(uint32_t size);
    ConnectionPoolSettings(const ConnectionPoolSettings &) = delete;
    ConnectionPoolSettings &operator=(const ConnectionPoolSettings &) = delete;

    // "size" (an integer, or a string holding one) through SetDefaultSize.
    static std::shared_ptr<ConnectionPoolSettings> FromJson(const JsonHelper::Object &object);
    JsonHelper::Object ToJson() const;

    uint32_t GetDefaultSize() const { return m_size.load(); }
    // Outside GetMinSize() to 24 raises (21, 160) with both limits.
    void SetDefaultSize(uint32_t size);

private:
    std::atomic<uint32_t> m_size;
};

} // namespace VizoRuze
