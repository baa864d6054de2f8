/*
 * Opens and closes an ODBC link, runs statements on it, and removes known secrets from what the
 * driver says before logging it. Open checks the connect string, connects, and settles whether
 * text travels as UTF-16 or UTF-8. After that each query or command gets a statement of its own,
 * and a result that stays open is handed on in a tuple source that owns its statement. Registered
 * statements are kept as raw pointers under m_statementsMutex, so that Cancel can reach the
 * running one and Disconnect can release their handles before the link ends.
 */
#include "platform/cordata/OdbcConnection.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/OdbcDiagnostics.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/OdbcErrorMap.h"
#include "platform/cordata/OdbcStatement.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corquery/MetadataRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>

namespace {

// Shared by all connections of the process, hence the lock. LoadVersionDetails puts a version
// found here in place of the driver's own; details a connection has already cached do not change.
std::mutex g_testDriverVersionsMutex;
std::map<TString, TString> g_testDriverVersions;

// Returns a copy, so the text stays valid after the lock is gone even if the entry is erased.
std::optional<TString> TestDriverVersion(const TString &driverName)
{
    std::lock_guard<std::mutex> lock(g_testDriverVersionsMutex);
    const auto found = g_testDriverVersions.find(driverName);
    if (found == g_testDriverVersions.end())
        return std::nullopt;
    return found->second;
}

// Info texts longer than this are not real answers; the buffer grows to it.
constexpr SQLSMALLINT kMaxInfoBytes = 8192;

// Joins the secret values found in the connect string with those the caller names. Empty ones are
// left out, as they hold no text to hide.
std::vector<TString> SecretsOf(const TString &connectString, const std::vector<TString> &more)
{
    std::vector<TString> secrets = SecretRedaction::SecretValuesOf(connectString);
    for (const TString &secret : more) {
        if (!secret.empty())
            secrets.push_back(secret);
    }
    return secrets;
}

// Without records nothing is logged, not even the prefix. Scrub runs before Describe, because a
// driver's message may repeat parts of the connect string.
void LogRecords(TLog::Severity severity, const TString &prefix, const std::vector<OdbcDiagRecord> &records,
    const std::vector<TString> &secrets)
{
    if (records.empty())
        return;
    LogMessage(severity, prefix + u"\n" + OdbcDiagnostics::Describe(OdbcDiagnostics::Scrub(records, secrets)));
}

// SQLGetInfoW text; empty when the driver gives no answer.
std::optional<TString> TryGetInfoText(OdbcApi &api, SQLHDBC handle, SQLUSMALLINT infoType)
{
    std::vector<SQLWCHAR> buffer(256);
    for (;;) {
        // SQLGetInfoW counts in bytes while the buffer counts in SQLWCHAR units, so lengths are
        // converted both ways below.
        SQLSMALLINT lengthBytes = 0;
        const SQLSMALLINT bufferBytes = static_cast<SQLSMALLINT>(buffer.size() * sizeof(SQLWCHAR));
        const SQLRETURN result = api.GetInfoW(handle, infoType, buffer.data(), bufferBytes, &lengthBytes);
        if (!SQL_SUCCEEDED(result))
            return std::nullopt;
        // The reported length leaves out the terminator, so an answer fits only if it is strictly
        // shorter than the buffer. With two-byte units the first buffer has 512 bytes; an answer
        // of 600 bytes leads to a second try with 301 units, or 602 bytes, where 600 fits. Each
        // retry is larger than the last, and the upper limit ends the loop.
        if (lengthBytes < bufferBytes || bufferBytes >= kMaxInfoBytes) {
            // A negative length counts as 0 and gives an empty text. At the size limit the text is
            // cut to the buffer less its terminator.
            const long long units = std::max<SQLSMALLINT>(lengthBytes, 0) / static_cast<long long>(sizeof(SQLWCHAR));
            return OdbcText::Out(buffer.data(), std::min<long long>(units, buffer.size() - 1));
        }
        buffer.assign(std::min<std::size_t>(lengthBytes / sizeof(SQLWCHAR) + 1, kMaxInfoBytes / sizeof(SQLWCHAR)), 0);
    }
}

// The first blank-separated word: servers add build notes after the version ("15.18 (Debian …)").
VersionNumber ParseDbmsVersion(const TString &text)
{
    // Trimming comes first: a leading blank would make the first word empty, and the version with
    // it.
    const TString trimmed = text.trimmed();
    const std::size_t blank = trimmed.find(u' ');
    return VersionNumber(blank == TString::npos ? trimmed : trimmed.left(blank), u'.', u'-');
}

} // namespace

