/*
 * Loads the Oracle client library at run time and forwards calls to it through one proxy shared by
 * the whole process. GetSingleton sets up the NLS environment variables and builds the proxy on
 * first use, from the library path and the path-load option in force at that moment, so both have
 * to be set beforehand. Construction fills a table of raw function pointers by slot. Each OCI
 * method then wraps its call in a lambda and hands it with its slot to Invoke, which the release
 * proxy runs at once. Path, instance and environment writes share one mutex, while the OCI calls
 * themselves take no lock here.
 */
#include "connectors/oracle/OCIProxy.h"

#include "connectors/oracle/OCIDebugProxy.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/NLSLang.h"
#include "platform/corsys/TFormatString.h"

#include <atomic>
#include <mutex>

namespace {

// The library's names of the entry points, in slot order.
constexpr const char *kEntryPointNames[OCIProxy::kEntryPointCount] = {
    "OCIErrorGet",
    "OCIHandleAlloc",
    "OCIHandleFree",
    "OCIDescriptorAlloc",
    "OCIDescriptorFree",
    "OCIArrayDescriptorAlloc",
    "OCIArrayDescriptorFree",
    "OCIEnvNlsCreate",
    "OCILogon",
    "OCILogoff",
    "OCIServerAttach",
    "OCIServerDetach",
    "OCISessionBegin",
    "OCISessionEnd",
    "OCIDescribeAny",
    "OCIParamGet",
    "OCIAttrGet",
    "OCIAttrSet",
    "OCIStmtPrepare",
    "OCIStmtExecute",
    "OCIStmtFetch",
    "OCIStmtFetch2",
    "OCIBreak",
    "OCIDefineByPos",
    "OCIDateTimeGetDate",
    "OCIDateTimeGetTime",
    "OCIIntervalGetYearMonth",
    "OCIIntervalGetDaySecond",
    "OCIBindByPos",
    "OCIBindArrayOfStruct",
    "OCIDateTimeConstruct",
};

constexpr const char16_t *kNLSLang = u"NLS_LANG";
constexpr const char16_t *kNLSNumericCharacters = u"NLS_NUMERIC_CHARACTERS";
// Decimal point, then group separator: the connector reads numbers fetched as text that way.
constexpr const char16_t *kNumericCharacters = u".,";
constexpr TLibrary::LoadHints kOCILoadHints = TLibrary::ExportExternalSymbolsHint;

// The mutex has to be held for every access to the other two fields. The instance keeps its own
// reference, so the proxy outlives the callers that drop theirs.
struct ProxyState
{
    // One lock for the instance, the library path and the environment variables: setenv from
    // several threads at once races with every getenv of the process.
    std::mutex mutex;
    // A bare library name until SetFullPath replaces it. It is read when a proxy is constructed,
    // so a later change does not touch a proxy that already exists.
    TString libraryPath = TString(u"oci");
    RefCntPtr<OCIProxy> instance;
};

// A function-local static is initialized on first use, and by one thread only, so callers running
// during static initialization still find a constructed mutex.
ProxyState &State()
{
    static ProxyState state;
    return state;
}

// Both flags are atomics outside ProxyState so that they can be read without the mutex. The
// OCIProxy constructor reads s_allowPathLoad while GetSingleton holds that non-recursive mutex; a
// getter that locked it again would deadlock.
std::atomic<bool> s_debugProxy{false};
std::atomic<bool> s_allowPathLoad{true};

// Writes a variable only when it must change, so that once the process is set up the proxy never
// writes the environment again.
void PrepareEnvironmentLocked()
{
    // An empty value counts as unset. A value the user has already chosen is kept.
    if (TSystem::EnvironmentString(TString(kNLSLang)).empty()) {
        const TString nlsLang = GetNLSLang(TString());
        if (!nlsLang.empty())
            TSystem::SetEnvironmentString(TString(kNLSLang), nlsLang);
        else
            LogMessage(TLog::Warning, u"OCIWrapper:  Could not match NLS_LANG with locale. Using default.");
    }
    // Unlike NLS_LANG, this overrides the user's setting: a value of ",." is replaced by ".,",
    // since number parsing depends on it.
    if (TSystem::EnvironmentString(TString(kNLSNumericCharacters)) != TString(kNumericCharacters))
        TSystem::SetEnvironmentString(TString(kNLSNumericCharacters), TString(kNumericCharacters));
}

} // namespace

bool GetOracleAllowPathLoadOption()
{
    // Relaxed order is enough because the flag stands alone: no other data is published through
    // it.
    return s_allowPathLoad.load(std::memory_order_relaxed);
}

