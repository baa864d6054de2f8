/*
 * Logs on to Oracle through the OCI client library, prepares and executes statements, and turns
 * OCI's column metadata into ORAColumnInfo records. A logon builds the environment and error
 * handle first, then the server, service context and session handles, since each later call needs
 * the earlier ones. Prepare yields a query whose Execute hands its statement to the result set,
 * while schema lookups describe a table or view by name and read its columns with DescribeColumns.
 * Statements, queries and describe handles hold references to the session, so the environment
 * outlives the handles allocated under it. OCI calls that go through OCI_CHECK report failure by
 * throwing.
 */
#include "connectors/oracle/ORASession.h"

#include "connectors/oracle/OCICheckError.h"
#include "connectors/oracle/OCIProxy.h"
#include "connectors/oracle/ORAResults.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"

#include <string>

namespace {

// OCI takes text lengths in bytes, without the terminator: "scott" is 5 units and gives 10. Null
// gives 0.
ub4 TextBytes(const char16_t *text)
{
    return text ? static_cast<ub4>(std::char_traits<char16_t>::length(text) * sizeof(char16_t)) : 0;
}

// Only the pointer type changes; the characters stay UTF-16, which is why the lengths passed
// beside it are byte counts. The const is cast away to fit OCI's signatures.
OraText *AsOraText(const char16_t *text)
{
    return reinterpret_cast<OraText *>(const_cast<char16_t *>(text));
}

// Decides whether DescribeColumns reads precision and scale. For the other types both fields keep
// their initial values from ORAColumnInfo, and ChooseBindType receives those.
bool HasPrecision(ub2 rawType)
{
    switch (rawType) {
    case SQLT_NUM:
    case SQLT_FLT:
    case SQLT_VNU:
    case SQLT_PDN:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS:
    case SQLT_TIMESTAMP_LTZ:
        return true;
    default:
        return false;
    }
}

// Frees a parameter descriptor when its position has been handled, also when handling it threw.
class ParamGuard
{
public:
    // Takes ownership of the descriptor, so it must not be freed anywhere else.
    explicit ParamGuard(void *param) : m_param(param) { }
    ~ParamGuard() { OCIProxy::GetSingleton()->OCIDescriptorFree(m_param, OCI_DTYPE_PARAM); }
    ParamGuard(const ParamGuard &) = delete;
    ParamGuard &operator=(const ParamGuard &) = delete;

private:
    void *m_param;
};

} // namespace