// Takes a handle that is already connected; m_connected starts true so that the destructor ends
// the link.
OdbcConnection::OdbcConnection(OdbcHandle handle, std::vector<TString> secrets)
    : m_handle(std::move(handle)), m_connected(true), m_secrets(std::move(secrets))
{ }

OdbcConnection::~OdbcConnection()
{
    Disconnect();
}

RefCntPtr<OdbcConnection> OdbcConnection::Open(
    const OdbcEnvironment &environment, const TString &connectString, const OdbcConnectOptions &options)
{
    // Gathered before anything is logged, since the log lines and the error message below all need
    // them.
    const std::vector<TString> secrets = SecretsOf(connectString, options.secrets);
    // Logs and messages get only this text; the full connectString goes to the check and to the
    // driver.
    const TString shown =
        SecretRedaction::ScrubSecretValues(SecretRedaction::RedactConnectString(connectString), secrets);
    LogMessage(TLog::Debug, u"OdbcConnection::Open: connecting with \"" + shown + u"\"");
    // The check comes before a connection handle is made, so a refused string never reaches
    // DriverConnectW. The exception is caught only to be logged and goes on unchanged.
    try {
        OdbcDrivers::CheckConnectString(environment, connectString);
    } catch (const CorvaneException &refused) {
        LogMessage(TLog::Warning, u"OdbcConnection::Open: refused: " + refused.CollateMessagesForLog());
        throw;
    }

    OdbcApi &api = environment.Api();
    OdbcHandle handle = environment.NewConnection();
    // The login time-out has to be set before connecting to have an effect. Zero or less keeps the
    // driver's default, and a driver that refuses the setting only causes a warning, as the link
    // can still be opened. The number itself travels in the pointer argument, as ODBC wants for
    // integer attributes.
    if (options.loginTimeoutSeconds > 0) {
        const SQLRETURN result = api.SetConnectAttrW(handle.Get(), SQL_ATTR_LOGIN_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(options.loginTimeoutSeconds)), 0);
        if (!SQL_SUCCEEDED(result))
            LogRecords(TLog::Warning, u"OdbcConnection::Open: the driver keeps its own login time-out:",
                OdbcDiagnostics::Collect(api, SQL_HANDLE_DBC, handle.Get()), secrets);
    }

    // No output buffer: drivers complete the string with what they read, secrets included.
    const SQLRETURN result = api.DriverConnectW(handle.Get(), nullptr, OdbcText::In(connectString),
        OdbcText::ShortLength(connectString), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // Collected right after the call, because the next call on this handle replaces the records.
    // This is done on success too: SQL_SUCCESS_WITH_INFO brings messages that are logged below.
    const std::vector<OdbcDiagRecord> records = OdbcDiagnostics::Collect(api, SQL_HANDLE_DBC, handle.Get());
    if (!SQL_SUCCEEDED(result)) {
        // Throw turns the records into a typed exception; the catch logs it and passes it on with
        // its type intact.
        try {
            OdbcErrorMap::Throw(
                records, OdbcCallPhase::Connect, u"Connecting through ODBC with \"" + shown + u"\" failed.", secrets);
        } catch (const CorvaneException &failure) {
            LogMessage(TLog::Warning, u"OdbcConnection::Open: " + failure.CollateMessagesForLog());
            throw;
        }
    }
    LogRecords(TLog::Debug, u"OdbcConnection::Open: connected; the driver says:", records, secrets);
    // The object must be held by a counted pointer before the text probe, which makes counted
    // pointers to the connection itself; without this one, the last of those to go would delete
    // it. If the probe throws, this pointer lets go and the destructor disconnects.
    RefCntPtr<OdbcConnection> connection(new OdbcConnection(std::move(handle), secrets));
    // Asked before any result is open: the answer may take a statement of its own.
    connection->UsesNarrowText();
    return connection;
}

