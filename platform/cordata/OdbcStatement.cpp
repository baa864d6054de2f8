/*
 * Runs one ODBC statement handle for a connection and turns driver failures into exceptions. An
 * execution goes through BeginRunning, which marks the statement as running and stops on a pending
 * cancel, then RunInDriver, which puts the cancel watches and the link watch around the blocking
 * call, and last Check, which decides whether a failure is reported as a closed link, a stall, a
 * cancel or a driver error. Results are then described or stepped through until Close frees the
 * cursor. The connection knows the statement from construction to destruction and can take its
 * handle away in between.
 */
#include "platform/cordata/OdbcStatement.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcDiagnostics.h"
#include "platform/cordata/OdbcErrorMap.h"
#include "platform/cordata/OdbcLinkWatch.h"
#include "platform/cordata/QueryCancelledException.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr int kLinkFailure = 1;
// In characters, terminator included; DescribeResult enlarges the buffer for longer names.
constexpr SQLSMALLINT kFirstNameBuffer = 256;

OdbcHandle AllocateStatement(OdbcConnection &connection)
{
    if (!connection.IsConnected())
        throw DataSourceException(u"The ODBC link is closed.", kLinkFailure);
    return OdbcHandle::Allocate(connection.Api(), SQL_HANDLE_STMT, connection.Handle());
}

} // namespace

// The cancel event is the one current at construction; RunInDriver also looks at the one current
// when the call is made, which may differ. Registration comes last, so a failed allocation leaves
// nothing registered.
OdbcStatement::OdbcStatement(RefCntPtr<OdbcConnection> connection, bool cancellable)
    : m_connection(std::move(connection))
    , m_handle(AllocateStatement(*m_connection))
    , m_cancellable(cancellable)
    , m_cancelEvent(CancelMgr::GetCancelEvent())
{
    m_connection->RegisterStatement(this);
}

OdbcStatement::~OdbcStatement()
{
    Close();
    m_connection->UnregisterStatement(this);
}

// Afterwards the object can still be called: BeginRunning and Check see the empty handle and throw
// a closed-link error, and Close skips the driver.
void OdbcStatement::ReleaseHandle() noexcept
{
    m_handle.Reset();
    m_running = false;
}

// SQL_NO_DATA and SQL_NEED_DATA are answers, not failures, and go back to the caller. Without a
// handle there are no diagnostics to read, so that case comes first.
SQLRETURN OdbcStatement::Check(SQLRETURN result, const TString &context)
{
    if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA || result == SQL_NEED_DATA)
        return result;
    if (!m_handle)
        throw DataSourceException(context + u" The ODBC link was closed.", kLinkFailure);
    // Collected before anything else, since the next ODBC call on the handle would discard the
    // records.
    const std::vector<OdbcDiagRecord> records = OdbcDiagnostics::Collect(Api(), SQL_HANDLE_STMT, Handle());
    // The stall is tested before the cancel, so a link the watch ended is reported as a link
    // failure even if a cancel came as well.
    if (const std::shared_ptr<OdbcLinkWatch> &watch = m_connection->LinkWatch(); watch && watch->Stalled()) {
        DataSourceException stalled(context + u" Nothing came from the server for " +
                TString::number(watch->StallSeconds()) +
                u" s while it was not working on the statement: the link stalled and was ended.",
            kLinkFailure);
        OdbcDiagnostics::StackRecords(stalled, records, m_connection->GetSecrets());
        throw stalled;
    }
    if (IsCancelled()) {
        QueryCancelledException cancelled(context + u" The query was cancelled.");
        OdbcDiagnostics::StackRecords(cancelled, records, m_connection->GetSecrets());
        throw cancelled;
    }
    OdbcErrorMap::Throw(records, OdbcCallPhase::Session, context, m_connection->GetSecrets());
}

void OdbcStatement::SetAttribute(SQLINTEGER attribute, SQLULEN value, const TString &what)
{
    Check(Api().SetStmtAttrW(Handle(), attribute, reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(value)), 0),
        TString(u"The ODBC driver refused the statement setting ") + what + u".");
}

// Only a plain SQL_SUCCESS counts. A driver that replaces the value with one of its own answers
// SQL_SUCCESS_WITH_INFO, which gives false here, while SetAttribute accepts it.
bool OdbcStatement::TrySetAttribute(SQLINTEGER attribute, SQLULEN value)
{
    return Api().SetStmtAttrW(
               Handle(), attribute, reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(value)), 0) == SQL_SUCCESS;
}

void OdbcStatement::SetPointerAttribute(SQLINTEGER attribute, SQLPOINTER value, const TString &what)
{
    Check(Api().SetStmtAttrW(Handle(), attribute, value, 0),
        TString(u"The ODBC driver refused the statement setting ") + what + u".");
}

void OdbcStatement::BeginRunning()
{
    if (!m_handle)
        throw DataSourceException(u"The ODBC link was closed.", kLinkFailure);
    // Set before the driver is called, so that Close frees the cursor even when the call fails or
    // a cancel throws below.
    m_running = true;
    if (m_cancellable)
        m_connection->SetActiveStatement(this);
    ThrowIfCancelled();
}

