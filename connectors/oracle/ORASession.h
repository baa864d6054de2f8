#pragma once

#include "connectors/oracle/ORAColumnInfo.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"
#include "platform/oci/OCIDefs.h"

#include <vector>

class OCIProxy;

namespace OCIWrapper {

class ORAQuery;
class ORAResults;
class ORASchemaInfo;

// One logged-on Oracle session: its environment, error handle and service context. Releasing the
// last reference disconnects; everything made from a session holds a reference to it.
class ORASession : public RefCntObject
{
public:
    // Logs on with database credentials.
    static RefCntPtr<ORASession> Logon(const char16_t *connect, const char16_t *userName, const char16_t *password);
    // Logs on with the external credentials of the operating system's user.
    static RefCntPtr<ORASession> Logon(const char16_t *connect);
    ~ORASession() override;

    void CreateEnvironment();
    // A null user name begins the session with external credentials.
    void BeginSession(const char16_t *connect, const char16_t *userName, const char16_t *password);
    void Disconnect();
    // A handle of the type under the environment; a failure (or no handle) is a DataSourceException of
    // type 4.
    void AllocHandle(void **slot, ub4 handleType);
    template<typename T>
    void AllocHandle(T **slot, ub4 handleType)
    {
        AllocHandle(reinterpret_cast<void **>(slot), handleType);
    }
    // Frees the slot's handle when it holds one; the slot is null afterwards.
    void FreeHandle(void **slot, ub4 handleType);
    template<typename T>
    void FreeHandle(T **slot, ub4 handleType)
    {
        FreeHandle(reinterpret_cast<void **>(slot), handleType);
    }

    RefCntPtr<ORAQuery> Prepare(const TString &sql, bool isCommand);
    RefCntPtr<ORASchemaInfo> MakeSchemaInfo();

    static void DateGetDate(const OCIDate &date, sb2 &year, ub1 &month, ub1 &day);
    static void DateGetTime(const OCIDate &date, ub1 &hour, ub1 &minute, ub1 &second);
    void DateTimeGetDate(OCIDateTime *dateTime, sb2 &year, ub1 &month, ub1 &day);
    void DateTimeGetTime(OCIDateTime *dateTime, ub1 &hour, ub1 &minute, ub1 &second, ub4 &fraction);
    void IntervalGetYearMonth(OCIInterval *interval, sb4 &years, sb4 &months);
    void IntervalGetDaySecond(OCIInterval *interval, sb4 &days, sb4 &hours, sb4 &minutes, sb4 &seconds, sb4 &fraction);

    OCIEnv *GetEnvironment() const { return m_env; }
    OCIError *GetErrorHandle() const { return m_err; }
    OCISvcCtx *GetServiceContext() const { return m_svc; }

    // Numbers are fetched as binary doubles where a double holds them; the protocol clears this for
    // servers before version 10, and every later describe fetches numbers as text.
    bool m_numbersAsDouble = true;

private:
    ORASession();

    RefCntPtr<OCIProxy> m_proxy;
    OCIEnv *m_env = nullptr;
    OCIError *m_err = nullptr;
    OCISvcCtx *m_svc = nullptr;
};

// A statement handle on a session.
class ORAStmt : public RefCntObject
{
public:
    explicit ORAStmt(RefCntPtr<ORASession> session);
    ~ORAStmt() override;

    OCIStmt *GetHandle() const { return m_stmt; }
    const RefCntPtr<ORASession> &GetSession() const { return m_session; }

private:
    RefCntPtr<ORASession> m_session;
    OCIStmt *m_stmt = nullptr;
};

// A prepared statement, executed once.
class ORAQuery : public RefCntObject
{
public:
    ORAQuery(RefCntPtr<ORASession> session, RefCntPtr<ORAStmt> stmt, bool isCommand);

    // A command runs once; a query is executed without fetching and its rows come through the
    // result set, which takes the statement over.
    RefCntPtr<ORAResults> Execute();
    // Interrupts the running call on the session (from another thread); true when the client
    // library took the break.
    bool Break();

private:
    RefCntPtr<ORASession> m_session;
    RefCntPtr<ORAStmt> m_stmt;
    bool m_isCommand = false;
};

// Describes tables and views by name.
class ORASchemaInfo : public RefCntObject
{
public:
    explicit ORASchemaInfo(RefCntPtr<ORASession> session);

    // Appends the object's columns; a describe whose column list disagrees with the object's
    // column count is the logic exception "columns.size() == cCols".
    void Describe(std::vector<ORAColumnInfo> &columns, const char16_t *objectName, bool isView);

private:
    RefCntPtr<ORASession> m_session;
};

// Owns one describe handle for a scope.
class ORADescribeHandle
{
public:
    explicit ORADescribeHandle(RefCntPtr<ORASession> session);
    ~ORADescribeHandle();
    ORADescribeHandle(const ORADescribeHandle &) = delete;
    ORADescribeHandle &operator=(const ORADescribeHandle &) = delete;

    OCIDescribe *Get() const { return m_handle; }

private:
    RefCntPtr<ORASession> m_session;
    OCIDescribe *m_handle = nullptr;
};

// Appends a description of every parameter of the handle (the select list of an executed statement
// with an implicit describe, or a described object's column list), unsupported columns included.
void DescribeColumns(RefCntPtr<ORASession> session, const void *handle, ub4 handleType, bool implicitDescribe,
    std::vector<ORAColumnInfo> &columns);

} // namespace OCIWrapper