// Takes effect when a proxy is constructed. Once GetSingleton has built the instance, a new value
// changes nothing for it.
void SetOracleAllowPathLoadOption(bool value)
{
    s_allowPathLoad.store(value, std::memory_order_relaxed);
}

// Names and enum have to stay in the same order: kBreak is 22, and index 22 holds "OCIBreak". An
// entry point added to the enum needs its name at the same position, or later slots get the wrong
// function. kEntryPointCount is a count, not a valid argument.
const char *OCIProxy::EntryPointName(EntryPoint entryPoint)
{
    return kEntryPointNames[entryPoint];
}

// The lock covers the environment check, the library load and the copy of the returned pointer, so
// threads racing on the first call wait and then share one instance. If construction throws, the
// guard releases the lock and the exception reaches the caller.
RefCntPtr<OCIProxy> OCIProxy::GetSingleton()
{
    ProxyState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Runs before the library is loaded and before a caller can create an environment, because the
    // Oracle client picks up the NLS variables from the process environment.
    PrepareEnvironmentLocked();
    if (!state.instance) {
        // A failed construction leaves the instance empty: the next call tries again.
        if (AppConfig::GetInstance().GetDriverDebug()) {
            // The debug switch is consulted only while there is no instance; changing it later
            // does not swap the proxy.
            state.instance = new OCIDebugProxy();
            // Set after the construction, so a constructor that throws leaves the flag as it was.
            s_debugProxy = true;
        } else {
            state.instance = new OCIReleaseProxy();
            s_debugProxy = false;
        }
    }
    return state.instance;
}

// Only records the path; nothing is loaded here. Call it before the first successful GetSingleton,
// since an existing instance keeps the library it loaded. A path without a file leaves the
// previous one in force.
void OCIProxy::SetFullPath(TString path)
{
    ProxyState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!FileExists(TPath(path))) {
        LogMessage(TLog::Warning,
            TFormatString(u"OCIProxy::SetFullPath can not locate %1 in %2, please double check.")
                .arg(state.libraryPath)
                .arg(path));
        return;
    }
    // Logged before the move below, while both the old and the new path can still be read.
    LogMessage(TLog::Information,
        TFormatString(u"OCIProxy::SetFullPath change OCI Path from %1 to %2").arg(state.libraryPath).arg(path));
    state.libraryPath = std::move(path);
}

// Does not create the proxy: the answer is false until GetSingleton has built a debug one.
bool OCIProxy::IsDebugProxy()
{
    return s_debugProxy.load();
}

// Called under the state's lock (only GetSingleton constructs proxies).
OCIProxy::OCIProxy() : DllProxy(State().libraryPath, GetOracleAllowPathLoadOption(), kOCILoadHints)
{ }

// The slot is unused here but lets an override tell the calls apart. The call argument points to a
// lambda on the stack of Run, which captures the OCI arguments by reference, so an override has to
// execute it before returning and may not store it or queue it.
sword OCIReleaseProxy::Invoke(EntryPoint, sword (*run)(void *call), void *call)
{
    return run(call);
}

// The base constructor has loaded the library by the time this body runs.
OCIReleaseProxy::OCIReleaseProxy()
{
    // Resolving all slots up front makes a missing symbol fail at creation, not in the middle of a
    // query. The same index picks the name and the pointer, which is what lets Entry find a
    // function by its enum value.
    for (int slot = 0; slot < kEntryPointCount; ++slot)
        m_entryPoints[slot] = LoadFunction(kEntryPointNames[slot]);
}

// Creates the environment through this class's own OCIEnvNlsCreate, so the call passes through
// Invoke like the others.
sword OCIReleaseProxy::CreateEnvironment(OCIEnv **environment)
{
    // Null callbacks leave memory management to the library. OCI_UTF16ID for both character sets
    // makes text arguments UTF-16 even though they are typed OraText.
    const sword status = OCIEnvNlsCreate(
        environment, kEnvironmentMode, nullptr, nullptr, nullptr, nullptr, 0, nullptr, OCI_UTF16ID, OCI_UTF16ID);
    // Only OCI_ERROR throws. Other statuses, such as OCI_SUCCESS_WITH_INFO or OCI_INVALID_HANDLE,
    // go back to the caller, who has to check them.
    if (status == OCI_ERROR) {
        LogMessage(TLog::Warning, u"OCIWrapper:  OCIEnvNlsCreate (release) unexpectedly failed.");
        throw DataSourceException(LookupTStr(0), DataSourceExceptionTypes::kGeneral);
    }
    return status;
}

