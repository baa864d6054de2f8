/*
 * Declares the binary contract between the connector and the Oracle client library: widths, record
 * layout, constants and function signatures. Because the functions are found at run time, neither
 * compiler nor linker can notice a wrong number or parameter; it would show only as a failed call
 * or damaged memory. An environment from EnvNlsCreate comes first, and handles and descriptors are
 * allocated from it. A statement is then prepared, executed on a service context and fetched, with
 * input values bound before execution and output buffers defined before rows are fetched into
 * them. Each signature returns one of the statuses below, and details of a failure are read
 * through ErrorGet.
 */
#pragma once

// What the connector uses of the Oracle client library's published C call interface: the scalar
// types, the opaque handles, the date record, the constants and the signatures of the 31 entry
// points. The client library is never linked: the connector loads it at run time and calls through
// these signatures, and the test stand-in exports functions of the same shape.

#include <cstddef>
#include <cstdint>

using ub1 = std::uint8_t;
using sb1 = std::int8_t;
using ub2 = std::uint16_t;
using sb2 = std::int16_t;
using ub4 = std::uint32_t;
using sb4 = std::int32_t;
using sword = int;
using OraText = unsigned char;

// Handles and descriptors are opaque: only the client library knows their layout.
struct OCIEnv;
struct OCIError;
struct OCISvcCtx;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIDescribe;
struct OCIServer;
struct OCISession;
struct OCIParam;
struct OCISnapshot;
struct OCIDateTime;
struct OCIInterval;

// The client library's fixed-size date, fetched and bound by value (external type SQLT_ODT).
struct OCITime
{
    // Three single bytes without padding; OCIDate embeds them directly after its day.
    ub1 OCITimeHH;
    ub1 OCITimeMI;
    ub1 OCITimeSS;
};
// The library reads and writes this record in place, so order and widths must stay. The year is at
// offset 0, month at 2, day at 3, hour at 4, minute at 5 and second at 6. That makes 7 bytes, and
// the two-byte alignment of the year rounds sizeof to 8, which is also the step between elements
// of an array.
struct OCIDate
{
    sb2 OCIDateYYYY;
    ub1 OCIDateMM;
    ub1 OCIDateDD;
    OCITime OCIDateTime;
};

// Statuses.
constexpr sword OCI_SUCCESS = 0;
// The call did its work and left a warning in the error handle; a test against OCI_SUCCESS alone
// would take it for a failure.
constexpr sword OCI_SUCCESS_WITH_INFO = 1;
constexpr sword OCI_NEED_DATA = 99;
// Ends a fetch and is positive, so a test for negative statuses misses it. An array fetch can
// return it together with a last, partly filled batch: asked for 100 rows with 30 left, it gives
// this status and OCI_ATTR_ROWS_FETCHED says 30.
constexpr sword OCI_NO_DATA = 100;
// The reason is in the error handle, where ErrorGet counts its records from 1.
constexpr sword OCI_ERROR = -1;
// Unlike OCI_ERROR, this leaves no message to ask for, as the handle itself was unusable.
constexpr sword OCI_INVALID_HANDLE = -2;
// Belongs to non-blocking mode: the call is not finished and has to be repeated with the same
// arguments.
constexpr sword OCI_STILL_EXECUTING = -3123;

// Handle types.
constexpr ub4 OCI_HTYPE_ENV = 1;
// Handles travel as void pointers, so this number is all that tells the library what it was given;
// it must match the handle in HandleAlloc, HandleFree, AttrGet and AttrSet.
constexpr ub4 OCI_HTYPE_ERROR = 2;
constexpr ub4 OCI_HTYPE_SVCCTX = 3;
constexpr ub4 OCI_HTYPE_STMT = 4;
constexpr ub4 OCI_HTYPE_BIND = 5;
constexpr ub4 OCI_HTYPE_DEFINE = 6;
constexpr ub4 OCI_HTYPE_DESCRIBE = 7;
constexpr ub4 OCI_HTYPE_SERVER = 8;
constexpr ub4 OCI_HTYPE_SESSION = 9;

