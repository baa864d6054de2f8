/*
 * Opens an Oracle session while the object is being constructed, keeps what it learns about that
 * session, and runs queries on it. The constructor works in a fixed order: settings,
 * impersonation, client library path, log-on, then the session's own properties. The version text,
 * NLS parameters, collation and locale found there are used afterwards by RunQueryImpl and by the
 * catalogue methods. An exception from the log-on or from a required read leaves the constructor,
 * so no half-connected object remains. The static methods need no session: they normalise
 * attributes, name the customisable capabilities and look for the client library.
 */
#include "connectors/oracle/OCIProtocol.h"

#include "connectors/oracle/OCIProxy.h"
#include "connectors/oracle/OCIQueryTask.h"
#include "connectors/oracle/OCITupleSource.h"
#include "connectors/oracle/ORAResults.h"
#include "connectors/oracle/OracleDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TLibrary.h"
#include "platform/corcore/TSettings.h"
#include "platform/corcore/TSystem.h"
#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/ConnectionSecrets.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ImpersonationContext.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cormixins/OracleConnectString.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <memory>
#include <optional>

namespace {

constexpr const char16_t *kConstructorTag = u"OCIProtocol::OCIProtocol";
// The settings group the client layer reads its row chunk sizes from.
constexpr int kOracleSettingsGroup = 4;

constexpr std::uint32_t kNoUserEnvironmentText = 578274229;
constexpr std::uint32_t kOracleHomeMissingText = 525282302;
constexpr std::uint32_t kIntegratedRefusedText = 1081364996;
constexpr std::uint32_t kRunningQueryCaption = 803253676;

// Capabilities the constructor states, in order.
constexpr std::pair<int, bool> kCapabilityDefaults[] = {
    {315, true}, {316, true}, {317, false}, {266, true}, {265, false}, {15, true}};
// The capabilities a data source's customisations may override.
constexpr int kAllowableCustomizations[] = {14, 26, 310, 312, 313, 315, 316, 317};

// The USERENV parameters: the first is read after log-on, the rest only with their detail tag on.
constexpr const char16_t *kUserEnvironmentNames[] = {u"LANGUAGE", u"TERMINAL", u"SESSIONID", u"INSTANCE", u"ENTRYID",
    u"ISDBA", u"NLS_TERRITORY", u"NLS_CURRENCY", u"NLS_CALENDAR", u"NLS_DATE_FORMAT", u"NLS_DATE_LANGUAGE", u"NLS_SORT",
    u"CURRENT_USER", u"CURRENT_USERID", u"SESSION_USER", u"SESSION_USERID", u"PROXY_USER", u"PROXY_USERID",
    u"DB_DOMAIN", u"DB_NAME", u"HOST", u"OS_USER", u"EXTERNAL_NAME", u"IP_ADDRESS", u"NETWORK_PROTOCOL", u"BG_JOB_ID",
    u"FG_JOB_ID", u"AUTHENTICATION_TYPE", u"AUTHENTICATION_DATA", u"CURRENT_SQL", u"CLIENT_IDENTIFIER",
    u"GLOBAL_CONTEXT_MEMORY", nullptr};

// The order matters twice: ReadAllNLSParameters lets a later view overwrite an earlier one, so the
// session's values win, and ForceBinarySort picks the session view by its index 2.
constexpr const char16_t *kNLSViews[] = {
    u"nls_database_parameters", u"nls_instance_parameters", u"nls_session_parameters"};

// The external type of a value fetched as text.
constexpr ub2 kTextBindType = 5;

void LogWithTag(TLog::Severity severity, const TString &text)
{
    LogMessage(severity, TString(kConstructorTag) + text);
}

[[noreturn]] void ThrowNoUserEnvironment()
{
    throw DataSourceException(LookupTStr(kNoUserEnvironmentText), DataSourceExceptionTypes::kGeneral);
}

// A library file that exists in the folder, as DetectDriverBitness looks for it.
bool LibraryIn(const TPath &folder, const TString &library)
{
    return !folder.IsEmpty() && FileExists(folder / TPath(library));
}

// Finding nothing gives nullopt rather than a default, so DetectDriverBitness can go on to its
// next pair of folders. The preference for 32-bit drivers counts only when both libraries exist:
// with the 64-bit one alone the answer is 64-bit whatever the preference says.
std::optional<DriverBitness> DecideBitness(bool has64, bool has32)
{
    if (has64)
        return has32 && ProtocolBase::Prefer32BitDrivers() ? DriverBitness32 : DriverBitness64;
    if (has32)
        return DriverBitness32;
    return std::nullopt;
}

} // namespace