// Pattern for the methods below: the slot given to Run, the slot given to Entry and the OCIFn type
// have to name the same function. Entry is a reinterpret_cast, so the compiler does not catch a
// mismatch. The status is returned unchanged.
sword OCIReleaseProxy::OCIErrorGet(
    void *handle, ub4 recordNumber, OraText *sqlState, sb4 *errorCode, OraText *buffer, ub4 bufferSize, ub4 handleType)
{
    return Run(kErrorGet, [&] {
        return Entry<OCIFn::ErrorGet>(kErrorGet)(
            handle, recordNumber, sqlState, errorCode, buffer, bufferSize, handleType);
    });
}

sword OCIReleaseProxy::OCIHandleAlloc(
    const void *parent, void **handle, ub4 handleType, std::size_t extraMemory, void **userMemory)
{
    return Run(kHandleAlloc,
        [&] { return Entry<OCIFn::HandleAlloc>(kHandleAlloc)(parent, handle, handleType, extraMemory, userMemory); });
}

sword OCIReleaseProxy::OCIHandleFree(void *handle, ub4 handleType)
{
    return Run(kHandleFree, [&] { return Entry<OCIFn::HandleFree>(kHandleFree)(handle, handleType); });
}

sword OCIReleaseProxy::OCIDescriptorAlloc(
    const void *parent, void **descriptor, ub4 descriptorType, std::size_t extraMemory, void **userMemory)
{
    return Run(kDescriptorAlloc, [&] {
        return Entry<OCIFn::DescriptorAlloc>(kDescriptorAlloc)(
            parent, descriptor, descriptorType, extraMemory, userMemory);
    });
}

sword OCIReleaseProxy::OCIDescriptorFree(void *descriptor, ub4 descriptorType)
{
    return Run(
        kDescriptorFree, [&] { return Entry<OCIFn::DescriptorFree>(kDescriptorFree)(descriptor, descriptorType); });
}

// The descriptors are allocated as one group and have to be released with OCIArrayDescriptorFree,
// not one by one with OCIDescriptorFree.
sword OCIReleaseProxy::OCIArrayDescriptorAlloc(
    const void *parent, void **descriptors, ub4 descriptorType, ub4 count, std::size_t extraMemory, void **userMemory)
{
    return Run(kArrayDescriptorAlloc, [&] {
        return Entry<OCIFn::ArrayDescriptorAlloc>(kArrayDescriptorAlloc)(
            parent, descriptors, descriptorType, count, extraMemory, userMemory);
    });
}

sword OCIReleaseProxy::OCIArrayDescriptorFree(void **descriptors, ub4 descriptorType)
{
    return Run(kArrayDescriptorFree,
        [&] { return Entry<OCIFn::ArrayDescriptorFree>(kArrayDescriptorFree)(descriptors, descriptorType); });
}

// The raw call: unlike CreateEnvironment, it returns OCI_ERROR without logging or throwing.
sword OCIReleaseProxy::OCIEnvNlsCreate(OCIEnv **environment, ub4 mode, void *context, OCIMallocFn allocate,
    OCIReallocFn reallocate, OCIFreeFn release, std::size_t extraMemory, void **userMemory, ub2 charset,
    ub2 nationalCharset)
{
    return Run(kEnvNlsCreate, [&] {
        return Entry<OCIFn::EnvNlsCreate>(kEnvNlsCreate)(environment, mode, context, allocate, reallocate, release,
            extraMemory, userMemory, charset, nationalCharset);
    });
}

// Lengths are in bytes. In a UTF-16 environment a five-letter user name has length 10.
sword OCIReleaseProxy::OCILogon(OCIEnv *environment, OCIError *error, OCISvcCtx **service, const OraText *userName,
    ub4 userNameLength, const OraText *password, ub4 passwordLength, const OraText *database, ub4 databaseLength)
{
    return Run(kLogon, [&] {
        return Entry<OCIFn::Logon>(kLogon)(
            environment, error, service, userName, userNameLength, password, passwordLength, database, databaseLength);
    });
}

sword OCIReleaseProxy::OCILogoff(OCISvcCtx *service, OCIError *error)
{
    return Run(kLogoff, [&] { return Entry<OCIFn::Logoff>(kLogoff)(service, error); });
}

// The explicit route to a connection: attach, then OCISessionBegin, and undo them in reverse with
// OCISessionEnd and OCIServerDetach. OCILogon and OCILogoff form a separate pair.
sword OCIReleaseProxy::OCIServerAttach(
    OCIServer *server, OCIError *error, const OraText *link, sb4 linkLength, ub4 mode)
{
    return Run(kServerAttach,
        [&] { return Entry<OCIFn::ServerAttach>(kServerAttach)(server, error, link, linkLength, mode); });
}