namespace OCIWrapper {

ORASession::ORASession() : m_proxy(OCIProxy::GetSingleton())
{ }

RefCntPtr<ORASession> ORASession::Logon(const char16_t *connect, const char16_t *userName, const char16_t *password)
{
    RefCntPtr<ORASession> session(new ORASession());
    // The environment must exist before BeginSession, which allocates its handles under it and
    // reports errors through the error handle. If either step throws, the smart pointer releases
    // the half-built session and the destructor cleans up.
    session->CreateEnvironment();
    session->BeginSession(connect, userName, password);
    return session;
}

RefCntPtr<ORASession> ORASession::Logon(const char16_t *connect)
{
    // The null user name is what makes BeginSession choose external credentials.
    return Logon(connect, nullptr, nullptr);
}

ORASession::~ORASession()
{
    // The service context is set only once logon has fully succeeded, so a failed logon has
    // nothing to disconnect. An exception must not leave a destructor, hence a failed disconnect
    // is logged and the handles are still released below.
    if (m_svc) {
        try {
            Disconnect();
        } catch (const CorvaneException &exception) {
            LogMessage(TString(u"Error in ORASession::Disconnect: ") + exception.GetConcatenatedMessages() + u"\n");
        }
    }
    // Freed after Disconnect, whose calls all report through this handle.
    FreeHandle(&m_err, OCI_HTYPE_ERROR);
    m_proxy->LogAllocationSummary();
    // Freeing the environment frees every handle still allocated under it.
    FreeHandle(&m_env, OCI_HTYPE_ENV);
}

void ORASession::CreateEnvironment()
{
    m_proxy->CreateEnvironment(&m_env);
    // Needs the environment from the line above, and is needed in turn by every OCI_CHECK on this
    // session.
    AllocHandle(&m_err, OCI_HTYPE_ERROR);
}

void ORASession::BeginSession(const char16_t *connect, const char16_t *userName, const char16_t *password)
{
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    OCIServer *server = nullptr;
    AllocHandle(&server, OCI_HTYPE_SERVER);
    OCI_CHECK(m_err,
        proxy->OCIServerAttach(server, m_err, AsOraText(connect), static_cast<sb4>(TextBytes(connect)), OCI_DEFAULT));
    OCISvcCtx *service = nullptr;
    AllocHandle(&service, OCI_HTYPE_SVCCTX);
    // The context must know its server before a session can begin on it. The size is 0 because a
    // handle is passed, not a sized value.
    OCI_CHECK(m_err, proxy->OCIAttrSet(service, OCI_HTYPE_SVCCTX, server, 0, OCI_ATTR_SERVER, m_err));
    OCISession *session = nullptr;
    AllocHandle(&session, OCI_HTYPE_SESSION);
    // External credentials are the default; a user name switches to database credentials and sets
    // both name and password on the session handle before it begins.
    ub4 credentials = OCI_CRED_EXT;
    if (userName) {
        credentials = OCI_CRED_RDBMS;
        OCI_CHECK(m_err,
            proxy->OCIAttrSet(
                session, OCI_HTYPE_SESSION, AsOraText(userName), TextBytes(userName), OCI_ATTR_USERNAME, m_err));
        OCI_CHECK(m_err,
            proxy->OCIAttrSet(
                session, OCI_HTYPE_SESSION, AsOraText(password), TextBytes(password), OCI_ATTR_PASSWORD, m_err));
    }
    OCI_CHECK(m_err, proxy->OCISessionBegin(service, m_err, session, credentials, OCI_DEFAULT));
    // Statements run through the service context, so the begun session has to be attached to it
    // before the context is of use.
    OCI_CHECK(m_err, proxy->OCIAttrSet(service, OCI_HTYPE_SVCCTX, session, 0, OCI_ATTR_SESSION, m_err));
    // Stored last on purpose: a non-null member tells the destructor that there is a live session
    // to end. If an earlier step throws, the handles allocated so far go with the environment.
    m_svc = service;
}

// Reads the server and session handles back from the service context, as the object keeps no
// members for them. The session ends before the server is detached, and the handles are freed only
// after both. A failing step throws and skips the rest; success leaves the service context null,
// so the destructor does not disconnect again.
void ORASession::Disconnect()
{
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    OCIServer *server = nullptr;
    OCISession *session = nullptr;
    OCI_CHECK(m_err, proxy->OCIAttrGet(m_svc, OCI_HTYPE_SVCCTX, &server, nullptr, OCI_ATTR_SERVER, m_err));
    OCI_CHECK(m_err, proxy->OCIAttrGet(m_svc, OCI_HTYPE_SVCCTX, &session, nullptr, OCI_ATTR_SESSION, m_err));
    OCI_CHECK(m_err, proxy->OCISessionEnd(m_svc, m_err, session, OCI_DEFAULT));
    OCI_CHECK(m_err, proxy->OCIServerDetach(server, m_err, OCI_DEFAULT));
    FreeHandle(&session, OCI_HTYPE_SESSION);
    FreeHandle(&m_svc, OCI_HTYPE_SVCCTX);
    FreeHandle(&server, OCI_HTYPE_SERVER);
}

void ORASession::AllocHandle(void **slot, ub4 handleType)
{
    // The status is tested by hand instead of with OCI_CHECK because the error handle is itself
    // allocated through this method.
    const sword status = OCIProxy::GetSingleton()->OCIHandleAlloc(m_env, slot, handleType, 0, nullptr);
    if (status == OCI_SUCCESS && *slot)
        return;
    LogMessage(TFormatString(u"OCIWrapper:  AllocHandle unexpectedly failed, ret = %1, handle = 0x%2.")
                   .arg(status)
                   .arg(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(*slot)), 0, 16)
                   .str());
    throw DataSourceException(LookupTStr(0), DataSourceExceptionTypes::kGeneral);
}

void ORASession::FreeHandle(void **slot, ub4 handleType)
{
    if (*slot)
        OCIProxy::GetSingleton()->OCIHandleFree(*slot, handleType);
    *slot = nullptr;
}

RefCntPtr<ORAQuery> ORASession::Prepare(const TString &sql, bool isCommand)
{
    // The statement owns its handle, so if the prepare below throws, the handle is freed on the
    // way out.
    RefCntPtr<ORAStmt> stmt(new ORAStmt(RefCntPtr<ORASession>(this)));
    OCI_CHECK(m_err,
        OCIProxy::GetSingleton()->OCIStmtPrepare(stmt->GetHandle(), m_err, AsOraText(sql.c_str()),
            static_cast<ub4>(sql.lengthInBytes()), OCI_NTV_SYNTAX, OCI_DEFAULT));
    return RefCntPtr<ORAQuery>(new ORAQuery(RefCntPtr<ORASession>(this), stmt, isCommand));
}

RefCntPtr<ORASchemaInfo> ORASession::MakeSchemaInfo()
{
    return RefCntPtr<ORASchemaInfo>(new ORASchemaInfo(RefCntPtr<ORASession>(this)));
}

