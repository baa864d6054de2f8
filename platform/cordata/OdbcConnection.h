#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/cordata/OdbcHandle.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class MetadataRecord;
class OdbcEnvironment;
class OdbcLinkWatch;
class OdbcStatement;
class OdbcTupleSource;
class RawQuery;

struct OdbcConnectOptions
{
    // Seconds the driver may take to open the link (SQL_ATTR_LOGIN_TIMEOUT); 0 leaves the
    // driver's own limit.
    int loginTimeoutSeconds = 30;
    // Values to mask in diagnostics and logs besides the secrets of the connection string (the
    // secret attributes the string was built from).
    std::vector<TString> secrets;
};

// The driver's and the server's facts that SQLGetInfoW gives once the link is open.
struct OdbcVersionDetails
{
    TString driverName; // SQL_DRIVER_NAME, the driver's library file
    TString driverVersionString; // SQL_DRIVER_VER, "13.02.0000"
    VersionNumber driverVersion; // 13.2.0
    TString driverOdbcVersion; // SQL_DRIVER_ODBC_VER, "03.51"
    TString dbmsName; // SQL_DBMS_NAME, "PostgreSQL"
    TString dbmsVersionString; // SQL_DBMS_VER, as the driver writes it
    VersionNumber dbmsVersion; // its first word read with '.' and '-' ("10.11.19-MariaDB-log": 10.11.19)
    // SQL_IDENTIFIER_QUOTE_CHAR; a blank when the server quotes no identifiers.
    TString identifierQuote;
    // SQL_SEARCH_PATTERN_ESCAPE; empty when the driver has none.
    TString searchPatternEscape;
};

struct OdbcQueryOptions
{
    // Rows fetched per SQLFetch (SQL_ATTR_ROW_ARRAY_SIZE). Lowered so that one block stays within
    // 16 MiB of buffers; 1 when a column must be read with SQLGetData.
    std::size_t blockRows = 1024;
    // Seconds the server may take (SQL_ATTR_QUERY_TIMEOUT); 0 for no limit.
    int queryTimeoutSeconds = 0;
    // Cancel (from another thread) may interrupt the statement.
    bool cancellable = true;
    // SQLPrepareW and SQLExecuteW rather than SQLExecDirectW.
    bool prepared = false;
};

// One open ODBC link: the connection handle, the secrets to keep out of every text, and the
// statement running on it (so that another thread can cancel it).
//
// Statements, tuple sources, catalogue calls and inserters hold a counted reference, so the link
// outlives the last result read from it. One thread uses a link at a time, except Cancel, which
// any thread may call. The protocol's ODBC implementation object (ODBCProtocolImpl) holds one of
// these as its link: Open in its Connect, Api() and Handle() for the rest.
class OdbcConnection : public RefCntObject
{
public:
    // Opens a link. The string is checked first (OdbcDrivers::CheckConnectString: DRIVER only as
    // an installed driver's name, DSN only as a listed data source, no FILEDSN or SAVEFILE), then
    // SQLDriverConnectW runs without prompting within the login time-out. A failure is a
    // DataSourceException typed by OdbcErrorMap (phase Connect) carrying every diagnostic record,
    // the secrets of the string and of the options masked. The attempt and its outcome are
    // logged with the string's secrets masked.
    static RefCntPtr<OdbcConnection> Open(
        const OdbcEnvironment &environment, const TString &connectString, const OdbcConnectOptions &options = {});
    ~OdbcConnection() override;
    OdbcConnection(const OdbcConnection &) = delete;
    OdbcConnection &operator=(const OdbcConnection &) = delete;

    OdbcApi &Api() const { return *m_handle.Api(); }
    SQLHDBC Handle() const { return m_handle.Get(); }
    bool IsConnected() const { return m_connected; }
    // Closes the link; statements still open on it fail from then on.
    void Disconnect() noexcept;
    // The values masked in every diagnostic text of this link.
    const std::vector<TString> &GetSecrets() const { return m_secrets; }

    // Reads the version details again from the driver (SQLGetInfoW). A failed answer is a
    // DataSourceException typed by OdbcErrorMap (phase Session).
    OdbcVersionDetails LoadVersionDetails();
    // A numeric SQLGetInfo answer (an SQLUSMALLINT when small, else an SQLUINTEGER); empty when the
    // driver gives none.
    std::optional<std::uint32_t> TryGetInfoNumber(SQLUSMALLINT infoType, bool small);
    // The details LoadVersionDetails read last, read now when it has not run.
    const OdbcVersionDetails &GetVersionDetails();
    // Only for tests: the version text LoadVersionDetails reports for a driver (by its
    // SQL_DRIVER_NAME, the library file) in place of the driver's SQL_DRIVER_VER, so that a test
    // can play an older or newer driver. An empty text removes the override.
    static void SetDriverVersionForTesting(const TString &driverName, const TString &versionText);