OCIProtocol::OCIProtocol(const AttributeMap &attributes) : Protocol(attributes)
{
    for (const auto &[capability, on] : kCapabilityDefaults)
        SetCapability(capability, on);
    // The impersonation step below changes the attributes, so the work is done on a copy. This
    // copy, not the argument, becomes the connection info at the end.
    AttributeMap local = attributes;

    // Written ahead of the log-on, so the sizes are in place before the client layer does any work
    // for this connection.
    WriteRowChunkSizes(local);

    const TString connect = FormatOracleConnectString(local);
    LogMessage(TLog::Information, TString(kConstructorTag) + u"Connecting to " + connect + u", via OCI.");

    const bool server = AppConfig::GetInstance().IsServer();
    // This runs before the authentication mode is looked up below, so whatever it writes into the
    // copy is seen by that test.
    if (server && DataConnectionAuthentication::MustImpersonate(local))
        DataConnectionAuthentication::SetImpersonateCurrentUser(local, true);
    const TString oracleHome = TSystem::EnvironmentString(TString(u"ORACLE_HOME"));

    // The log-on below runs as the impersonated user: a map that names no valid user is refused
    // here, before any context or log-on, not only later in InitSession.
    std::unique_ptr<ImpersonationContext> impersonation;
    if (server &&
        LookupString(local, DataConnectionAttrs::attrWorkgroupAuthMode) ==
            DataConnectionAuthentication::valueAuthModeKerberosImpersonate) {
        DataConnectionAuthentication::ValidateImpersonationAttributes(local);
        const TString user = LookupString(local, DataConnectionAttrs::attrImpersonateUser);
        LogWithTag(TLog::Information, u"ImpersonateUser: " + user);
        // The pointer is declared outside this block, so the context lasts until the constructor
        // ends and covers Logon and ReadSession. A plain local here would end at the brace, before
        // the log-on.
        impersonation = std::make_unique<ImpersonationContext>(user);
    }

    // The path has to be set before Logon, the first step that reaches the server through the
    // client library. When the variable is empty no path is set, and Logon receives the empty
    // string so that it can mention this if an integrated log-on is refused.
    if (!oracleHome.empty()) {
        LogWithTag(TLog::Information, u" ORACLE_HOME = " + oracleHome);
        // The client library of an installed Oracle client: lib/libclntsh.so under its home.
        OCIProxy::SetFullPath(
            (TPath(oracleHome) / TPath(u"lib") / TPath(TLibrary::NormalizeLibPath(u"oci"))).NativeString());
    }

    Logon(connect, local, oracleHome);
    // Virtual calls made from here, such as LoadServerVersion, run this class's versions even when
    // a derived object is being built, because the derived part does not exist yet.
    ReadSession();

    // The info is stored, read back, normalised and stored again, so the normalisation works on
    // what the base class holds and not on the local map.
    SetConnectionInfo(local);
    AttributeMap normalized = GetConnectionInfo();
    Protocol::NormalizeConnectionAttributes(normalized);
    SetConnectionInfo(normalized);
    LogConnection();
}

OCIProtocol::~OCIProtocol()
{
    // An exception leaving a destructor would end the process, so a failed purge is only logged
    // and the session is still released. The purge runs first, while m_session is still set.
    try {
        PurgeCachedData();
    } catch (...) {
        LogMessage(TLog::Warning, TString(u"OCIProtocol::~OCIProtocol: the cached data could not be purged"));
    }
    // The session moves to a local and the member is emptied before the local lets go of it, so
    // code that runs during the release finds no session in this object.
    RefCntPtr<OCIWrapper::ORASession> session = std::move(m_session);
    m_session.reset();
    session.reset();
    GetWeakPointer()->Clear();
}