void OdbcConnection::Disconnect() noexcept
{
    {
        // Handles are released before the link ends, since SQLDisconnect frees the statements of a
        // connection and would leave the objects with dead handles. The lock keeps a Cancel on
        // another thread from using a handle meanwhile. ReleaseHandle must not register or
        // unregister: the mutex is already held, and the set is being walked.
        std::lock_guard<std::mutex> lock(m_statementsMutex);
        for (OdbcStatement *statement : m_statements)
            statement->ReleaseHandle();
        m_activeStatement = nullptr;
    }
    // A second call, such as the destructor's after an explicit Disconnect, ends here. The flag is
    // cleared before the driver is asked, so a failed attempt is not repeated later.
    if (!m_connected)
        return;
    m_connected = false;
    if (SQL_SUCCEEDED(Api().Disconnect(Handle())))
        return;
    // An open transaction keeps the link; what it did not commit is not kept.
    Api().EndTran(SQL_HANDLE_DBC, Handle(), SQL_ROLLBACK);
    // The result is ignored: the method is noexcept and has no further step to try.
    Api().Disconnect(Handle());
}

OdbcVersionDetails OdbcConnection::LoadVersionDetails()
{
    OdbcApi &api = Api();
    // For the facts the code cannot do without: driver name and version, server name and version.
    // No answer throws here, whereas the other texts fall back to a default.
    const auto required = [&](SQLUSMALLINT infoType, const char16_t *what) {
        std::optional<TString> text = TryGetInfoText(api, Handle(), infoType);
        if (!text)
            OdbcErrorMap::ThrowFromHandle(api, SQL_HANDLE_DBC, Handle(), OdbcCallPhase::Session,
                TString(u"The ODBC driver does not tell its ") + what + u".", m_secrets);
        return *text;
    };
    OdbcVersionDetails details;
    details.driverName = required(SQL_DRIVER_NAME, u"name");
    details.driverVersionString = required(SQL_DRIVER_VER, u"version");
    // Replaced after the driver's name is known and before the text is parsed, so that the text
    // and the number both show the test version.
    if (std::optional<TString> testVersion = TestDriverVersion(details.driverName))
        details.driverVersionString = std::move(*testVersion);
    details.driverVersion = VersionNumber(details.driverVersionString, u'.', u'-');
    details.driverOdbcVersion = TryGetInfoText(api, Handle(), SQL_DRIVER_ODBC_VER).value_or(TString());
    details.dbmsName = required(SQL_DBMS_NAME, u"server's name");
    details.dbmsVersionString = required(SQL_DBMS_VER, u"server's version");
    details.dbmsVersion = ParseDbmsVersion(details.dbmsVersionString);
    // In ODBC a single blank means that quoted identifiers are not supported, so it is the fitting
    // answer for a driver that gives none.
    details.identifierQuote = TryGetInfoText(api, Handle(), SQL_IDENTIFIER_QUOTE_CHAR).value_or(TString(u" "));
    // An empty escape makes OdbcCatalog send names unescaped and rely on comparing the names that
    // come back.
    details.searchPatternEscape = TryGetInfoText(api, Handle(), SQL_SEARCH_PATTERN_ESCAPE).value_or(TString());
    // Stored only once all required answers are in; after a throw the cache is as it was, and the
    // next GetVersionDetails asks again.
    m_versionDetails = details;
    return details;
}

// The caller has to know the width of the info type: small for 16-bit answers, otherwise 32-bit.
// ODBC ignores the buffer length for numbers, so a 32-bit type asked for with small would be
// written past the 16-bit variable.
std::optional<std::uint32_t> OdbcConnection::TryGetInfoNumber(SQLUSMALLINT infoType, bool small)
{
    SQLUINTEGER wide = 0;
    SQLUSMALLINT narrow = 0;
    SQLPOINTER value = small ? static_cast<SQLPOINTER>(&narrow) : static_cast<SQLPOINTER>(&wide);
    const SQLSMALLINT bytes = small ? sizeof narrow : sizeof wide;
    if (!SQL_SUCCEEDED(Api().GetInfoW(Handle(), infoType, value, bytes, nullptr)))
        return std::nullopt;
    return small ? narrow : wide;
}

void OdbcConnection::SetDriverVersionForTesting(const TString &driverName, const TString &versionText)
{
    // The name has to be the one the driver gives for SQL_DRIVER_NAME, as that is what the lookup
    // uses. An empty version removes the entry and brings back the driver's own answer.
    std::lock_guard<std::mutex> lock(g_testDriverVersionsMutex);
    if (versionText.empty())
        g_testDriverVersions.erase(driverName);
    else
        g_testDriverVersions[driverName] = versionText;
}

// The reference leads into the cache, so a later LoadVersionDetails changes what it shows.
const OdbcVersionDetails &OdbcConnection::GetVersionDetails()
{
    if (!m_versionDetails)
        LoadVersionDetails();
    return *m_versionDetails;
}