sword OCIReleaseProxy::OCIServerDetach(OCIServer *server, OCIError *error, ub4 mode)
{
    return Run(kServerDetach, [&] { return Entry<OCIFn::ServerDetach>(kServerDetach)(server, error, mode); });
}

sword OCIReleaseProxy::OCISessionBegin(
    OCISvcCtx *service, OCIError *error, OCISession *session, ub4 credentials, ub4 mode)
{
    return Run(kSessionBegin,
        [&] { return Entry<OCIFn::SessionBegin>(kSessionBegin)(service, error, session, credentials, mode); });
}

sword OCIReleaseProxy::OCISessionEnd(OCISvcCtx *service, OCIError *error, OCISession *session, ub4 mode)
{
    return Run(kSessionEnd, [&] { return Entry<OCIFn::SessionEnd>(kSessionEnd)(service, error, session, mode); });
}

sword OCIReleaseProxy::OCIDescribeAny(OCISvcCtx *service, OCIError *error, void *object, ub4 objectLength,
    ub1 objectKind, ub1 infoLevel, ub1 objectType, OCIDescribe *describe)
{
    return Run(kDescribeAny, [&] {
        return Entry<OCIFn::DescribeAny>(kDescribeAny)(
            service, error, object, objectLength, objectKind, infoLevel, objectType, describe);
    });
}

sword OCIReleaseProxy::OCIParamGet(const void *handle, ub4 handleType, OCIError *error, void **parameter, ub4 position)
{
    return Run(
        kParamGet, [&] { return Entry<OCIFn::ParamGet>(kParamGet)(handle, handleType, error, parameter, position); });
}

// The attribute type decides what the untyped pointer has to point to; nothing here checks that
// they agree.
sword OCIReleaseProxy::OCIAttrGet(
    const void *handle, ub4 handleType, void *attribute, ub4 *size, ub4 attributeType, OCIError *error)
{
    return Run(kAttrGet,
        [&] { return Entry<OCIFn::AttrGet>(kAttrGet)(handle, handleType, attribute, size, attributeType, error); });
}

sword OCIReleaseProxy::OCIAttrSet(
    void *handle, ub4 handleType, void *attribute, ub4 size, ub4 attributeType, OCIError *error)
{
    return Run(kAttrSet,
        [&] { return Entry<OCIFn::AttrSet>(kAttrSet)(handle, handleType, attribute, size, attributeType, error); });
}

// The length is in bytes: "SELECT 1 FROM DUAL" has 18 characters, so 36 in UTF-16. The text has to
// stay alive while the statement is in use.
sword OCIReleaseProxy::OCIStmtPrepare(
    OCIStmt *statement, OCIError *error, const OraText *text, ub4 textLength, ub4 language, ub4 mode)
{
    return Run(kStmtPrepare,
        [&] { return Entry<OCIFn::StmtPrepare>(kStmtPrepare)(statement, error, text, textLength, language, mode); });
}

sword OCIReleaseProxy::OCIStmtExecute(OCISvcCtx *service, OCIStmt *statement, OCIError *error, ub4 iterations,
    ub4 rowOffset, const OCISnapshot *snapshotIn, OCISnapshot *snapshotOut, ub4 mode)
{
    return Run(kStmtExecute, [&] {
        return Entry<OCIFn::StmtExecute>(kStmtExecute)(
            service, statement, error, iterations, rowOffset, snapshotIn, snapshotOut, mode);
    });
}

sword OCIReleaseProxy::OCIStmtFetch(OCIStmt *statement, OCIError *error, ub4 rows, ub2 orientation, ub4 mode)
{
    return Run(
        kStmtFetch, [&] { return Entry<OCIFn::StmtFetch>(kStmtFetch)(statement, error, rows, orientation, mode); });
}

sword OCIReleaseProxy::OCIStmtFetch2(
    OCIStmt *statement, OCIError *error, ub4 rows, ub2 orientation, sb4 scrollOffset, ub4 mode)
{
    return Run(kStmtFetch2,
        [&] { return Entry<OCIFn::StmtFetch2>(kStmtFetch2)(statement, error, rows, orientation, scrollOffset, mode); });
}

// Meant to interrupt a call running on another thread. It works because Run and Invoke hold no
// lock; one held across a blocking execute would keep the break waiting.
sword OCIReleaseProxy::OCIBreak(void *handle, OCIError *error)
{
    return Run(kBreak, [&] { return Entry<OCIFn::Break>(kBreak)(handle, error); });
}