// Both keys are written for each connection, also when the attributes lack them: 0 is then stored,
// which replaces a value that an earlier connection left in these shared settings. For example
// "5000" stores 5000, while "abc" and "2147483648" store 0; 2147483647 is the largest count
// accepted.
void OCIProtocol::WriteRowChunkSizes(const AttributeMap &attributes)
{
    for (const char16_t *key : {OracleConstants::fetchRowChunkSize, OracleConstants::exportRowChunkSize}) {
        const TString value = LookupString(attributes, key);
        unsigned rows = 0;
        if (!value.empty()) {
            LogWithTag(TLog::Information,
                TString(u" customize ") +
                    (key == OracleConstants::fetchRowChunkSize ? u"fetchRowChunkSize:" : u"exportRowChunkSize:") +
                    value);
            bool ok = false;
            rows = value.trimmed().toUInt(&ok, 10);
            // A value that is no row count, or one too large for the client layer, keeps its default.
            if (!ok || rows > 0x7fffffffu) {
                LogWithTag(TLog::Warning, TString(u" the customisation is no row count: ") + key);
                rows = 0;
            }
        }
        TSettings::SetUintValue(kOracleSettingsGroup, TString(key), rows);
    }
}

// Integrated log-on passes only the connect string; otherwise the user name and password go with
// it. m_session is assigned only once the log-on has returned, so it stays unset after an
// exception.
void OCIProtocol::Logon(const TString &connect, const AttributeMap &attributes, const TString &oracleHome)
{
    const bool integrated =
        LookupString(attributes, DataConnectionAttrs::attrAuthentication) == OracleConstants::valueAuthIntegrated;
    try {
        if (integrated) {
            m_session = OCIWrapper::ORASession::Logon(connect.c_str());
            return;
        }
        const TString user = LookupString(attributes, DataConnectionAttrs::attrUsername);
        const TString password = LookupString(attributes, DataConnectionAttrs::attrPassword);
        m_session = OCIWrapper::ORASession::Logon(connect.c_str(), user.c_str(), password.c_str());
    } catch (DataSourceException &failure) {
        // The exception is caught by non-const reference and rethrown with a bare throw, so texts
        // added here travel with the original failure. Each text goes to the front, which puts the
        // refusal ahead of the note on the missing ORACLE_HOME.
        if (integrated && failure.GetType() == DataSourceExceptionTypes::kAuthenticationFailure) {
            if (oracleHome.empty())
                failure.StackMessageFront(LookupTStr(kOracleHomeMissingText));
            failure.StackMessageFront(LookupTStr(kIntegratedRefusedText));
        }
        throw;
    }
}

void OCIProtocol::ReadSession()
{
    // The version has to be loaded first: the log line and the version comparison below both draw
    // on m_serverVersion.
    LoadServerVersion();
    LogMessage(TLog::Information, TString(u"Connect:  Successful connection to ") + GetServerVersionString());
    if (GetServerVersionNumber() < OracleConstants::sVersion10g)
        m_session->m_numbersAsDouble = false;

    TString sessionId;
    QueryUserEnvironment(TString(u"SESSIONID"), sessionId, TLog::Information);
    SetSessionID(sessionId);
    // Session id 4711, for example, gives the prefix "sid:4711_".
    SetGUIDPrefix(u"sid:" + sessionId + u"_");
    // EnumerateTablesImpl needs this later: it adds the current schema to a listing that includes
    // system tables.
    m_currentSchema = QueryUserEnvironment(TString(u"CURRENT_SCHEMA"));
    TString language;
    // The language is read for the log alone and the local string is then dropped. A failed read
    // still ends the connection attempt, because QueryUserEnvironment throws.
    QueryUserEnvironment(TString(kUserEnvironmentNames[0]), language, TLog::Information);
    LogUserEnvironment();

    // ForceBinarySort tests the parameters just read and may change them, so the collation has to
    // be derived after both calls. Taken earlier, it could describe a sort order the session no
    // longer uses.
    ReadAllNLSParameters();
    ForceBinarySort();
    m_localeDB = new LocaleDB(LocaleDB::Invariant);
    m_collation = OracleDialect::Singleton()->GetCollationFromNLSSort(m_nlsParameters[u"NLS_SORT"]);
    LogMessage(TLog::Information, u"Collation for connection: " + m_collation.GetDescription());
}

