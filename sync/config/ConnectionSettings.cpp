/*
 * Holds the HTTP connection settings and moves them to and from JSON. Reading starts from a record
 * of defaults and overlays the members found, with both time-outs passing through the checks of
 * TryReadTimeout. A rejected time-out is logged rather than raised, so one bad member does not
 * lose the others. Nothing here takes a lock.
 */
#include "sync/config/ConnectionSettings.h"

#include "sync/core/Logger.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/json.hpp>

#include <climits>

namespace VizoRuze {

namespace {

const TString kConnectTimeoutKey(u"connectTimeout");
const TString kOperationTimeoutKey(u"operationTimeout");
const TString kMaxRedirectsKey(u"maxAttemptsToRedirectHttpRequests");
const TString kIgnoreCertificatesErrorsKey(u"ignoreCertificatesErrors");

} // namespace

const Duration ConnectionSettings::kDefaultConnectTimeout = boost::posix_time::seconds(60);
const Duration ConnectionSettings::kDefaultOperationTimeout = boost::posix_time::seconds(900);
// libcurl keeps a time-out in milliseconds in an int and refuses a longer one, and then every
// request fails before it is sent.
const Duration ConnectionSettings::kLongestTimeout = boost::posix_time::seconds(INT_MAX / 1000);

ConnectionSettings::ConnectionSettings()
    : ConnectionSettings(
          kDefaultConnectTimeout, kDefaultOperationTimeout, kDefaultMaxAttemptsToRedirectHttpRequests, false)
{ }

ConnectionSettings::ConnectionSettings(const Duration &connectTimeout, const Duration &operationTimeout,
    int32_t maxAttemptsToRedirectHttpRequests, bool ignoreCertificatesErrors)
    : m_connectTimeout(connectTimeout)
    , m_operationTimeout(operationTimeout)
    , m_maxAttemptsToRedirectHttpRequests(maxAttemptsToRedirectHttpRequests)
    , m_ignoreCertificatesErrors(ignoreCertificatesErrors)
{ }

std::shared_ptr<ConnectionSettings> ConnectionSettings::FromJson(const JsonHelper::Object &object)
{
    auto settings = std::make_shared<ConnectionSettings>();
    // The results are ignored on purpose: a time-out that is absent or rejected leaves the default
    // in place.
    TryReadTimeout(object, kConnectTimeoutKey, settings->m_connectTimeout);
    TryReadTimeout(object, kOperationTimeoutKey, settings->m_operationTimeout);
    JsonHelper::TryGetInt(object, kMaxRedirectsKey, settings->m_maxAttemptsToRedirectHttpRequests);
    JsonHelper::TryGetBool(object, kIgnoreCertificatesErrorsKey, settings->m_ignoreCertificatesErrors);
    return settings;
}

bool ConnectionSettings::TryReadTimeout(const JsonHelper::Object &object, const TString &key, Duration &out)
{
    // Read into a local first, so that out is untouched whenever the result is false.
    Duration timeout;
    if (!JsonHelper::TryReadDuration(object, key, timeout))
        return false;
    // Zero is not negative and is stored as read.
    if (timeout.is_negative()) {
        Logger::LogWarning(TString(u"The configuration's \"") + key + u"\" is negative; it is not used.");
        return false;
    }
    // Special durations, such as infinity, skip the cap and are stored as they are. A finite 30
    // days, 2592000 seconds, is over the limit of 2147483 and is cut to it.
    if (!timeout.is_special() && timeout > kLongestTimeout) {
        Logger::LogWarning(TString(u"The configuration's \"") + key + u"\" is longer than a request can wait; " +
            DurationToString(kLongestTimeout) + u" is used.");
        timeout = kLongestTimeout;
    }
    out = timeout;
    return true;
}

JsonHelper::Object ConnectionSettings::ToJson() const
{
    JsonHelper::Object object;
    JsonHelper::AddDuration(object, kConnectTimeoutKey, m_connectTimeout);
    JsonHelper::AddDuration(object, kOperationTimeoutKey, m_operationTimeout);
    JsonHelper::AddInt(object, kMaxRedirectsKey, m_maxAttemptsToRedirectHttpRequests);
    // Written only when set. A missing member reads back as the default, false, so nothing is lost
    // by leaving it out.
    if (m_ignoreCertificatesErrors)
        JsonHelper::AddBool(object, kIgnoreCertificatesErrorsKey, true);
    return object;
}

} // namespace VizoRuze
