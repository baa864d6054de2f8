/*
 * Gives connector protocols their default behaviour and the state each session needs. An operation
 * a connector does not override reports nothing, returns a neutral value or throws through
 * ThrowNotSupported. EnsureSession prepares a session once, in the order initialisation, isolation
 * level, initial SQL, and statements go out through RunQuery. The connection attributes have a
 * mutex of their own, and a separately held weak pointer lets others see that a protocol is gone.
 * QueryReporter brackets a query with a start and an end report for the session's observers.
 */
#include "platform/cordata/ProtocolBase.h"

#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DataValue.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace {

using DataSourceExceptionTypes::kUnsupportedOperation;

// "key=value, key=value" in key order, secrets masked.
TString DescribeAttributes(const AttributeMap &attributes)
{
    const AttributeMap redacted = ConnectionSecrets::Redact(attributes);
    // Sorting a copy makes the text the same for equal attributes, whatever order the map itself
    // iterates in.
    std::vector<std::pair<TString, TString>> sorted(redacted.begin(), redacted.end());
    std::sort(sorted.begin(), sorted.end());
    TString text;
    for (const auto &[key, value] : sorted) {
        if (!text.empty())
            text += u", ";
        text += key + u"=" + value;
    }
    return text;
}

} // namespace

TString ReadableTypeName(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so free has to release it. When it fails
    // the result is null and the raw type name is used instead.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return TString(status == 0 && demangled ? demangled.get() : type.name());
}

IProtocol *ProtocolWeakPointer::Get() const
{
    // The lock guards the read against a Clear on another thread. The raw pointer returned takes
    // no reference to the protocol.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_protocol;
}

void ProtocolWeakPointer::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_protocol = nullptr;
}

ProtocolBase::ProtocolBase() : ProtocolBase(AttributeMap())
{ }

ProtocolBase::ProtocolBase(const AttributeMap &attributes)
    : m_attributes(attributes), m_creationTime(IProtocol::Now()), m_weakSelf(new ProtocolWeakPointer(this))
{ }

ProtocolBase::~ProtocolBase()
{
    // A holder of the weak pointer may outlive the protocol; from here on its Get returns null and
    // not a dangling pointer.
    m_weakSelf->Clear();
}

VersionNumber ProtocolBase::GetServerVersionNumber()
{
    return VersionNumber();
}

void ProtocolBase::EnumerateDatabases(const AttributeMap &, std::vector<TString> &names)
{
    // Clearing matters even with nothing to list: names left from an earlier call would otherwise
    // pass for this server's databases.
    names.clear();
}

void ProtocolBase::EnumerateSchemas(const AttributeMap &, std::vector<TString> &names)
{
    names.clear();
}

std::int64_t ProtocolBase::CountSchemas(const AttributeMap &)
{
    // No real count is negative, so -1 cannot be mistaken for a server with zero schemas.
    return -1;
}

RefCntPtr<TupleSource> ProtocolBase::EnumerateTables(const AttributeMap &)
{
    ThrowNotSupported(u"EnumerateTables");
}

void ProtocolBase::EnumerateStoredProcColumns(
    const AttributeMap &, const QualifiedName &, std::vector<MetadataRecord> &)
{
    ThrowNotSupported(u"EnumerateStoredProcColumns");
}

void ProtocolBase::EnumerateLinkedServers(const AttributeMap &, std::vector<TString> &names)
{
    names.clear();
}

std::int64_t ProtocolBase::CountTables(const AttributeMap &)
{
    return -1;
}

// Adds nothing and, unlike the name enumerations, leaves what the caller's list already holds.
void ProtocolBase::ReadForeignKeys(const AttributeMap &, std::vector<MetadataRecord> &)
{ }

Collation ProtocolBase::GetCollation()
{
    return Collation();
}

RefCntPtr<TupleSource> ProtocolBase::ExtendedQuery(const AttributeMap &)
{
    ThrowNotSupported(u"ExtendedQuery");
}

bool ProtocolBase::CreateTable(const QualifiedName &, const std::vector<MetadataRecord> &, const TString &)
{
    ThrowNotSupported(u"CreateTable");
}

bool ProtocolBase::DropTable(const QualifiedName &)
{
    // Reports that nothing was dropped, where CreateTable throws, so a caller has to look at the
    // result.
    return false;
}