// Descriptor types.
constexpr ub4 OCI_DTYPE_PARAM = 53;
// Descriptor numbers go to DescriptorAlloc and its array form, not to HandleAlloc, and are a
// separate series from the SQLT_ data types: 68 is a timestamp descriptor here but an unsigned
// integer as SQLT_UIN.
constexpr ub4 OCI_DTYPE_INTERVAL_YM = 62;
constexpr ub4 OCI_DTYPE_INTERVAL_DS = 63;
constexpr ub4 OCI_DTYPE_TIMESTAMP = 68;
constexpr ub4 OCI_DTYPE_TIMESTAMP_LTZ = 70;

// Attributes (some numbers serve two handle kinds).
constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
constexpr ub4 OCI_ATTR_NAME = 4;
constexpr ub4 OCI_ATTR_PRECISION = 5;
constexpr ub4 OCI_ATTR_SCALE = 6;
// Shares 6 with OCI_ATTR_SCALE. The handle type passed along decides: on a column parameter 6 is
// the scale, on a service context the server handle.
constexpr ub4 OCI_ATTR_SERVER = 6;
constexpr ub4 OCI_ATTR_IS_NULL = 7;
// Shares 7 with OCI_ATTR_IS_NULL in the same way: a session on a service context, nullability on a
// column parameter.
constexpr ub4 OCI_ATTR_SESSION = 7;
constexpr ub4 OCI_ATTR_PREFETCH_ROWS = 11;
constexpr ub4 OCI_ATTR_USERNAME = 22;
constexpr ub4 OCI_ATTR_PASSWORD = 23;
constexpr ub4 OCI_ATTR_CHARSET_ID = 31;
constexpr ub4 OCI_ATTR_CHARSET_FORM = 32;
constexpr ub4 OCI_ATTR_MAXDATA_SIZE = 33;
constexpr ub4 OCI_ATTR_NUM_COLS = 102;
// Yields the column list of a described table or view, from which ParamGet takes the columns one
// at a time, counting from 1.
constexpr ub4 OCI_ATTR_LIST_COLUMNS = 103;
// Read from the describe handle after DescribeAny; it is the parameter at the root of the
// description, from which OCI_ATTR_LIST_COLUMNS is then read.
constexpr ub4 OCI_ATTR_PARAM = 124;
constexpr ub4 OCI_ATTR_ROWS_FETCHED = 197;
// Counts characters where OCI_ATTR_DATA_SIZE counts bytes. A VARCHAR2(10 CHAR) column in a
// four-byte UTF-8 database has 10 here and 40 there, so buffers cannot be sized from this number
// alone.
constexpr ub4 OCI_ATTR_CHAR_SIZE = 286;

// Modes, credentials, describe kinds and character sets.
constexpr ub4 OCI_DEFAULT = 0;
constexpr ub4 OCI_THREADED = 1;
// Environment modes are bits and can be joined: OCI_THREADED | OCI_OBJECT is 3.
constexpr ub4 OCI_OBJECT = 2;
constexpr ub4 OCI_NTV_SYNTAX = 1;
constexpr ub4 OCI_CRED_RDBMS = 1;
// Authenticates by external means, where OCI_CRED_RDBMS uses the user name and password set on the
// session handle.
constexpr ub4 OCI_CRED_EXT = 2;
constexpr ub1 OCI_OTYPE_NAME = 1;
constexpr ub1 OCI_PTYPE_TABLE = 1;
constexpr ub1 OCI_PTYPE_VIEW = 2;
constexpr ub2 OCI_FETCH_NEXT = 2;
// Given as an environment character set, it makes text travel as UTF-16 although the signatures
// say OraText *. "AB" then takes 4 bytes, so a byte length is not the number of characters.
constexpr ub2 OCI_UTF16ID = 1000;
constexpr ub1 SQLCS_IMPLICIT = 1;
// Marks national character data (NCHAR, NVARCHAR2); SQLCS_IMPLICIT means the database's own
// character set.
constexpr ub1 SQLCS_NCHAR = 2;