void OCIProtocol::LogUserEnvironment()
{
    // Each name costs a query of its own, so nothing is read unless the tag is on. The loop starts
    // at 1 because ReadSession has already read the first name, and it stops at the nullptr that
    // closes the table.
    if (!IsDetailTagOn(LogDetail::OracleUserEnvironment))
        return;
    // The platform's severity 7 of these lines is below information: they go out at debug.
    for (std::size_t index = 1; kUserEnvironmentNames[index]; ++index) {
        TString value;
        QueryUserEnvironment(TString(kUserEnvironmentNames[index]), value, TLog::Debug);
    }
}

VersionNumber OCIProtocol::GetServerVersionNumber()
{
    // The number is parsed anew on each call from the stored text, in which ParseVersionBanner
    // puts the version ahead of the product.
    return VersionNumber(m_serverVersion, u'.', u'-');
}

void OCIProtocol::InitSession()
{
    Protocol::InitSession();
    // This checks the stored connection info whether or not the program is a server, whereas the
    // constructor checks its own map only for Kerberos impersonation on a server.
    DataConnectionAuthentication::ValidateImpersonationAttributes(GetConnectionInfo());
}

void OCIProtocol::EstablishInitialSQL()
{
    EstablishInitialSQLImpl(TString(u"OCIProtocol::EstablishInitialSQL"));
}

void OCIProtocol::EstablishIsolationLevel()
{
    const std::optional<int> level = GetIsolationLevelCapability(TString(u"OCIProtocol::EstablishIsolationLevel"));
    // A level that is not stated counts as Unspecified, so it passes the check and no SQL is sent.
    // A stated level outside the three named here ends in a logic exception before any statement
    // reaches the server.
    const int il = level.value_or(BaseDialect::Unspecified);
    if (il != BaseDialect::Unspecified && il != BaseDialect::ReadCommitted && il != BaseDialect::Serializable)
        ThrowLogicException(TString(__FILE__), __LINE__,
            TString(u"(il == BaseDialect::Unspecified) || (il == BaseDialect::ReadCommitted) || "
                    u"(il == BaseDialect::Serializable)"));
    if (level)
        SetIsolationLevelViaSQL(il);
}

void OCIProtocol::SetIsolationLevelViaSQL(int level)
{
    // The dialect is tested here because GetDialect throws when none is set; without a dialect the
    // request is dropped instead. An empty statement from the dialect is likewise not sent.
    if (level == BaseDialect::Unspecified || !GetBaseDialect())
        return;
    const TString statement = GetDialect()->FormatSetIsolationLevel(static_cast<BaseDialect::IsolationLevel>(level));
    if (!statement.empty())
        DoExecuteQuery(TString(u"OCIProtocol::SetIsolationLevelViaSQL"), statement, QC_PROBE, true);
}

void OCIProtocol::SetAllowableCustomizations()
{
    for (int capability : kAllowableCustomizations)
        m_allowableCustomizations.insert(capability);
}

std::set<TString> OCIProtocol::GetAllowableCustomizationNames()
{
    std::set<TString> names;
    for (int capability : kAllowableCustomizations) {
        // A capability without a stated name cannot be customised by name.
        const TString name = DataSourceCapabilityNames::Singleton()->GetName(capability);
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

const SQLDialect *OCIProtocol::GetDialect()
{
    // A dynamic_cast of null yields null, so a missing dialect and one that is no SQLDialect end
    // in the same exception. Callers can therefore use the result without testing it.
    const auto *sql = dynamic_cast<const SQLDialect *>(GetBaseDialect());
    if (!sql)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"sql"));
    return sql;
}

// The name is put between the quotes as it stands, so it must be a plain USERENV parameter name.
// The answer must be a row with exactly one text column; otherwise the method throws and value
// keeps its old content. The statement itself is logged only on failure.
void OCIProtocol::QueryUserEnvironment(const TString &name, TString &value, TLog::Severity severity)
{
    const TString sql = TFormatString(u"SELECT SYS_CONTEXT ('USERENV', '%1') FROM DUAL").arg(name);
    RefCntPtr<OCIWrapper::ORAResults> results = m_session->Prepare(sql, false)->Execute();
    if (!results || !results->Next()) {
        Protocol::LogCommand(sql, AttributeMap());
        LogMessage(severity, TFormatString(u"No results getting user parameter '%1'\n").arg(name));
        // The flush comes before the exception, so the lines that explain the failure are written
        // out even if the caller gives up.
        LogFlush();
        ThrowNoUserEnvironment();
    }
    const std::vector<OCIWrapper::ORAColumnInfo> &columns = results->GetColumns();
    if (columns.size() != 1 || columns[0].bindType != kTextBindType) {
        Protocol::LogCommand(sql, AttributeMap());
        LogMessage(severity, TFormatString(u"Results for user parameter '%1' have wrong shape\n").arg(name));
        LogFlush();
        ThrowNoUserEnvironment();
    }
    // A null is not a failure: value becomes empty and the connection goes on.
    value = results->IsNull(0) ? TString() : TString(results->GetString(0));
    LogMessage(severity, TFormatString(u"Oracle USERENV variable: %1 = %2").arg(name).arg(value));
}