// OCIDate is a plain structure, so its fields are read directly with no handles. The OCIDateTime
// and OCIInterval readers below go through the library and need the environment and error handle.
void ORASession::DateGetDate(const OCIDate &date, sb2 &year, ub1 &month, ub1 &day)
{
    year = date.OCIDateYYYY;
    month = date.OCIDateMM;
    day = date.OCIDateDD;
}

void ORASession::DateGetTime(const OCIDate &date, ub1 &hour, ub1 &minute, ub1 &second)
{
    hour = date.OCIDateTime.OCITimeHH;
    minute = date.OCIDateTime.OCITimeMI;
    second = date.OCIDateTime.OCITimeSS;
}

void ORASession::DateTimeGetDate(OCIDateTime *dateTime, sb2 &year, ub1 &month, ub1 &day)
{
    OCI_CHECK(m_err, OCIProxy::GetSingleton()->OCIDateTimeGetDate(m_env, m_err, dateTime, &year, &month, &day));
}

void ORASession::DateTimeGetTime(OCIDateTime *dateTime, ub1 &hour, ub1 &minute, ub1 &second, ub4 &fraction)
{
    OCI_CHECK(m_err,
        OCIProxy::GetSingleton()->OCIDateTimeGetTime(m_env, m_err, dateTime, &hour, &minute, &second, &fraction));
}

void ORASession::IntervalGetYearMonth(OCIInterval *interval, sb4 &years, sb4 &months)
{
    OCI_CHECK(m_err, OCIProxy::GetSingleton()->OCIIntervalGetYearMonth(m_env, m_err, &years, &months, interval));
}

void ORASession::IntervalGetDaySecond(
    OCIInterval *interval, sb4 &days, sb4 &hours, sb4 &minutes, sb4 &seconds, sb4 &fraction)
{
    OCI_CHECK(m_err,
        OCIProxy::GetSingleton()->OCIIntervalGetDaySecond(
            m_env, m_err, &days, &hours, &minutes, &seconds, &fraction, interval));
}

ORAStmt::ORAStmt(RefCntPtr<ORASession> session) : m_session(std::move(session))
{
    // Uses the member, since the parameter has been moved from.
    m_session->AllocHandle(&m_stmt, OCI_HTYPE_STMT);
}

ORAStmt::~ORAStmt()
{
    // The member reference is released only after this body, so the environment still exists while
    // the handle is freed.
    m_session->FreeHandle(&m_stmt, OCI_HTYPE_STMT);
}

ORAQuery::ORAQuery(RefCntPtr<ORASession> session, RefCntPtr<ORAStmt> stmt, bool isCommand)
    : m_session(std::move(session)), m_stmt(std::move(stmt)), m_isCommand(isCommand)
{ }

RefCntPtr<ORAResults> ORAQuery::Execute()
{
    // Execute moves the statement out, so a second call after a successful one stops here.
    COR_CHECK(m_stmt);
    OCIError *error = m_session->GetErrorHandle();
    OCI_CHECK(error,
        OCIProxy::GetSingleton()->OCIStmtExecute(m_session->GetServiceContext(), m_stmt->GetHandle(), error,
            m_isCommand ? 1 : 0, 0, nullptr, nullptr, OCI_DEFAULT));
    // Given up only after the execute succeeded; a failed execute leaves the statement with the
    // query.
    RefCntPtr<ORAStmt> stmt = std::move(m_stmt);
    return RefCntPtr<ORAResults>(new ORAResults(m_session, std::move(stmt)));
}

bool ORAQuery::Break()
{
    // Failure is returned as false, not thrown, unlike the other OCI calls here.
    return OCIProxy::GetSingleton()->OCIBreak(m_session->GetServiceContext(), m_session->GetErrorHandle()) ==
        OCI_SUCCESS;
}

ORASchemaInfo::ORASchemaInfo(RefCntPtr<ORASession> session) : m_session(std::move(session))
{ }