RefCntPtr<TupleSink> ProtocolBase::MakeDataInserter(
    const QualifiedName &, const std::vector<MetadataRecord> &, RefCntPtr<TupleSource>)
{
    // Null stands for no inserter, so callers must test the pointer before they use it.
    return nullptr;
}

DataValue ProtocolBase::GetLastModifiedDateTime()
{
    // The time this protocol object was made stands in for a modification time. It stays the same
    // through the object's life and is newer for a later protocol.
    return DataValue(m_creationTime);
}

void ProtocolBase::ReadMetadataImpl(const RawQuery &, std::vector<MetadataRecord> &)
{
    ThrowNotSupported(u"ReadMetadata");
}

void ProtocolBase::ReadMetadataImpl(const AttributeMap &, std::vector<MetadataRecord> &)
{
    ThrowNotSupported(u"ReadMetadata");
}

RefCntPtr<TupleSource> ProtocolBase::RunQueryImpl(const RawQuery &, const std::vector<MetadataRecord> &)
{
    ThrowNotSupported(u"RunQuery");
}

void ProtocolBase::EnsureSession()
{
    if (m_sessionReady)
        return;
    // The flag goes up before the steps run, so a call that comes back here from inside one of
    // them returns at once and does not start the sequence again.
    m_sessionReady = true;
    try {
        InitSession();
        EstablishIsolationLevel();
        EstablishInitialSQL();
    } catch (...) {
        // A failed step takes the flag down again, so the next call repeats the whole sequence
        // from InitSession, including steps that had succeeded.
        m_sessionReady = false;
        throw;
    }
}

void ProtocolBase::EstablishInitialSQL()
{
    EstablishInitialSQLImpl(TString(u"ProtocolBase::EstablishInitialSQL"));
}

void ProtocolBase::ReadStatistics(const AttributeMap &, std::vector<MetadataRecord> &)
{ }

void ProtocolBase::SetIsolationLevelViaSQL(int)
{ }

TString ProtocolBase::GetServerVersionString()
{
    return TString();
}

void ProtocolBase::BeginTransaction()
{
    ThrowNotSupported(u"transactions");
}

void ProtocolBase::CommitTransaction()
{
    ThrowNotSupported(u"transactions");
}

void ProtocolBase::RollbackTransaction()
{
    ThrowNotSupported(u"transactions");
}

AttributeMap ProtocolBase::GetConnectionInfo(bool includeSecrets) const
{
    // The map is returned by value, and that copy is made before the lock is released, so the
    // caller's map is unaffected by later changes.
    std::lock_guard<std::mutex> lock(m_attributesMutex);
    if (includeSecrets)
        return m_attributes;
    return ConnectionSecrets::Redact(m_attributes);
}

TString ProtocolBase::GetConnectionAttribute(const TString &name) const
{
    std::lock_guard<std::mutex> lock(m_attributesMutex);
    return LookupString(m_attributes, name);
}

void ProtocolBase::SetConnectionAttribute(const TString &name, const TString &value)
{
    std::lock_guard<std::mutex> lock(m_attributesMutex);
    m_attributes[name] = value;
}

void ProtocolBase::SetConnectionInfo(const AttributeMap &attributes)
{
    std::lock_guard<std::mutex> lock(m_attributesMutex);
    // Replaces the whole map: attributes set earlier one at a time are gone unless the new map has
    // them too.
    m_attributes = attributes;
}

void ProtocolBase::SetCapability(int capability, bool on)
{
    m_capabilities[capability] = on;
}

std::optional<bool> ProtocolBase::GetCapability(int capability) const
{
    const auto found = m_capabilities.find(capability);
    // A capability that was never set gives no value, which keeps it apart from one set to off.
    if (found == m_capabilities.end())
        return std::nullopt;
    return found->second;
}

void ProtocolBase::PurgeCachedData()
{
    if (m_purgeFailure) {
        const std::function<void()> failure = std::move(m_purgeFailure);
        // The hook works once. It is moved out and the member set to null before the call, because
        // a moved-from function has an unspecified state and the call may throw. If it throws, the
        // cached values stay and the next purge clears them.
        m_purgeFailure = nullptr;
        failure();
    }
    m_cachedValues.clear();
}

std::optional<TString> ProtocolBase::GetCachedValue(const TString &key) const
{
    const auto found = m_cachedValues.find(key);
    if (found == m_cachedValues.end())
        return std::nullopt;
    return found->second;
}