    // True when the driver cannot give text as UTF-16 (SQL_C_WCHAR) whole, so that text is read and
    // sent as UTF-8 (SQL_C_CHAR): an ANSI-only driver refuses the wide C type with 07006, and
    // MariaDB's driver cuts it at a NUL (narrow where the session's character sets are UTF-8).
    // Asked of the driver once per link, and only of a driver library without the wide entry
    // points or of MariaDB's.
    bool UsesNarrowText();

    // Runs one statement. Rows come back as a tuple source fetched in blocks: those of the first
    // result set that has columns (a text of several statements may begin with some that have
    // none); a statement without any gives null. Failures: DataSourceExceptions typed by OdbcErrorMap
    // (phase Session); a cancelled statement is a QueryCancelledException.
    RefCntPtr<OdbcTupleSource> Execute(const TString &statement, const OdbcQueryOptions &options = {});
    // As Execute with the query's flags (command, prepared, cancellable). A command's rows, if
    // any, are discarded and null is returned.
    RefCntPtr<OdbcTupleSource> Execute(const RawQuery &query, const OdbcQueryOptions &options = {});
    // A statement without rows; the rows it changed (SQLRowCount), -1 when the driver cannot
    // tell.
    std::int64_t ExecuteCommand(const TString &statement, bool cancellable = true);
    // The column records of a query's result, from its prepared description (no rows are read).
    std::vector<MetadataRecord> DescribeQuery(const TString &query);

    // Cancels the statement running on the link: SQLCancel on it, and its next fetch ends in a
    // QueryCancelledException. Safe from any thread. False when no cancellable statement runs.
    bool Cancel();

    // Transactions: with auto-commit off, statements run in one transaction until Commit or
    // Rollback.
    void SetAutoCommit(bool on);
    // The driver's auto-commit setting; true when the driver cannot tell.
    bool IsAutoCommit() const;
    // The server cursors the session declares itself (OdbcServerCursor) share one transaction of
    // their own: true for the first to join, which begins it, and for the last to leave, which ends
    // it.
    bool JoinCursorTransaction() { return m_cursorsInTransaction++ == 0; }
    bool LeaveCursorTransaction() { return --m_cursorsInTransaction == 0; }

    // Bounds every driver call on the link from now on (OdbcLinkWatch); null for none.
    void WatchLink(std::shared_ptr<OdbcLinkWatch> watch) { m_linkWatch = std::move(watch); }
    const std::shared_ptr<OdbcLinkWatch> &LinkWatch() const { return m_linkWatch; }
    void Commit();
    void Rollback();

private:
    friend class OdbcStatement;

    OdbcConnection(OdbcHandle handle, std::vector<TString> secrets);

    // Every statement of the link, so that Disconnect frees their handles before the link's.
    void RegisterStatement(OdbcStatement *statement);
    void UnregisterStatement(OdbcStatement *statement);
    // The statement Cancel reaches; a statement registers while it runs or holds a cursor.
    void SetActiveStatement(OdbcStatement *statement);
    void ClearActiveStatement(OdbcStatement *statement);
    // Cancels one statement of the link as Cancel does the running one: for a cancel of the token
    // the statement watches while it waits in the driver.
    void CancelStatement(OdbcStatement &statement);
    // The cancel itself; the caller holds m_statementsMutex and the statement has its handle.
    void CancelLocked(OdbcStatement &statement);
    RefCntPtr<OdbcTupleSource> ResultOf(std::unique_ptr<OdbcStatement> statement, const OdbcQueryOptions &options);
    void EndTransaction(SQLSMALLINT completion, const char16_t *what);
    std::unique_ptr<OdbcStatement> NewStatement(const OdbcQueryOptions &options);

    OdbcHandle m_handle;
    bool m_connected = false;
    std::vector<TString> m_secrets;
    std::optional<OdbcVersionDetails> m_versionDetails;
    bool CutsWideTextAtNul(const std::optional<TString> &library);

    std::optional<bool> m_narrowText;
    int m_cursorsInTransaction = 0;
    std::shared_ptr<OdbcLinkWatch> m_linkWatch;
    // Guards the statement list and the running statement against Cancel from other threads.
    std::mutex m_statementsMutex;
    std::set<OdbcStatement *> m_statements;
    OdbcStatement *m_activeStatement = nullptr;
};