// Data types: what a column is described as, and the external types values travel in.
constexpr ub2 SQLT_CHR = 1;
constexpr ub2 SQLT_NUM = 2;
// A native signed integer whose width comes from the value size of the bind or define, for example
// 4 for an sb4. SQLT_UIN is the unsigned counterpart.
constexpr ub2 SQLT_INT = 3;
constexpr ub2 SQLT_FLT = 4;
// Ends with a zero terminator that the buffer size has to include: 10 single-byte characters need
// 11 bytes.
constexpr ub2 SQLT_STR = 5;
// An Oracle number with its length in the first byte; SQLT_NUM has no such byte and needs the
// length given separately.
constexpr ub2 SQLT_VNU = 6;
constexpr ub2 SQLT_PDN = 7;
constexpr ub2 SQLT_LNG = 8;
constexpr ub2 SQLT_VCS = 9;
constexpr ub2 SQLT_NON = 10;
constexpr ub2 SQLT_RID = 11;
constexpr ub2 SQLT_DAT = 12;
constexpr ub2 SQLT_VBI = 15;
// This and SQLT_BDOUBLE are the machine's own float and double, while SQLT_IBFLOAT and
// SQLT_IBDOUBLE are the types that BINARY_FLOAT and BINARY_DOUBLE columns are described as.
constexpr ub2 SQLT_BFLOAT = 21;
constexpr ub2 SQLT_BDOUBLE = 22;
constexpr ub2 SQLT_BIN = 23;
constexpr ub2 SQLT_LBI = 24;
constexpr ub2 SQLT_UIN = 68;
constexpr ub2 SQLT_SLS = 91;
// This and SQLT_LVB put a four-byte length before the data, so the buffer needs 4 bytes more than
// the longest value.
constexpr ub2 SQLT_LVC = 94;
constexpr ub2 SQLT_LVB = 95;
// Fixed-length text, padded with blanks to the column's width, unlike SQLT_CHR.
constexpr ub2 SQLT_AFC = 96;
constexpr ub2 SQLT_AVC = 97;
constexpr ub2 SQLT_IBFLOAT = 100;
constexpr ub2 SQLT_IBDOUBLE = 101;
constexpr ub2 SQLT_CUR = 102;
constexpr ub2 SQLT_RDD = 104;
constexpr ub2 SQLT_LAB = 105;
constexpr ub2 SQLT_OSL = 106;
constexpr ub2 SQLT_NTY = 108;
constexpr ub2 SQLT_REF = 110;
constexpr ub2 SQLT_CLOB = 112;
constexpr ub2 SQLT_BLOB = 113;
constexpr ub2 SQLT_BFILEE = 114;
constexpr ub2 SQLT_CFILEE = 115;
constexpr ub2 SQLT_RSET = 116;
constexpr ub2 SQLT_NCO = 122;
constexpr ub2 SQLT_VST = 155;
// The buffer holds the OCIDate record itself, so no descriptor has to be allocated.
constexpr ub2 SQLT_ODT = 156;
constexpr ub2 SQLT_DATE = 184;
constexpr ub2 SQLT_TIME = 185;
constexpr ub2 SQLT_TIME_TZ = 186;
// For the timestamp and interval types the buffer holds pointers to descriptors, not the values.
// The value size is that of a pointer, and the descriptors must be allocated before the fetch and
// freed afterwards.
constexpr ub2 SQLT_TIMESTAMP = 187;
constexpr ub2 SQLT_TIMESTAMP_TZ = 188;
constexpr ub2 SQLT_INTERVAL_YM = 189;
constexpr ub2 SQLT_INTERVAL_DS = 190;
constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;
constexpr ub2 SQLT_PNTY = 241;

// The environment's memory callbacks.
using OCIMallocFn = void *(*)(void *context, std::size_t size);
using OCIReallocFn = void *(*)(void *context, void *memory, std::size_t newSize);
using OCIFreeFn = void (*)(void *context, void *memory);