// The library keeps these buffer addresses and writes to them on later fetches, so the caller's
// buffers have to outlive this call.
sword OCIReleaseProxy::OCIDefineByPos(OCIStmt *statement, OCIDefine **define, OCIError *error, ub4 position,
    void *value, sb4 valueSize, ub2 dataType, void *indicators, ub2 *lengths, ub2 *returnCodes, ub4 mode)
{
    return Run(kDefineByPos, [&] {
        return Entry<OCIFn::DefineByPos>(kDefineByPos)(
            statement, define, error, position, value, valueSize, dataType, indicators, lengths, returnCodes, mode);
    });
}

sword OCIReleaseProxy::OCIDateTimeGetDate(
    void *handle, OCIError *error, const OCIDateTime *dateTime, sb2 *year, ub1 *month, ub1 *day)
{
    return Run(kDateTimeGetDate,
        [&] { return Entry<OCIFn::DateTimeGetDate>(kDateTimeGetDate)(handle, error, dateTime, year, month, day); });
}

sword OCIReleaseProxy::OCIDateTimeGetTime(
    void *handle, OCIError *error, OCIDateTime *dateTime, ub1 *hour, ub1 *minute, ub1 *second, ub4 *fraction)
{
    return Run(kDateTimeGetTime, [&] {
        return Entry<OCIFn::DateTimeGetTime>(kDateTimeGetTime)(handle, error, dateTime, hour, minute, second, fraction);
    });
}

// Here the outputs come before the interval, unlike the date-time getters. Years and months share
// a pointer type, so swapping them would still compile.
sword OCIReleaseProxy::OCIIntervalGetYearMonth(
    void *handle, OCIError *error, sb4 *years, sb4 *months, const OCIInterval *interval)
{
    return Run(kIntervalGetYearMonth, [&] {
        return Entry<OCIFn::IntervalGetYearMonth>(kIntervalGetYearMonth)(handle, error, years, months, interval);
    });
}

sword OCIReleaseProxy::OCIIntervalGetDaySecond(void *handle, OCIError *error, sb4 *days, sb4 *hours, sb4 *minutes,
    sb4 *seconds, sb4 *fraction, const OCIInterval *interval)
{
    return Run(kIntervalGetDaySecond, [&] {
        return Entry<OCIFn::IntervalGetDaySecond>(kIntervalGetDaySecond)(
            handle, error, days, hours, minutes, seconds, fraction, interval);
    });
}

// The buffers are used at execution, not here, so they have to remain valid until the statement
// has run.
sword OCIReleaseProxy::OCIBindByPos(OCIStmt *statement, OCIBind **bind, OCIError *error, ub4 position, void *value,
    sb4 valueSize, ub2 dataType, void *indicators, ub2 *lengths, ub2 *returnCodes, ub4 maxElements,
    ub4 *currentElements, ub4 mode)
{
    return Run(kBindByPos, [&] {
        return Entry<OCIFn::BindByPos>(kBindByPos)(statement, bind, error, position, value, valueSize, dataType,
            indicators, lengths, returnCodes, maxElements, currentElements, mode);
    });
}

// Follows OCIBindByPos on the same bind handle. Skips are byte distances between rows: with a
// 24-byte struct, valueSkip is 24 and row 3 lies 72 bytes after row 0.
sword OCIReleaseProxy::OCIBindArrayOfStruct(
    OCIBind *bind, OCIError *error, ub4 valueSkip, ub4 indicatorSkip, ub4 lengthSkip, ub4 returnCodeSkip)
{
    return Run(kBindArrayOfStruct, [&] {
        return Entry<OCIFn::BindArrayOfStruct>(kBindArrayOfStruct)(
            bind, error, valueSkip, indicatorSkip, lengthSkip, returnCodeSkip);
    });
}

// Fills an existing date-time descriptor; it does not allocate one.
sword OCIReleaseProxy::OCIDateTimeConstruct(void *handle, OCIError *error, OCIDateTime *dateTime, sb2 year, ub1 month,
    ub1 day, ub1 hour, ub1 minute, ub1 second, ub4 fraction, OraText *timeZone, std::size_t timeZoneLength)
{
    return Run(kDateTimeConstruct, [&] {
        return Entry<OCIFn::DateTimeConstruct>(kDateTimeConstruct)(
            handle, error, dateTime, year, month, day, hour, minute, second, fraction, timeZone, timeZoneLength);
    });
}