// Decides once per connection and caches the answer. Narrow text is chosen either because the
// driver cannot give wide text at all, which the type-list probe finds out, or because it cuts
// wide text at a NUL.
bool OdbcConnection::UsesNarrowText()
{
    if (m_narrowText)
        return *m_narrowText;
    // Only a library without the wide calls is asked: some drivers run a statement on the server
    // for their type list, and a driver with them converts text itself.
    const std::optional<TString> library = TryGetInfoText(Api(), Handle(), SQL_DRIVER_NAME);
    bool narrow = false;
    if (library && OdbcDrivers::IsLoadedWithoutWideCalls(*library)) {
        OdbcStatement probe(RefCntPtr<OdbcConnection>(this), false);
        SQLWCHAR name[64];
        SQLLEN length = 0;
        // Column 1 of the type list is the type's name, a text. Only if the list opens and a row
        // arrives, but reading that text as wide fails, is the driver suspected; any other outcome
        // leaves narrow false.
        if (SQL_SUCCEEDED(Api().GetTypeInfoW(probe.Handle(), SQL_ALL_TYPES)) &&
            SQL_SUCCEEDED(Api().Fetch(probe.Handle())) &&
            !SQL_SUCCEEDED(Api().GetData(probe.Handle(), 1, SQL_C_WCHAR, name, sizeof name, &length))) {
            // The state 07006 says that the driver cannot convert to the type asked for; other
            // errors say nothing about wide text. The records are read before Close, as a further
            // call could replace them.
            const std::vector<OdbcDiagRecord> records =
                OdbcDiagnostics::Collect(Api(), SQL_HANDLE_STMT, probe.Handle());
            narrow = std::any_of(records.begin(), records.end(),
                [](const OdbcDiagRecord &record) { return record.sqlState == u"07006"; });
        }
        // Closed before CutsWideTextAtNul may run a query, since some drivers allow only one open
        // result on a link.
        probe.Close();
        if (narrow)
            LogMessage(TLog::Information,
                TString(u"OdbcConnection: the ODBC driver ") + *library +
                    u" gives no UTF-16 text; text is read and sent as UTF-8.");
    }
    // The second question, which may cost a query on the server, is asked only when the first did
    // not already choose narrow text.
    m_narrowText = narrow || CutsWideTextAtNul(library);
    return *m_narrowText;
}

bool OdbcConnection::CutsWideTextAtNul(const std::optional<TString> &library)
{
    // MariaDB's Connector/ODBC ends UTF-16 text at its first NUL and reports the shorter length;
    // its narrow text is whole, in the session's character sets, which are UTF-8 unless the
    // connection string chose others.
    if (!library || library->toLower().Find(u"maodbc") < 0)
        return false;
    // Wide until answered: the probe's own result is read through this connection.
    m_narrowText = false;
    // Becomes true only when a row arrives and both character sets are UTF-8; a missing row or a
    // failed query leaves text wide.
    bool utf8 = false;
    try {
        const RefCntPtr<OdbcTupleSource> rows =
            Execute(TString(u"SELECT @@character_set_results, @@character_set_client"));
        if (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            utf8 = true;
            // Column 0 concerns text read and column 1 text sent, and both must be UTF-8: utf8mb4
            // with latin1 gives false. A NULL becomes an empty name, which is not in the list.
            for (std::size_t column = 0; column < 2; ++column) {
                const DataValue value = row->GetDataValue(column);
                const TString set = value.IsNull() ? TString() : value.GetString().toLower();
                utf8 = utf8 && (set == u"utf8mb4" || set == u"utf8mb3" || set == u"utf8");
            }
            // Ends the probe's result at once, so it does not stay open on the link.
            rows->Shutdown();
        }
    } catch (const DataSourceException &unanswered) {
        // A session that cannot answer the probe should not make Open fail, so a
        // DataSourceException is logged and wide text stays in use. Other exceptions pass through.
        LogMessage(TLog::Warning,
            TString(u"OdbcConnection: the session's character sets cannot be read: ") +
                unanswered.GetConcatenatedMessages());
    }
    if (utf8)
        LogMessage(TLog::Information,
            TString(u"OdbcConnection: the ODBC driver ") + *library +
                u" cuts UTF-16 text at a NUL; text is read and sent as UTF-8.");
    else
        LogMessage(TLog::Warning,
            TString(u"OdbcConnection: the ODBC driver ") + *library +
                u" cuts UTF-16 text at a NUL, and the session's character sets are not UTF-8: text holding a NUL "
                u"may be read short.");
    return utf8;
}