SQLRETURN OdbcStatement::RunInDriver(const std::function<SQLRETURN()> &call)
{
    // A cancel of a token the statement watches cannot be polled while the driver works: it
    // cancels the statement as the link's Cancel does. The watches end after the call.
    std::optional<CancelWatch> madeUnder;
    // Used only when the caller now runs under another cancel event than the one at construction;
    // otherwise the same event would be watched twice.
    std::optional<CancelWatch> runningUnder;
    if (m_cancellable) {
        const auto cancel = [this] { m_connection->CancelStatement(*this); };
        madeUnder.emplace(m_cancelEvent, cancel);
        const RefCntPtr<TCancelEvent> current = CancelMgr::GetCancelEvent();
        if (current != m_cancelEvent)
            runningUnder.emplace(current, cancel);
    }
    m_inDriver.store(true);
    // A cancel marked before this point is seen here; one marked after it finds the call running.
    if (IsCancelled()) {
        m_inDriver.store(false);
        ThrowIfCancelled();
    }
    SQLRETURN result = SQL_ERROR;
    try {
        // Covers the driver call alone, so the link's stall time does not run while rows are being
        // handled between calls.
        const OdbcLinkWatch::Scope watching(m_connection->LinkWatch());
        result = call();
    } catch (...) {
        m_inDriver.store(false);
        throw;
    }
    m_inDriver.store(false);
    // The driver may finish the work although it was asked to stop; its rows are not wanted then.
    if (SQL_SUCCEEDED(result) && m_cancellable)
        ThrowIfCancelled();
    // A failed result is returned as it is: Check reads its diagnostics and reports the cancel or
    // the stall with them.
    return result;
}

void OdbcStatement::ExecuteDirect(const TString &text)
{
    BeginRunning();
    Check(RunInDriver([&] { return Api().ExecDirectW(Handle(), OdbcText::In(text), OdbcText::LongLength(text)); }),
        u"The query failed.");
}

void OdbcStatement::Prepare(const TString &text)
{
    BeginRunning();
    Check(Api().PrepareW(Handle(), OdbcText::In(text), OdbcText::LongLength(text)), u"Preparing the query failed.");
}

// Needs a Prepare before it. The context becomes the start of the error message, so the caller can
// say which step failed.
void OdbcStatement::Execute(const TString &context)
{
    BeginRunning();
    Check(RunInDriver([&] { return Api().Execute(Handle()); }), context);
}

// Zero means a statement without a result set, such as BEGIN; callers use that to step on with
// MoreResults.
SQLSMALLINT OdbcStatement::ColumnCount()
{
    SQLSMALLINT columnCount = 0;
    Check(Api().NumResultCols(Handle(), &columnCount), u"The ODBC driver could not describe the result.");
    return columnCount;
}

std::vector<OdbcColumnDescription> OdbcStatement::DescribeResult()
{
    const SQLSMALLINT columnCount = ColumnCount();
    std::vector<OdbcColumnDescription> columns;
    columns.reserve(columnCount > 0 ? static_cast<std::size_t>(columnCount) : 0);
    // ODBC numbers columns from 1. The clamp matters because a negative count cast to unsigned
    // would turn into a huge one.
    for (SQLUSMALLINT columnNumber = 1;
         columnNumber <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(columnCount, 0)); ++columnNumber) {
        OdbcColumnDescription column;
        std::vector<SQLWCHAR> name(kFirstNameBuffer);
        SQLSMALLINT nameLength = 0;
        const TString context = TString(u"The ODBC driver could not describe result column ") +
            TString::number(static_cast<int>(columnNumber)) + u".";
        // A cut name still succeeds and reports its full length. For 300 characters the first pass
        // sees 300 against 256 and enlarges to 301; the second sees 300 < 301 and stops. At 32767
        // the loop ends, as a larger size would not fit SQLSMALLINT.
        for (;;) {
            Check(Api().DescribeColW(Handle(), columnNumber, name.data(), static_cast<SQLSMALLINT>(name.size()),
                      &nameLength, &column.sqlType, &column.columnSize, &column.decimalDigits, &column.nullable),
                context);
            if (nameLength < static_cast<SQLSMALLINT>(name.size()) ||
                nameLength == std::numeric_limits<SQLSMALLINT>::max())
                break;
            name.assign(static_cast<std::size_t>(nameLength) + 1, 0);
        }
        // The length is held to what the buffer contains, leaving out the terminator, in case the
        // name was cut.
        column.name =
            OdbcText::Out(name.data(), std::min<long long>(std::max<SQLSMALLINT>(nameLength, 0), name.size() - 1));
        // A driver that does not answer this attribute is no error; the column then keeps its
        // default.
        SQLLEN isUnsigned = SQL_FALSE;
        if (SQL_SUCCEEDED(
                Api().ColAttributeW(Handle(), columnNumber, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned)))
            column.isUnsigned = isUnsigned == SQL_TRUE;
        columns.push_back(std::move(column));
    }
    return columns;
}

bool OdbcStatement::MoreResults()
{
    return Check(Api().MoreResults(Handle()), u"The ODBC driver could not move to the next result.") != SQL_NO_DATA;
}

// SQL_CLOSE drops the cursor and pending rows but keeps the handle and its prepared text. A second
// call does not reach the driver again, since m_running is already false.
void OdbcStatement::Close() noexcept
{
    if (m_handle && m_running)
        Api().FreeStmt(Handle(), SQL_CLOSE);
    m_running = false;
    m_connection->ClearActiveStatement(this);
}

// Unlike Close, this leaves the statement marked as running and active, for a caller that goes on
// using it.
void OdbcStatement::CloseCursor() noexcept
{
    if (m_handle && m_running)
        Api().FreeStmt(Handle(), SQL_CLOSE);
}

bool OdbcStatement::IsCancelled() const
{
    return m_cancelled.load() || (m_cancelEvent && m_cancelEvent->IsSignalled()) || CancelMgr::IsCancelled();
}

void OdbcStatement::ThrowIfCancelled()
{
    if (!IsCancelled())
        return;
    // The driver is told to stop before the throw, so work still pending on the handle is not left
    // going.
    if (m_handle)
        Api().Cancel(Handle());
    throw QueryCancelledException();
}