// The signatures of the entry points, in the order the proxy loads them.
namespace OCIFn {
using ErrorGet = sword (*)(
    void *handle, ub4 recordNumber, OraText *sqlState, sb4 *errorCode, OraText *buffer, ub4 bufferSize, ub4 handleType);
using HandleAlloc = sword (*)(
    const void *parent, void **handle, ub4 handleType, std::size_t extraMemory, void **userMemory);
using HandleFree = sword (*)(void *handle, ub4 handleType);
using DescriptorAlloc = sword (*)(
    const void *parent, void **descriptor, ub4 descriptorType, std::size_t extraMemory, void **userMemory);
using DescriptorFree = sword (*)(void *descriptor, ub4 descriptorType);
using ArrayDescriptorAlloc = sword (*)(
    const void *parent, void **descriptors, ub4 descriptorType, ub4 count, std::size_t extraMemory, void **userMemory);
using ArrayDescriptorFree = sword (*)(void **descriptors, ub4 descriptorType);
using EnvNlsCreate = sword (*)(OCIEnv **environment, ub4 mode, void *context, OCIMallocFn allocate,
    OCIReallocFn reallocate, OCIFreeFn release, std::size_t extraMemory, void **userMemory, ub2 charset,
    ub2 nationalCharset);
using Logon = sword (*)(OCIEnv *environment, OCIError *error, OCISvcCtx **service, const OraText *userName,
    ub4 userNameLength, const OraText *password, ub4 passwordLength, const OraText *database, ub4 databaseLength);
using Logoff = sword (*)(OCISvcCtx *service, OCIError *error);
using ServerAttach = sword (*)(OCIServer *server, OCIError *error, const OraText *link, sb4 linkLength, ub4 mode);
using ServerDetach = sword (*)(OCIServer *server, OCIError *error, ub4 mode);
using SessionBegin = sword (*)(OCISvcCtx *service, OCIError *error, OCISession *session, ub4 credentials, ub4 mode);
using SessionEnd = sword (*)(OCISvcCtx *service, OCIError *error, OCISession *session, ub4 mode);
using DescribeAny = sword (*)(OCISvcCtx *service, OCIError *error, void *object, ub4 objectLength, ub1 objectKind,
    ub1 infoLevel, ub1 objectType, OCIDescribe *describe);
using ParamGet = sword (*)(const void *handle, ub4 handleType, OCIError *error, void **parameter, ub4 position);
using AttrGet = sword (*)(
    const void *handle, ub4 handleType, void *attribute, ub4 *size, ub4 attributeType, OCIError *error);
using AttrSet = sword (*)(void *handle, ub4 handleType, void *attribute, ub4 size, ub4 attributeType, OCIError *error);
using StmtPrepare = sword (*)(
    OCIStmt *statement, OCIError *error, const OraText *text, ub4 textLength, ub4 language, ub4 mode);
using StmtExecute = sword (*)(OCISvcCtx *service, OCIStmt *statement, OCIError *error, ub4 iterations, ub4 rowOffset,
    const OCISnapshot *snapshotIn, OCISnapshot *snapshotOut, ub4 mode);
using StmtFetch = sword (*)(OCIStmt *statement, OCIError *error, ub4 rows, ub2 orientation, ub4 mode);
using StmtFetch2 = sword (*)(
    OCIStmt *statement, OCIError *error, ub4 rows, ub2 orientation, sb4 scrollOffset, ub4 mode);
using Break = sword (*)(void *handle, OCIError *error);
using DefineByPos = sword (*)(OCIStmt *statement, OCIDefine **define, OCIError *error, ub4 position, void *value,
    sb4 valueSize, ub2 dataType, void *indicators, ub2 *lengths, ub2 *returnCodes, ub4 mode);
using DateTimeGetDate = sword (*)(
    void *handle, OCIError *error, const OCIDateTime *dateTime, sb2 *year, ub1 *month, ub1 *day);
using DateTimeGetTime = sword (*)(
    void *handle, OCIError *error, OCIDateTime *dateTime, ub1 *hour, ub1 *minute, ub1 *second, ub4 *fraction);
using IntervalGetYearMonth = sword (*)(
    void *handle, OCIError *error, sb4 *years, sb4 *months, const OCIInterval *interval);
using IntervalGetDaySecond = sword (*)(void *handle, OCIError *error, sb4 *days, sb4 *hours, sb4 *minutes, sb4 *seconds,
    sb4 *fraction, const OCIInterval *interval);
using BindByPos = sword (*)(OCIStmt *statement, OCIBind **bind, OCIError *error, ub4 position, void *value,
    sb4 valueSize, ub2 dataType, void *indicators, ub2 *lengths, ub2 *returnCodes, ub4 maxElements,
    ub4 *currentElements, ub4 mode);
using BindArrayOfStruct = sword (*)(
    OCIBind *bind, OCIError *error, ub4 valueSkip, ub4 indicatorSkip, ub4 lengthSkip, ub4 returnCodeSkip);
using DateTimeConstruct = sword (*)(void *handle, OCIError *error, OCIDateTime *dateTime, sb2 year, ub1 month, ub1 day,
    ub1 hour, ub1 minute, ub1 second, ub4 fraction, OraText *timeZone, std::size_t timeZoneLength);
} // namespace OCIFn
