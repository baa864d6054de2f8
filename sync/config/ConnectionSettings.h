#pragma once

#include "sync/core/JsonHelper.h"
#include "sync/core/Time.h"

#include <cstdint>
#include <memory>

namespace VizoRuze {

// How HTTP connections to the hosted service behave. Changed only while it is read; to change the
// settings in force, replace the record in the service connection settings.
class ConnectionSettings
{
public:
    static const Duration kDefaultConnectTimeout;
    static const Duration kDefaultOperationTimeout;
    // The longest time-out a request takes (596:31:23).
    static const Duration kLongestTimeout;
    static constexpr int32_t kDefaultMaxAttemptsToRedirectHttpRequests = 20;

    ConnectionSettings();
    ConnectionSettings(const Duration &connectTimeout, const Duration &operationTimeout,
        int32_t maxAttemptsToRedirectHttpRequests, bool ignoreCertificatesErrors);

    // Each member applied only when present; no limits apply.
    static std::shared_ptr<ConnectionSettings> FromJson(const JsonHelper::Object &object);
    // Reads a time-out member. A negative one (libcurl refuses it, and every request would fail) is
    // left out with a warning naming the key, so the one in force stays; one longer than
    // kLongestTimeout (refused too) becomes kLongestTimeout, with a warning. Returns whether out was
    // set.
    static bool TryReadTimeout(const JsonHelper::Object &object, const TString &key, Duration &out);
    JsonHelper::Object ToJson() const;

    const Duration &GetConnectTimeout() const { return m_connectTimeout; }
    const Duration &GetOperationTimeout() const { return m_operationTimeout; }
    int32_t GetMaxAttemptsToRedirectHttpRequests() const { return m_maxAttemptsToRedirectHttpRequests; }
    // Kept in the file only: certificates are always verified.
    bool GetIgnoreCertificatesErrors() const { return m_ignoreCertificatesErrors; }
    void SetConnectTimeout(const Duration &timeout) { m_connectTimeout = timeout; }
    void SetOperationTimeout(const Duration &timeout) { m_operationTimeout = timeout; }
    void SetMaxAttemptsToRedirectHttpRequests(int32_t attempts) { m_maxAttemptsToRedirectHttpRequests = attempts; }

private:
    Duration m_connectTimeout;
    Duration m_operationTimeout;
    int32_t m_maxAttemptsToRedirectHttpRequests;
    bool m_ignoreCertificatesErrors;
};

} // namespace VizoRuze
