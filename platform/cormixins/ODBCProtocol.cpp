/*
 * Runs a connection through an ODBC driver and finds the driver to use. Instance calls go through
 * GetImpl to the implementation object, which owns the ODBC connection; the static functions list
 * and match installed drivers and need no connection. Connect has to succeed before the
 * transaction, version and isolation calls have a connection to work on. BeginTransaction switches
 * autocommit off, and a commit or rollback switches it back on.
 */
#include "platform/cormixins/ODBCProtocol.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Observable.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cormixins/ODBCProtocolImpl.h"

#include <algorithm>

// The implementation gets a weak pointer back because m_impl already holds it; strong pointers
// both ways would keep the two alive for good.
ODBCProtocol::ODBCProtocol() : m_impl(new ODBCProtocolImpl(GetWeakPointer()))
{ }

ODBCProtocol::ODBCProtocol(const AttributeMap &attributes)
    : Protocol(attributes), m_impl(new ODBCProtocolImpl(GetWeakPointer()))
{ }

ODBCProtocol::~ODBCProtocol() = default;

void ODBCProtocol::Connect(const TString &connectString, const AttributeMap &attributes)
{
    GetImpl().Connect(connectString, attributes);
    // Reached only when the implementation's Connect returns, so an attempt that throws does not
    // mark the protocol as connected.
    SetDisconnected(false);
}

bool ODBCProtocol::IsConnected() const
{
    // The null test comes before the call through m_impl, so a protocol without an implementation
    // reports not connected instead of failing.
    return Protocol::IsConnected() && m_impl && m_impl->IsConnected();
}

TString ODBCProtocol::GetServerVersionString()
{
    // An override answers without touching the connection.
    if (m_serverVersionOverride)
        return *m_serverVersionOverride;
    return GetImpl().GetConnection().GetVersionDetails().dbmsVersionString;
}

bool ODBCProtocol::Cancel()
{
    // This tests m_impl itself instead of calling GetImpl, whose check would fail: with no
    // implementation there is nothing to cancel and the answer is false.
    return m_impl && m_impl->Cancel();
}

void ODBCProtocol::BeginTransaction()
{
    // ODBC has no call to begin a transaction: with autocommit off, the next statement opens one.
    GetImpl().GetConnection().SetAutoCommit(false);
}

void ODBCProtocol::CommitTransaction()
{
    OdbcConnection &connection = GetImpl().GetConnection();
    connection.Commit();
    connection.SetAutoCommit(true);
}

void ODBCProtocol::RollbackTransaction()
{
    OdbcConnection &connection = GetImpl().GetConnection();
    // The rollback must come before autocommit returns, since ODBC commits an open transaction
    // when autocommit is switched on, and the work to be discarded would be kept.
    connection.Rollback();
    connection.SetAutoCommit(true);
}

void ODBCProtocol::LoadVersionDetails()
{
    // One load feeds both setters, so the driver version and the server's name, version and
    // identifier quote come from the same reading.
    const OdbcVersionDetails details = GetImpl().GetConnection().LoadVersionDetails();
    SetDriverVersionString(details.driverVersionString);
    SetVersionDetails(details.dbmsName, details.dbmsVersionString, details.identifierQuote);
}

void ODBCProtocol::EstablishRestrictedIsolationLevel(int level)
{
    OdbcConnection &connection = GetImpl().GetConnection();
    // BaseDialect numbers its levels as ODBC's SQL_TXN_* bits.
    const SQLRETURN result = connection.Api().SetConnectAttrW(connection.Handle(), SQL_ATTR_TXN_ISOLATION,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(level)), SQL_IS_UINTEGER);
    // A refusal is logged and not thrown, so the caller carries on and must not take the requested
    // level as granted.
    if (!SQL_SUCCEEDED(result))
        LogMessage(TLog::Warning,
            TString(u"ODBCProtocol::EstablishRestrictedIsolationLevel: the driver refused isolation level ") +
                TString::number(level));
}

ODBCProtocolImpl &ODBCProtocol::GetImpl() const
{
    COR_CHECK(m_impl);
    return *m_impl;
}

void ODBCProtocol::SetImpl(RefCntPtr<ODBCProtocolImpl> impl)
{
    m_impl = std::move(impl);
}

std::set<TString> ODBCProtocol::EnumerateDrivers(DriverBitness bitness)
{
    return OdbcDrivers::EnumerateDrivers(ODBCProtocolImpl::CurrentEnvironment(), bitness);
}

bool ODBCProtocol::GetDriverVersion(
    const TString &driverName, VersionNumber &version, const VersionNumber &defaultVersion, DriverBitness bitness)
{
    // The name must match exactly, case included. An installed driver without version text still
    // returns true, with the default version; false means no such driver, and version is then left
    // as it was.
    for (const OdbcDriverInfo &driver :
        OdbcDrivers::EnumerateDriverDetails(ODBCProtocolImpl::CurrentEnvironment(), bitness)) {
        if (driver.name != driverName)
            continue;
        const TString text = driver.GetVersionText().trimmed();
        version = text.empty() ? defaultVersion : VersionNumber(text, u'.', u'-');
        return true;
    }
    return false;
}

void ODBCProtocol::LogReplacedSettings(const std::vector<TString> &keys)
{
    // Only the keys are logged, as a replaced value may be a password.
    for (const TString &key : keys)
        LogMessage(TLog::Information, TString(u"ODBCProtocol::ProcessConnectionExtras: the extras replace ") + key);
}

TString ODBCProtocol::FormatKeyValuePair(
    const TString &key, const TString &value, const TString &specialChars, bool alwaysBrace)
{
    return ODBCConnectString::FormatKeyValuePair(key, value, specialChars, alwaysBrace);
}

// Runs the matcher over the installed drivers of one or both bitnesses and returns the chosen name
// with its bitness. The name can be empty, so callers must test it before relying on the bitness.
ODBCProtocol::DriverMatch ODBCProtocol::MatchDriverForBitness(
    DriverMatcher matcher, const TString &className, TString requested, bool withFallback)
{
    COR_CHECK(matcher != nullptr);
    // Where drivers of the other bitness cannot run, only the 64-bit list is searched and
    // withFallback plays no part.
    if (!Protocol::CanRunOtherBitnessDrivers())
        return {matcher(EnumerateDrivers(DriverBitness64), requested), DriverBitness64};

    if (AppConfig::GetInstance().IsTestMode() && SessionContext::HasSessionContext())
        SessionContext::Get().GetObservable().Notify(
            RefCntPtr<RefCntObject>(new MatchDriverMsg(matcher, className, requested)));

    const TString found32 = matcher(EnumerateDrivers(DriverBitness32), requested);
    // Without fallback the 32-bit result stands even when it is empty.
    if (!withFallback)
        return {found32, DriverBitness32};
    if (!found32.empty() && ProtocolBase::Prefer32BitDrivers())
        return {found32, DriverBitness32};
    const TString found64 = matcher(EnumerateDrivers(DriverBitness64), requested);
    // A driver found only as 32-bit is used even when 32-bit is not preferred. Found in both
    // without that preference, the 64-bit one wins; found in neither, the result is an empty name
    // with DriverBitness64.
    if (found64.empty() && !found32.empty())
        return {found32, DriverBitness32};
    return {found64, DriverBitness64};
}
