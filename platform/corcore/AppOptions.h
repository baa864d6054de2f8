#pragma once

#include "platform/corsys/TString.h"

#include <map>

// The application options: named texts given on the command line ("-D<name>=<value>") or by the
// persisted start-up arguments.
class AppOptions
{
public:
    class Map
    {
    public:
        // Names are case-sensitive, as written on the command line.
        bool HasOption(const TString &name) const { return m_values.count(name) != 0; }
        TString GetOptionValue(const TString &name, const TString &defaultValue = TString()) const;
        // "true", "yes", "on", "1" and "false", "no", "off", "0" in any case, blanks trimmed; an absent
        // option or any other text (the empty one included) gives the default.
        bool GetOptionValueBool(const TString &name, bool defaultValue) const;
        // A decimal integer within int's range, blanks trimmed; an absent option or any other text
        // gives the default.
        int GetOptionValueInt(const TString &name, int defaultValue) const;
        void SetOptionValue(const TString &name, const TString &value) { m_values[name] = value; }
        void RemoveOption(const TString &name) { m_values.erase(name); }

        bool empty() const { return m_values.empty(); }
        size_t size() const { return m_values.size(); }
        const std::map<TString, TString> &GetValues() const { return m_values; }

        bool operator==(const Map &other) const { return m_values == other.m_values; }
        bool operator!=(const Map &other) const { return m_values != other.m_values; }

    private:
        std::map<TString, TString> m_values;
    };

    // The boolean reading of an option text; false when the text is no boolean.
    static bool TryParseBool(const TString &text, bool *value);
};

// The application options that the data server reads, each by its own name in the process's
// options (AppConfig::GetAppOptions), with the default below when absent or unreadable.
namespace corvane::appoptions {

inline constexpr const char16_t *kServerWaitHandlerQueryLimitSeconds = u"ServerWaitHandlerQueryLimitSeconds";
inline constexpr const char16_t *kServerWaitHandlerCancelTimeoutSeconds = u"ServerWaitHandlerCancelTimeoutSeconds";
inline constexpr const char16_t *kDataserverTempTablesEnabled = u"DataserverTempTablesEnabled";
inline constexpr const char16_t *kDataserverTempTablesAPIEnabled = u"DataserverTempTablesAPIEnabled";
inline constexpr const char16_t *kLoggingContextEnable = u"LoggingContextEnable";
inline constexpr const char16_t *kDataServerRefreshMetadataPerSession = u"DataServerRefreshMetadataPerSession";
inline constexpr const char16_t *kDisableDataServerLowestQueryTs = u"DisableDataServerLowestQueryTs";
inline constexpr const char16_t *kForceJdbc = u"ForceJdbc";
inline constexpr const char16_t *kHiveDelegationUidLowercase = u"HiveDelegationUidLowercase";

// Longest wait of a data-server session for one task (1800 s; 0 is no limit), and how long a
// cancelled task is then given to stop (30 s). A value that is not a whole number of seconds in
// the range of int gives the default, with one warning naming the option.
int ServerWaitHandlerQueryLimitSeconds();
int ServerWaitHandlerCancelTimeoutSeconds();
// Temporary tables of data-server sessions, and the operations that make and fill them (both on).
bool DataserverTempTablesEnabled();
bool DataserverTempTablesAPIEnabled();
// Whether requests may set the logging context of the session that serves them (off).
bool LoggingContextEnable();
// Whether a new data-server session takes its lowest query-cache time from its request (off).
bool DataServerRefreshMetadataPerSession();
// Whether a server's web channel leaves out its session's lowest query-cache time (off).
bool DisableDataServerLowestQueryTs();
// Whether every connector with a JDBC road takes it, whatever "UseJDBC" says (off).
bool ForceJdbc();
// Whether the Hive drivers' delegation user is sent in lower case (off).
bool HiveDelegationUidLowercase();

} // namespace corvane::appoptions
