#pragma once

#include "platform/cordata/OdbcHandle.h"
#include "platform/cordata/OdbcTypeMap.h"
#include "platform/corsys/RefCntObject.h"

#include <atomic>
#include <functional>
#include <vector>

class OdbcConnection;
class TCancelEvent;

// One statement handle on a link, as the tuple sources, catalogue calls and inserters use it. A
// cancellable statement is the one its link's Cancel reaches from when it starts running until
// it is closed. It also watches the cancel token of the thread that made it and that of the thread
// using it (rows may be fetched by a later task than the one that ran the query); a cancellable
// statement waiting in the driver is cancelled through the link when either is signalled.
class OdbcStatement
{
public:
    OdbcStatement(RefCntPtr<OdbcConnection> connection, bool cancellable);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement &) = delete;
    OdbcStatement &operator=(const OdbcStatement &) = delete;

    OdbcApi &Api() const { return *m_handle.Api(); }
    SQLHSTMT Handle() const { return m_handle.Get(); }
    OdbcConnection &Connection() const { return *m_connection; }
    const RefCntPtr<OdbcConnection> &ConnectionRef() const { return m_connection; }

    // The result of a call on this statement: a failure throws the exception the ODBC error table
    // gives for the statement's diagnostics (a QueryCancelledException after a cancel), with the
    // context first. SQL_NO_DATA and SQL_NEED_DATA pass.
    SQLRETURN Check(SQLRETURN result, const TString &context);

    // SQLSetStmtAttrW with an integer value; a refusal throws as Check does.
    void SetAttribute(SQLINTEGER attribute, SQLULEN value, const TString &what);
    // As SetAttribute, but false when the driver refuses or changes the value (01S02).
    bool TrySetAttribute(SQLINTEGER attribute, SQLULEN value);
    void SetPointerAttribute(SQLINTEGER attribute, SQLPOINTER value, const TString &what);

    // Runs the text (SQLExecDirectW) or prepares it (SQLPrepareW) for Execute. Both mark the
    // statement as running for the link's Cancel.
    void ExecuteDirect(const TString &text);
    void Prepare(const TString &text);
    // Runs the prepared text; a failure's exception begins with the context.
    void Execute(const TString &context = TString(u"The query failed."));
    // Runs another call that opens a result (a catalogue function) on the handle, marked as
    // running as ExecuteDirect does.
    template<class Call>
    void Run(Call call, const TString &context)
    {
        BeginRunning();
        Check(call(Handle()), context);
    }

    // The columns of the current result set; none when it has no columns.
    std::vector<OdbcColumnDescription> DescribeResult();
    // Moves to the next result set (SQLMoreResults); false when there is none.
    bool MoreResults();
    // Closes the cursor and stops being the link's running statement. Never throws.
    void Close() noexcept;
    // Closes the cursor only, before the statement runs again (the next batch of a result).
    void CloseCursor() noexcept;

    // A cancel reached this statement: its link's Cancel, the token of the thread that made it, or
    // the token of the calling thread.
    bool IsCancelled() const;
    // Throws QueryCancelledException when IsCancelled.
    void ThrowIfCancelled();
    bool IsCancellable() const { return m_cancellable; }

    // The number of columns of the current result set.
    SQLSMALLINT ColumnCount();

private:
    friend class OdbcConnection;

    void BeginRunning();
    // Runs one executing driver call. A cancel that lands just before the driver starts working
    // would be lost (SQLCancel on an idle statement does nothing), so while the call runs the link's
    // Cancel repeats SQLCancel until the call returns.
    SQLRETURN RunInDriver(const std::function<SQLRETURN()> &call);
    bool IsInDriver() const { return m_inDriver.load(); }
    // Called by the link, under its statement lock.
    void MarkCancelled() { m_cancelled.store(true); }
    void ReleaseHandle() noexcept;

    RefCntPtr<OdbcConnection> m_connection;
    OdbcHandle m_handle;
    const bool m_cancellable;
    RefCntPtr<TCancelEvent> m_cancelEvent;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_inDriver{false};
    bool m_running = false;
};
