#pragma once

#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/Protocol.h"
#include "platform/cormixins/ODBCProtocolImpl.h"

#include <optional>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

// The protocol base of every ODBC connector: the link (ODBCProtocolImpl), the two ODBC slots of
// the virtual table, and the helpers the connection-string builders and driver matchers use.
class ODBCProtocol : public Protocol
{
public:
    using DriverMatcher = TString (*)(std::set<TString> installed, TString requested);
    using DriverMatch = std::pair<TString, DriverBitness>;

    ~ODBCProtocol() override;

    // Opens the link with the connection string: ODBCProtocolImpl::Connect, then InitSession.
    virtual void Connect(const TString &connectString, const AttributeMap &attributes);
    // The isolation level the server reports; 0 when unknown.
    virtual int GetIsolationLevelViaSQL() { return 0; }

    bool IsConnected() const override;
    // The DBMS version text the driver reports (SQL_DBMS_VER), or the one set in its place.
    TString GetServerVersionString() override;
    // Replaces the server's version text for the rest of the link (a server known to misreport).
    void SetServerVersionString(const TString &version) { m_serverVersionOverride = version; }
    // Cancels the statement running on the link, from any thread.
    bool Cancel() override;
    // Auto-commit off until the transaction ends.
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;

    // Reads the driver's and the server's version details from the open link.
    void LoadVersionDetails();
    // The DBMS name and version text, and the identifier quote, as LoadVersionDetails found them.
    const TString &GetDBMSName() const { return m_dbmsName; }
    const TString &GetDBMSVersionString() const { return m_dbmsVersion; }
    const TString &GetIdentifierQuote() const { return m_identifierQuote; }

    // Runs the restricted isolation level (BaseDialect numbering) on the link.
    void EstablishRestrictedIsolationLevel(int level);

    ODBCProtocolImpl &GetImpl() const;
    RefCntPtr<ODBCProtocolImpl> GetImplPtr() const { return m_impl; }
    // Replaces (and releases) the implementation object.
    void SetImpl(RefCntPtr<ODBCProtocolImpl> impl);

    // Driver names the driver manager lists for a bitness (in the environment new links open in).
    static std::set<TString> EnumerateDrivers(DriverBitness bitness);
    // True exactly when the driver is listed for the bitness; version is then its registration's
    // "DriverVersion" read with '.' and '-', or the default when it has none. The version of a
    // connected driver is its own answer instead (LoadVersionDetails).
    static bool GetDriverVersion(
        const TString &driverName, VersionNumber &version, const VersionNumber &defaultVersion, DriverBitness bitness);
    // One "key=value" part (ODBCConnectString::FormatKeyValuePair).
    static TString FormatKeyValuePair(
        const TString &key, const TString &value, const TString &specialChars, bool alwaysBrace);
    // Merges the extras into the builder's settings (a same-named setting takes the extras'
    // value, keys without case) and returns the remaining extras as connection-string text.
    // Malformed extras, FILEDSN and SAVEFILE are DataSourceExceptions (type 4); what the extras
    // name as DRIVER or DSN is checked against the driver manager when the link opens. Each
    // setting the extras replace is logged by its key, never its value.
    template<class SettingsMap>
    static TString ProcessConnectionExtras(const AttributeMap & /*attributes*/, SettingsMap &settings,
        const std::vector<const char16_t *> & /*knownKeys*/, const TString &extras)
    {
        std::vector<TString> replaced;
        TString rest = ODBCConnectString::ProcessConnectionExtras(settings, extras, &replaced);
        LogReplacedSettings(replaced);
        return rest;
    }

    // The test-mode message posted before a driver search: the matcher, the class searching and
    // the requested name.
    class MatchDriverMsg : public RefCntObject
    {
    public:
        MatchDriverMsg(DriverMatcher matcher, TString className, TString requested)
            : m_matcher(matcher), m_className(std::move(className)), m_requested(std::move(requested))
        { }
        DriverMatcher GetMatcher() const { return m_matcher; }
        const TString &GetClassName() const { return m_className; }
        const TString &GetRequested() const { return m_requested; }

    private:
        DriverMatcher m_matcher;
        TString m_className;
        TString m_requested;
    };

    // The installed driver of T (T::MatchDriver) with its bitness: 64-bit first, 32-bit as the
    // fallback (or first when 32-bit drivers are preferred), when other bitnesses can run at all.
    template<class T>
    static DriverMatch MatchDriverForBitness(TString requested)
    {
        return MatchDriverForBitness(&T::MatchDriver, TypeName<T>(), std::move(requested), true);
    }
    // As MatchDriverForBitness, without the 64-bit search when other bitnesses can run.
    template<class T>
    static DriverMatch MatchDriverWithoutFallback(TString requested)
    {
        return MatchDriverForBitness(&T::MatchDriver, TypeName<T>(), std::move(requested), false);
    }
    static DriverMatch MatchDriverForBitness(
        DriverMatcher matcher, const TString &className, TString requested, bool withFallback);

protected:
    ODBCProtocol();
    const std::optional<TString> &GetServerVersionOverride() const { return m_serverVersionOverride; }
    explicit ODBCProtocol(const AttributeMap &attributes);

    void SetVersionDetails(const TString &dbmsName, const TString &dbmsVersion, const TString &identifierQuote)
    {
        m_dbmsName = dbmsName;
        m_dbmsVersion = dbmsVersion;
        m_identifierQuote = identifierQuote;
    }

private:
    static void LogReplacedSettings(const std::vector<TString> &keys);

    template<class T>
    static TString TypeName()
    {
        return ReadableTypeName(typeid(T));
    }

    RefCntPtr<ODBCProtocolImpl> m_impl;
    std::optional<TString> m_serverVersionOverride;
    TString m_dbmsName;
    TString m_dbmsVersion;
    TString m_identifierQuote;
};