TString OCIProtocol::QueryUserEnvironment(const TString &name)
{
    TString value;
    QueryUserEnvironment(name, value, TLog::Information);
    return value;
}

// "Oracle Database 10g Release 10.2.0.1.0 - Production" is first split at "Release", then the
// right half at "-", which gives "10.2.0.1.0 - Oracle Database 10g (Production)". If either split
// yields fewer than two pieces, version stays empty and the banner is returned unchanged.
TString OCIProtocol::ParseVersionBanner(const TString &banner)
{
    TString version;
    const std::vector<TString> release = SplitString(banner, TString(u"Release"), TString());
    if (release.size() > 1) {
        const std::vector<TString> pieces = SplitString(release[1], TString(u"-"), TString());
        if (pieces.size() > 1)
            version = TFormatString(u"%1 - %2 (%3)")
                          .arg(pieces[0].trimmed())
                          .arg(release[0].trimmed())
                          .arg(pieces[1].trimmed());
    }
    return version.empty() ? banner : version;
}

void OCIProtocol::LoadServerVersion()
{
    const TString sql(u"SELECT * FROM V$VERSION WHERE ROWNUM=1");
    Protocol::LogCommand(sql, AttributeMap());
    RefCntPtr<OCIWrapper::ORAResults> results = m_session->Prepare(sql, false)->Execute();
    if (!results || !results->Next() || results->GetColumns().empty()) {
        LogMessage(TString(u"No results getting server version\n"));
        LogFlush();
        // Unlike a failed USERENV read this does not throw: connecting goes on with this text as
        // the version string.
        m_serverVersion = TString(u"Query failed");
        return;
    }
    m_serverVersion = ParseVersionBanner(results->IsNull(0) ? TString() : TString(results->GetString(0)));
}

void OCIProtocol::ReadNLSParameters(const TString &view)
{
    const TString sql = u"SELECT PARAMETER, VALUE FROM " + view;
    RefCntPtr<OCIWrapper::ORAResults> results = RunCatalogQuery(sql);
    if (!results)
        return;
    if (results->GetColumns().size() < 2)
        throw DataSourceException(u"The NLS view read too few columns: " + sql, DataSourceExceptionTypes::kGeneral);
    while (results->Next()) {
        const TString name = results->IsNull(0) ? TString() : TString(results->GetString(0));
        const TString value = results->IsNull(1) ? TString() : TString(results->GetString(1));
        // Assignment overwrites, so the view read last decides a parameter that occurs in several.
        // A null value is stored as an empty string and overwrites as well.
        m_nlsParameters[name] = value;
        LogMessage(u"Oracle NLS variable: Source: " + view + u" variable: " + name + u" = " + value);
    }
}

void OCIProtocol::ReadAllNLSParameters()
{
    // With NLS_SORT as BINARY in the database view and GERMAN in the session view, the map ends up
    // with GERMAN.
    for (const char16_t *view : kNLSViews)
        ReadNLSParameters(TString(view));
}

void OCIProtocol::ForceBinarySort()
{
    // If no view reported NLS_SORT, the lookup creates an empty entry. That does not equal BINARY,
    // so the session is altered in this case too.
    if (m_nlsParameters[u"NLS_SORT"].EqualsNoCase(u"BINARY"))
        return;
    for (const char16_t *statement : {u"ALTER SESSION SET NLS_COMP=BINARY", u"ALTER SESSION SET NLS_SORT=BINARY"}) {
        Protocol::LogCommand(TString(statement), AttributeMap());
        m_session->Prepare(TString(statement), true)->Execute();
    }
    // The session view is read again so that the map shows the order now in force; ReadSession
    // derives the collation from it.
    ReadNLSParameters(TString(kNLSViews[2]));
}