void ProtocolBase::LogConnection() const
{
    // typeid on the object gives its dynamic type, so the line names the connector's class and not
    // this base.
    LogMessage(TLog::Information,
        TString(u"Protocol ") + ReadableTypeName(typeid(*this)) + u" connected: " +
            DescribeAttributes(GetConnectionInfo()));
}

void ProtocolBase::EstablishInitialSQLImpl(const TString &caller)
{
    const TString initialSQL = GetConnectionAttribute(DataConnectionAttrs::attrInitialSQL);
    // Only the test uses the trimmed text; the statement is sent as it was written.
    if (initialSQL.trimmed().empty())
        return;
    DoExecuteQuery(caller, initialSQL, QC_PROBE, true);
}

void ProtocolBase::DoExecuteQuery(
    const TString &caller, const TString &statement, QueryCategory category, bool isCancellable)
{
    LogMessage(TLog::Debug, caller + u": executing a statement");
    // Any result is dropped: the statement runs for its effect on the session, and a failure
    // reaches the caller as an exception.
    RunQuery(RawQuery(statement, category, true, false, false, isCancellable), {});
}

void ProtocolBase::ExecuteSQLImmediate(const TString &statement)
{
    RunQuery(RawQuery(statement, QC_PROBE, true, false, false, true), {});
}

bool ProtocolBase::CheckConnectOnThread(const AttributeMap &attributes)
{
    // An explicit no or yes, in any letter case, settles the matter. A missing attribute or any
    // other text, such as "maybe", falls through to the wait handler test.
    const TString requested = LookupString(attributes, attrConnectOnThread);
    if (requested.EqualsNoCase(DataConnectionAttrs::valueNoAttr))
        return false;
    if (requested.EqualsNoCase(DataConnectionAttrs::valueYesAttr))
        return true;
    // Only a wait handler can govern a connect made on a task; without one a task gains nothing.
    return static_cast<bool>(AsyncTask::TLS::Get().GetWaitHandler());
}

bool ProtocolBase::MatchesConnectionAttr(const AttributeMap &left, const AttributeMap &right)
{
    return left == right;
}

bool ProtocolBase::Prefer32BitDrivers()
{
    return OdbcDrivers::Prefer32BitDrivers();
}

void ProtocolBase::ConfigureDatabase(const AttributeMap &attributes)
{
    // A name of blanks counts as none. When there is a name, this base version does nothing
    // further.
    if (LookupString(attributes, DataConnectionAttrs::attrDatabase).trimmed().empty())
        throw DataSourceException(TString(u"The connection names no database to configure."));
}

void ProtocolBase::ThrowNotSupported(const char16_t *operation) const
{
    throw DataSourceException(
        TString(u"The ") + ReadableTypeName(typeid(*this)) + u" protocol does not support " + operation + u".",
        kUnsupportedOperation);
}

namespace {

std::int64_t SteadyMicroseconds()
{
    // The steady clock does not follow changes to the system time, so the difference of two
    // readings is never negative.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void PostQueryReport(RefCntPtr<RefCntObject> report)
{
    if (SessionContext::HasSessionContext())
        SessionContext::Get().GetObservable().Notify(report);
}

} // namespace

ProtocolBase::QueryReporter::QueryReporter(const ProtocolBase &protocol, RawQuery query)
    : m_protocolId(protocol.GetProtocolId()), m_query(std::move(query)), m_startMicroseconds(SteadyMicroseconds())
{
    // An observer's failure here reaches the caller, and no end report follows, because an object
    // whose constructor threw is never destroyed.
    PostQueryReport(new Report(m_protocolId, m_query, false, 0));
}

ProtocolBase::QueryReporter::~QueryReporter()
{
    // A destructor may run while a failure unwinds: an observer's own failure is only logged.
    try {
        // The end report uses only what the constructor stored, not the protocol itself. The
        // division drops the fraction: 2999 microseconds are reported as 2 milliseconds.
        PostQueryReport(new Report(m_protocolId, m_query, true, (SteadyMicroseconds() - m_startMicroseconds) / 1000));
    } catch (const std::exception &failure) {
        LogMessage(TLog::Warning,
            TString(u"ProtocolBase::QueryReporter: a report failed: ") + TString::fromUtf8(failure.what()));
    }
}
