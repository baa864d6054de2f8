/*
 * Turns the option texts into switches, integers and seconds, falling back to a default when a
 * text cannot be read. The data server's accessors at the end go through ReadSwitch or
 * ReadSeconds, which take a fresh copy of the options from AppConfig, so a changed option counts
 * from the next call. Nothing is cached but the list of warnings already given.
 */
#include "platform/corcore/AppOptions.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"

#include <charconv>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

struct BoolWord
{
    const char16_t *text;
    bool value;
};

constexpr BoolWord kBoolWords[] = {
    {u"true", true},
    {u"yes", true},
    {u"on", true},
    {u"1", true},
    {u"false", false},
    {u"no", false},
    {u"off", false},
    {u"0", false},
};

} // namespace

// The whole trimmed word must match, so "2" or "truely" is refused; *value is then left untouched.
bool AppOptions::TryParseBool(const TString &text, bool *value)
{
    const TString word = text.trimmed();
    for (const BoolWord &candidate : kBoolWords) {
        if (word.EqualsNoCase(candidate.text)) {
            *value = candidate.value;
            return true;
        }
    }
    return false;
}

// The default stands in for an absent option only: one present with an empty text gives that empty
// text.
TString AppOptions::Map::GetOptionValue(const TString &name, const TString &defaultValue) const
{
    const auto found = m_values.find(name);
    return found == m_values.end() ? defaultValue : found->second;
}

int AppOptions::Map::GetOptionValueInt(const TString &name, int defaultValue) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return defaultValue;
    bool ok = false;
    const int value = found->second.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool AppOptions::Map::GetOptionValueBool(const TString &name, bool defaultValue) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return defaultValue;
    bool value = defaultValue;
    return TryParseBool(found->second, &value) ? value : defaultValue;
}

namespace corvane::appoptions {
namespace {

// A refused value is named once per option and text: the options are read for every session.
void WarnRefusedOnce(const char16_t *name, const TString &text, int defaultValue)
{
    static std::mutex mutex;
    static std::set<std::pair<std::u16string, std::u16string>> warned;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // A failed insertion means this pair was reported before. The same option with another
        // refused text is a new pair and warns again.
        if (!warned.emplace(std::u16string(name), std::u16string(text)).second)
            return;
    }
    // Logged after the lock is released, so that other threads reading options do not wait for the
    // log.
    LogMessage(TLog::Warning,
        TString(name) + u" = \"" + text + u"\" is not a whole number of seconds from 0 to 2147483647; " +
            TString::number(static_cast<long long>(defaultValue)) + u" s is used");
}

int ReadSeconds(const char16_t *name, int defaultValue)
{
    const TString text = AppConfig::GetInstance().GetAppOptions().GetOptionValue(TString(name)).trimmed();
    // Absent and blank options look alike here and give the default without a warning.
    if (text.isEmpty())
        return defaultValue;
    const std::string digits = text.toUtf8();
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Each test catches a different text: 2147483648 is out of range, "30s" parses as 30 but stops
    // before the end, and "-5" parses fully but is negative. "0" passes and is returned as 0, not
    // as the default.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 0) {
        WarnRefusedOnce(name, text, defaultValue);
        return defaultValue;
    }
    return value;
}

// Unlike ReadSeconds, an unreadable text gives the default silently.
bool ReadSwitch(const char16_t *name, bool defaultValue)
{
    return AppConfig::GetInstance().GetAppOptions().GetOptionValueBool(TString(name), defaultValue);
}

} // namespace

int ServerWaitHandlerQueryLimitSeconds()
{
    return ReadSeconds(kServerWaitHandlerQueryLimitSeconds, 1800);
}

int ServerWaitHandlerCancelTimeoutSeconds()
{
    return ReadSeconds(kServerWaitHandlerCancelTimeoutSeconds, 30);
}

bool DataserverTempTablesEnabled()
{
    return ReadSwitch(kDataserverTempTablesEnabled, true);
}

bool DataserverTempTablesAPIEnabled()
{
    return ReadSwitch(kDataserverTempTablesAPIEnabled, true);
}

bool LoggingContextEnable()
{
    return ReadSwitch(kLoggingContextEnable, false);
}

bool DisableDataServerLowestQueryTs()
{
    return ReadSwitch(kDisableDataServerLowestQueryTs, false);
}

bool DataServerRefreshMetadataPerSession()
{
    return ReadSwitch(kDataServerRefreshMetadataPerSession, false);
}

bool ForceJdbc()
{
    return ReadSwitch(kForceJdbc, false);
}

bool HiveDelegationUidLowercase()
{
    return ReadSwitch(kHiveDelegationUidLowercase, false);
}

} // namespace corvane::appoptions