RefCntPtr<OCIWrapper::ORAResults> OCIProtocol::RunCatalogQuery(const TString &sql)
{
    Protocol::LogCommand(sql, AttributeMap());
    // Catalogue statements are executed directly, without the task and progress caption that
    // RunQueryImpl uses.
    return m_session->Prepare(sql, false)->Execute();
}

RefCntPtr<TupleSource> OCIProtocol::RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    EnsureSession();
    try {
        Protocol::LogCommand(query.GetQueryString(), AttributeMap(), ConnectionSecrets::Values(GetConnectionInfo()));
        RefCntPtr<OCIExecuteQueryTask> task(
            new OCIExecuteQueryTask(m_session->Prepare(query.GetQueryString(), query.IsCommand()), this));
        // The task's results are taken only after this call has returned.
        AsyncTaskSvc::ExecuteTaskWithProgress(LookupTStr(kRunningQueryCaption), task, 0);
        RefCntPtr<OCIWrapper::ORAResults> results = task->GetResults();
        // A command has been executed by now but has no rows to offer, so the caller gets a null
        // source and must expect it.
        if (query.IsCommand())
            return RefCntPtr<TupleSource>();
        return new OCITupleSource(std::move(results), columns, m_collation, m_localeDB);
    } catch (const DataSourceException &failure) {
        // Only a link failure marks the connection as disconnected. Other data source errors leave
        // that state alone, and in both cases the exception goes on to the caller.
        if (failure.GetType() == DataSourceExceptionTypes::kLinkFailure) {
            LogMessage(TLog::Warning, TFormatString(u"Disconnect Exception: %1.").arg(failure.GetMessage()));
            SetDisconnected(true);
        }
        throw;
    }
}

void OCIProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<const char16_t *> keys{DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer,
        DataConnectionAttrs::attrAuthentication, DataConnectionAttrs::attrInitialSQL};
    // Integrated connections carry no user name or password into the normalised map, even if the
    // input holds them.
    if (LookupString(attributes, DataConnectionAttrs::attrAuthentication) != OracleConstants::valueAuthIntegrated) {
        keys.push_back(DataConnectionAttrs::attrUsername);
        keys.push_back(DataConnectionAttrs::attrPassword);
    }
    for (const char16_t *key :
        {DataConnectionAttrs::attrPort, OracleConstants::attrService, DataConnectionAttrs::attrProtocolCustomizations})
        keys.push_back(key);
    // This comes before the map is rebuilt, so what it changes in the attributes is picked up by
    // the copy below.
    DataConnectionAuthentication::SetImpersonateAttributes(attributes, keys);
    AttributeMap normalized;
    // The map is rebuilt from the key list: an attribute that is not listed is dropped, and a
    // listed one is present afterwards even if the input lacked it.
    for (const char16_t *key : keys)
        normalized[key] = LookupString(attributes, key);
    attributes = std::move(normalized);
}

DriverBitness OCIProtocol::DetectDriverBitness(const AttributeMap &)
{
    const TString library = TLibrary::NormalizeLibPath(u"oci");
    const TPath programFolder = GetModuleDirectory(nullptr);
    // The 64-bit library is expected beside the program and the 32-bit one in the neighbouring
    // folder bin32. If only bin32 holds it, the search ends here with the 32-bit answer.
    if (const auto found = DecideBitness(
            LibraryIn(programFolder, library), LibraryIn(programFolder.Parent() / TPath(u"bin32"), library)))
        return *found;
    // Without leave to use alternative paths the search stops, and 64-bit is assumed although no
    // library was found.
    if (!AppConfig::GetInstance().GetAllowAltPathsFlag())
        return DriverBitness64;
    const TPath support = JoinPath(AppConfig::GetInstance().GetCorvaneSupportPath(), TString(u"oracle"));
    if (const auto found = DecideBitness(
            LibraryIn(support / TPath(u"redist64"), library), LibraryIn(support / TPath(u"redist"), library)))
        return *found;
    return DriverBitness64;
}

std::set<DataConnectionDiagnostics::DriverDetails> OCIProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    DataConnectionDiagnostics::DriverDetails details;
    details.driverName = TString(u"OraOLEDB.Oracle");
    details.minimumVersion = VersionNumber(0, 0, 0);
    details.kind = 1;
    return {details};
}