// The statement holds a counted pointer to this connection. A query time-out of zero or less
// leaves the driver's default.
std::unique_ptr<OdbcStatement> OdbcConnection::NewStatement(const OdbcQueryOptions &options)
{
    auto statement = std::make_unique<OdbcStatement>(RefCntPtr<OdbcConnection>(this), options.cancellable);
    if (options.queryTimeoutSeconds > 0)
        statement->SetAttribute(
            SQL_ATTR_QUERY_TIMEOUT, static_cast<SQLULEN>(options.queryTimeoutSeconds), u"query time-out");
    return statement;
}

RefCntPtr<OdbcTupleSource> OdbcConnection::ResultOf(
    std::unique_ptr<OdbcStatement> statement, const OdbcQueryOptions &options)
{
    // Results without columns are only row counts and are skipped: of "INSERT …; SELECT …" the
    // caller gets the rows of the SELECT. If no result has columns the answer is nullptr, which
    // callers have to test for.
    while (statement->ColumnCount() == 0) {
        if (!statement->MoreResults()) {
            statement->Close();
            return nullptr;
        }
    }
    return RefCntPtr<OdbcTupleSource>(new OdbcTupleSource(std::move(statement), options.blockRows));
}

RefCntPtr<OdbcTupleSource> OdbcConnection::Execute(const TString &statementText, const OdbcQueryOptions &options)
{
    // The statement is owned here until ResultOf takes it, so an error in preparing or running it
    // also destroys it.
    std::unique_ptr<OdbcStatement> statement = NewStatement(options);
    if (options.prepared) {
        statement->Prepare(statementText);
        statement->Execute();
    } else {
        statement->ExecuteDirect(statementText);
    }
    return ResultOf(std::move(statement), options);
}

RefCntPtr<OdbcTupleSource> OdbcConnection::Execute(const RawQuery &query, const OdbcQueryOptions &options)
{
    OdbcQueryOptions queryOptions = options;
    // Either side can ask for a prepared statement, but a query is cancellable only if both the
    // options and the query allow it.
    queryOptions.prepared = options.prepared || query.IsPrepared();
    queryOptions.cancellable = options.cancellable && query.IsCancellable();
    // A command's results are not looked at, even if it has columns: its statement ends on return,
    // and the caller gets nullptr.
    if (query.IsCommand()) {
        std::unique_ptr<OdbcStatement> statement = NewStatement(queryOptions);
        if (queryOptions.prepared) {
            statement->Prepare(query.GetQueryString());
            statement->Execute();
        } else {
            statement->ExecuteDirect(query.GetQueryString());
        }
        return nullptr;
    }
    return Execute(query.GetQueryString(), queryOptions);
}

std::int64_t OdbcConnection::ExecuteCommand(const TString &statementText, bool cancellable)
{
    OdbcQueryOptions options;
    options.cancellable = cancellable;
    std::unique_ptr<OdbcStatement> statement = NewStatement(options);
    statement->ExecuteDirect(statementText);
    // A result of -1 means that the count is unknown, whether the call failed or the driver itself
    // reports -1. An UPDATE of three rows gives 3.
    SQLLEN rowCount = -1;
    if (!SQL_SUCCEEDED(Api().RowCount(statement->Handle(), &rowCount)))
        rowCount = -1;
    return rowCount;
}

// Prepares the query without executing it and describes the columns the driver announces, numbered
// from 1.
std::vector<MetadataRecord> OdbcConnection::DescribeQuery(const TString &query)
{
    OdbcQueryOptions options;
    options.cancellable = false;
    std::unique_ptr<OdbcStatement> statement = NewStatement(options);
    statement->Prepare(query);
    std::vector<MetadataRecord> records;
    std::int32_t ordinal = 0;
    for (const OdbcColumnDescription &column : statement->DescribeResult())
        records.push_back(OdbcTypeMap::MakeRecord(column, ++ordinal));
    return records;
}

namespace {

// How long a cancel keeps asking a driver call that has not yet seen it: 40 times 50 ms.
constexpr int kCancelRepeats = 40;
// Together with the repeats this makes about two seconds at most. m_statementsMutex is held all
// that time, so registering, activating or closing a statement on this connection may wait as
// long.
constexpr std::chrono::milliseconds kCancelRepeatInterval{50};

} // namespace

// Meant to be called from a thread other than the one running the statement. True means that a
// statement was asked to stop, not that it has stopped; false means that none was active or its
// handle was already released.
bool OdbcConnection::Cancel()
{
    std::lock_guard<std::mutex> lock(m_statementsMutex);
    if (!m_activeStatement || !m_activeStatement->Handle())
        return false;
    CancelLocked(*m_activeStatement);
    return true;
}