void ORASchemaInfo::Describe(std::vector<ORAColumnInfo> &columns, const char16_t *objectName, bool isView)
{
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    OCIError *error = m_session->GetErrorHandle();
    ORADescribeHandle describe(m_session);
    OCI_CHECK(error,
        proxy->OCIDescribeAny(m_session->GetServiceContext(), error, AsOraText(objectName), TextBytes(objectName),
            OCI_OTYPE_NAME, OCI_DEFAULT, isView ? OCI_PTYPE_VIEW : OCI_PTYPE_TABLE, describe.Get()));
    void *param = nullptr;
    OCI_CHECK(error, proxy->OCIAttrGet(describe.Get(), OCI_HTYPE_DESCRIBE, &param, nullptr, OCI_ATTR_PARAM, error));
    ub2 cCols = 0;
    // OCI writes through an untyped pointer at the attribute's own width, so the variable's type
    // must match it: the column count takes two bytes.
    OCI_CHECK(error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &cCols, nullptr, OCI_ATTR_NUM_COLS, error));
    void *columnList = nullptr;
    OCI_CHECK(error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &columnList, nullptr, OCI_ATTR_LIST_COLUMNS, error));
    DescribeColumns(m_session, columnList, OCI_DTYPE_PARAM, false, columns);
    // DescribeColumns stops quietly at the first parameter it cannot get, and this count exposes a
    // list cut short. It also means the vector must arrive empty: 3 entries already present plus a
    // 5-column table give 8, not 5.
    COR_CHECK(columns.size() == cCols);
}

ORADescribeHandle::ORADescribeHandle(RefCntPtr<ORASession> session) : m_session(std::move(session))
{
    m_session->AllocHandle(&m_handle, OCI_HTYPE_DESCRIBE);
}

ORADescribeHandle::~ORADescribeHandle()
{
    m_session->FreeHandle(&m_handle, OCI_HTYPE_DESCRIBE);
}

// Walks the parameters from position 1, since OCI counts them from one, until one cannot be
// fetched. An attribute that cannot be read throws, and columns appended before that stay in the
// vector.
void DescribeColumns(RefCntPtr<ORASession> session, const void *handle, ub4 handleType, bool implicitDescribe,
    std::vector<ORAColumnInfo> &columns)
{
    RefCntPtr<OCIProxy> proxy = OCIProxy::GetSingleton();
    OCIError *error = session->GetErrorHandle();
    for (ub4 position = 1;; ++position) {
        void *param = nullptr;
        // A failure is the end of the list: the count of parameters is not read first.
        if (proxy->OCIParamGet(handle, handleType, error, &param, position) != OCI_SUCCESS)
            return;
        // Set up before any check that can throw, so that the descriptor is freed on every path.
        ParamGuard guard(param);
        ORAColumnInfo column;
        column.Index = position;
        OCI_CHECK(
            error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &column.rawType, nullptr, OCI_ATTR_DATA_TYPE, error));
        OraText *name = nullptr;
        ub4 nameBytes = 0;
        OCI_CHECK(error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &nameBytes, OCI_ATTR_NAME, error));
        // The name is whole UTF-16 units: an odd byte count drops its last byte, a null name is empty.
        if (name)
            column.Name = TString(reinterpret_cast<const char16_t *>(name), nameBytes / 2);
        ub1 isNull = 0;
        OCI_CHECK(error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &isNull, nullptr, OCI_ATTR_IS_NULL, error));
        column.nullable = isNull != 0;
        // Text lengths are in characters, so VARCHAR2(20 CHAR) gives 20 whatever its byte size;
        // other types give their size in bytes. Character set and form are read for text only.
        if (IsTextRawType(column.rawType)) {
            OCI_CHECK(
                error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &column.length, nullptr, OCI_ATTR_CHAR_SIZE, error));
            OCI_CHECK(
                error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &column.charset, nullptr, OCI_ATTR_CHARSET_ID, error));
            OCI_CHECK(error,
                proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &column.charform, nullptr, OCI_ATTR_CHARSET_FORM, error));
        } else {
            OCI_CHECK(
                error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &column.length, nullptr, OCI_ATTR_DATA_SIZE, error));
        }
        if (HasPrecision(column.rawType)) {
            // An implicit describe gives the precision in two bytes, an explicit one in one.
            if (implicitDescribe) {
                OCI_CHECK(error,
                    proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &column.precision, nullptr, OCI_ATTR_PRECISION, error));
            } else {
                // Read into a single byte and then widened; writing one byte straight into the
                // wider field would set only part of it.
                ub1 precision = 0;
                OCI_CHECK(
                    error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, error));
                column.precision = precision;
            }
            OCI_CHECK(error, proxy->OCIAttrGet(param, OCI_DTYPE_PARAM, &column.scale, nullptr, OCI_ATTR_SCALE, error));
        }
        // Only marks the column; the blanks are removed when ORAColumnBuffer::GetString reads a
        // value.
        column.trim = column.rawType == SQLT_CHR || column.rawType == SQLT_STR || column.rawType == SQLT_AFC;
        // Comes last because it depends on type, precision and scale. The session's number setting
        // is read now, so changing it later does not affect columns already described.
        column.bindType = ChooseBindType(column.rawType, column.precision, column.scale, session->m_numbersAsDouble);
        columns.push_back(column);
    }
}

} // namespace OCIWrapper