// Cancels the given statement whether or not it is the active one; with its handle released there
// is nothing to do.
void OdbcConnection::CancelStatement(OdbcStatement &statement)
{
    std::lock_guard<std::mutex> lock(m_statementsMutex);
    if (statement.Handle())
        CancelLocked(statement);
}

void OdbcConnection::CancelLocked(OdbcStatement &statement)
{
    // Marked before the driver is asked, so that a statement which has not yet entered the driver
    // can find the mark at its own check.
    statement.MarkCancelled();
    Api().Cancel(statement.Handle());
    // The statement may have been between its last cancel check and the driver's start, where
    // SQLCancel does nothing: ask again while the call runs, for a bounded time. The statement
    // cannot go away meanwhile: closing it takes the statement lock, which the caller holds.
    for (int attempt = 0; attempt < kCancelRepeats && statement.IsInDriver(); ++attempt) {
        // IsInDriver is tested again after the wait, so that a call which ended meanwhile is not
        // sent another cancel.
        std::this_thread::sleep_for(kCancelRepeatInterval);
        if (!statement.IsInDriver())
            break;
        Api().Cancel(statement.Handle());
    }
    LogMessage(TLog::Information, u"OdbcConnection::Cancel: the running statement was asked to stop.");
}

// Under ODBC, switching auto-commit on while a transaction is open commits that transaction.
void OdbcConnection::SetAutoCommit(bool on)
{
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    if (!SQL_SUCCEEDED(Api().SetConnectAttrW(
            Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(value)), 0)))
        OdbcErrorMap::ThrowFromHandle(Api(), SQL_HANDLE_DBC, Handle(), OdbcCallPhase::Session,
            on ? u"The ODBC driver could not switch auto-commit on."
               : u"The ODBC driver could not switch auto-commit off.",
            m_secrets);
}

bool OdbcConnection::IsAutoCommit() const
{
    // Zero-filled: a driver may write the setting's 32 bits only.
    SQLULEN value = 0;
    // No answer counts as on, which is the mode an ODBC connection starts in.
    if (!SQL_SUCCEEDED(Api().GetConnectAttrW(Handle(), SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr)))
        return true;
    return value == SQL_AUTOCOMMIT_ON;
}

// Acts on the connection handle, so it ends the transaction for all statements of the link. The
// text in what is a verb that completes the error message.
void OdbcConnection::EndTransaction(SQLSMALLINT completion, const char16_t *what)
{
    if (!SQL_SUCCEEDED(Api().EndTran(SQL_HANDLE_DBC, Handle(), completion)))
        OdbcErrorMap::ThrowFromHandle(Api(), SQL_HANDLE_DBC, Handle(), OdbcCallPhase::Session,
            TString(u"The ODBC driver could not ") + what + u" the transaction.", m_secrets);
}

void OdbcConnection::Commit()
{
    EndTransaction(SQL_COMMIT, u"commit");
}

void OdbcConnection::Rollback()
{
    EndTransaction(SQL_ROLLBACK, u"roll back");
}

// The pointer is not owned: a statement has to unregister before it is destroyed, or Disconnect
// would call into a dead object.
void OdbcConnection::RegisterStatement(OdbcStatement *statement)
{
    std::lock_guard<std::mutex> lock(m_statementsMutex);
    m_statements.insert(statement);
}

void OdbcConnection::UnregisterStatement(OdbcStatement *statement)
{
    std::lock_guard<std::mutex> lock(m_statementsMutex);
    m_statements.erase(statement);
    // Cleared under the same lock, so Cancel can never pick a statement that has already left the
    // set.
    if (m_activeStatement == statement)
        m_activeStatement = nullptr;
}

// There is one active statement per connection; a later one takes the place of an earlier one, and
// Cancel reaches only the latest.
void OdbcConnection::SetActiveStatement(OdbcStatement *statement)
{
    std::lock_guard<std::mutex> lock(m_statementsMutex);
    m_activeStatement = statement;
}

void OdbcConnection::ClearActiveStatement(OdbcStatement *statement)
{
    std::lock_guard<std::mutex> lock(m_statementsMutex);
    // Compared first because another statement may have become active: if B has replaced A,
    // clearing A has to leave B within reach of Cancel.
    if (m_activeStatement == statement)
        m_activeStatement = nullptr;
}
