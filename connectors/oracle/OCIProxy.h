#pragma once

#include "platform/cordata/DllProxy.h"
#include "platform/corsys/TString.h"
#include "platform/oci/OCIDefs.h"

#include <type_traits>

struct OCIAllocationEntry;

// Whether the Oracle client library may be loaded from the library search path; true until set
// false (the driver option OracleConstants::optionBoolAllowPathLoad). Setters and connector threads
// meet here without a lock; a reader sees either the old or the new value.
bool GetOracleAllowPathLoadOption();
void SetOracleAllowPathLoadOption(bool value);

// Every call into the Oracle client library goes through the one proxy of the process, which loads
// the library at run time and offers its entry points under their own names. The release proxy
// calls straight through; a debug proxy (built when the driver-debug switch is on) may guard the
// calls and track the library's memory.
class OCIProxy : public DllProxy
{
public:
    // The process's proxy, made on first use. Every call first makes sure that NLS_LANG is set (to
    // the user's locale when unset) and that NLS_NUMERIC_CHARACTERS is ".,".
    static RefCntPtr<OCIProxy> GetSingleton();
    // The library the next proxy loads, when a file exists at the path; only logged otherwise.
    static void SetFullPath(TString path);
    // Whether the process's proxy is a debug proxy.
    static bool IsDebugProxy();

    // An environment in threaded and object mode with UTF-16 text; -1 raises a DataSourceException
    // of type 4, every other status is returned.
    virtual sword CreateEnvironment(OCIEnv **environment) = 0;
    virtual void *GetMemoryContext() { return nullptr; }
    virtual bool CheckAllocationGuards(OCIAllocationEntry *) { return false; }
    virtual void LogAllocationSummary() { }
    virtual const char16_t *GetDumpFilePath() { return nullptr; }

    virtual sword OCIErrorGet(void *handle, ub4 recordNumber, OraText *sqlState, sb4 *errorCode, OraText *buffer,
        ub4 bufferSize, ub4 handleType) = 0;
    virtual sword OCIHandleAlloc(
        const void *parent, void **handle, ub4 handleType, std::size_t extraMemory, void **userMemory) = 0;
    virtual sword OCIHandleFree(void *handle, ub4 handleType) = 0;
    virtual sword OCIDescriptorAlloc(
        const void *parent, void **descriptor, ub4 descriptorType, std::size_t extraMemory, void **userMemory) = 0;
    virtual sword OCIDescriptorFree(void *descriptor, ub4 descriptorType) = 0;
    virtual sword OCIArrayDescriptorAlloc(const void *parent, void **descriptors, ub4 descriptorType, ub4 count,
        std::size_t extraMemory, void **userMemory) = 0;
    virtual sword OCIArrayDescriptorFree(void **descriptors, ub4 descriptorType) = 0;
    virtual sword OCIEnvNlsCreate(OCIEnv **environment, ub4 mode, void *context, OCIMallocFn allocate,
        OCIReallocFn reallocate, OCIFreeFn release, std::size_t extraMemory, void **userMemory, ub2 charset,
        ub2 nationalCharset) = 0;
    virtual sword OCILogon(OCIEnv *environment, OCIError *error, OCISvcCtx **service, const OraText *userName,
        ub4 userNameLength, const OraText *password, ub4 passwordLength, const OraText *database,
        ub4 databaseLength) = 0;
    virtual sword OCILogoff(OCISvcCtx *service, OCIError *error) = 0;
    virtual sword OCIServerAttach(
        OCIServer *server, OCIError *error, const OraText *link, sb4 linkLength, ub4 mode) = 0;
    virtual sword OCIServerDetach(OCIServer *server, OCIError *error, ub4 mode) = 0;
    virtual sword OCISessionBegin(
        OCISvcCtx *service, OCIError *error, OCISession *session, ub4 credentials, ub4 mode) = 0;
    virtual sword OCISessionEnd(OCISvcCtx *service, OCIError *error, OCISession *session, ub4 mode) = 0;
    virtual sword OCIDescribeAny(OCISvcCtx *service, OCIError *error, void *object, ub4 objectLength, ub1 objectKind,
        ub1 infoLevel, ub1 objectType, OCIDescribe *describe) = 0;
    virtual sword OCIParamGet(const void *handle, ub4 handleType, OCIError *error, void **parameter, ub4 position) = 0;
    virtual sword OCIAttrGet(
        const void *handle, ub4 handleType, void *attribute, ub4 *size, ub4 attributeType, OCIError *error) = 0;
    virtual sword OCIAttrSet(
        void *handle, ub4 handleType, void *attribute, ub4 size, ub4 attributeType, OCIError *error) = 0;
    virtual sword OCIStmtPrepare(
        OCIStmt *statement, OCIError *error, const OraText *text, ub4 textLength, ub4 language, ub4 mode) = 0;
    virtual sword OCIStmtExecute(OCISvcCtx *service, OCIStmt *statement, OCIError *error, ub4 iterations, ub4 rowOffset,
        const OCISnapshot *snapshotIn, OCISnapshot *snapshotOut, ub4 mode) = 0;
    virtual sword OCIStmtFetch(OCIStmt *statement, OCIError *error, ub4 rows, ub2 orientation, ub4 mode) = 0;
    virtual sword OCIStmtFetch2(
        OCIStmt *statement, OCIError *error, ub4 rows, ub2 orientation, sb4 scrollOffset, ub4 mode) = 0;
    virtual sword OCIBreak(void *handle, OCIError *error) = 0;
    virtual sword OCIDefineByPos(OCIStmt *statement, OCIDefine **define, OCIError *error, ub4 position, void *value,
        sb4 valueSize, ub2 dataType, void *indicators, ub2 *lengths, ub2 *returnCodes, ub4 mode) = 0;
    virtual sword OCIDateTimeGetDate(
        void *handle, OCIError *error, const OCIDateTime *dateTime, sb2 *year, ub1 *month, ub1 *day) = 0;
    virtual sword OCIDateTimeGetTime(
        void *handle, OCIError *error, OCIDateTime *dateTime, ub1 *hour, ub1 *minute, ub1 *second, ub4 *fraction) = 0;
    virtual sword OCIIntervalGetYearMonth(
        void *handle, OCIError *error, sb4 *years, sb4 *months, const OCIInterval *interval) = 0;
    virtual sword OCIIntervalGetDaySecond(void *handle, OCIError *error, sb4 *days, sb4 *hours, sb4 *minutes,
        sb4 *seconds, sb4 *fraction, const OCIInterval *interval) = 0;
    virtual sword OCIBindByPos(OCIStmt *statement, OCIBind **bind, OCIError *error, ub4 position, void *value,
        sb4 valueSize, ub2 dataType, void *indicators, ub2 *lengths, ub2 *returnCodes, ub4 maxElements,
        ub4 *currentElements, ub4 mode) = 0;
    virtual sword OCIBindArrayOfStruct(
        OCIBind *bind, OCIError *error, ub4 valueSkip, ub4 indicatorSkip, ub4 lengthSkip, ub4 returnCodeSkip) = 0;
    virtual sword OCIDateTimeConstruct(void *handle, OCIError *error, OCIDateTime *dateTime, sb2 year, ub1 month,
        ub1 day, ub1 hour, ub1 minute, ub1 second, ub4 fraction, OraText *timeZone, std::size_t timeZoneLength) = 0;

    // The entry points in loading order (the slots' order).
    enum EntryPoint {
        kErrorGet,
        kHandleAlloc,
        kHandleFree,
        kDescriptorAlloc,
        kDescriptorFree,
        kArrayDescriptorAlloc,
        kArrayDescriptorFree,
        kEnvNlsCreate,
        kLogon,
        kLogoff,
        kServerAttach,
        kServerDetach,
        kSessionBegin,
        kSessionEnd,
        kDescribeAny,
        kParamGet,
        kAttrGet,
        kAttrSet,
        kStmtPrepare,
        kStmtExecute,
        kStmtFetch,
        kStmtFetch2,
        kBreak,
        kDefineByPos,
        kDateTimeGetDate,
        kDateTimeGetTime,
        kIntervalGetYearMonth,
        kIntervalGetDaySecond,
        kBindByPos,
        kBindArrayOfStruct,
        kDateTimeConstruct,
        kEntryPointCount
    };
    // The library's name of each entry point, by slot.
    static const char *EntryPointName(EntryPoint entryPoint);

protected:
    // Every environment is threaded: connection and query-task threads share the proxy.
    static constexpr ub4 kEnvironmentMode = OCI_THREADED | OCI_OBJECT;

    // Loads the library from the current library path; the entry points stay null.
    OCIProxy();

    void *m_entryPoints[kEntryPointCount] = {};
};

// The proxy that calls each entry point straight through.
class OCIReleaseProxy : public OCIProxy
{
public:
    // Loads every entry point in slot order; a missing one raises the loader's failure.
    OCIReleaseProxy();

    sword CreateEnvironment(OCIEnv **environment) override;

    sword OCIErrorGet(void *handle, ub4 recordNumber, OraText *sqlState, sb4 *errorCode, OraText *buffer,
        ub4 bufferSize, ub4 handleType) override;
    sword OCIHandleAlloc(
        const void *parent, void **handle, ub4 handleType, std::size_t extraMemory, void **userMemory) override;
    sword OCIHandleFree(void *handle, ub4 handleType) override;
    sword OCIDescriptorAlloc(
        const void *parent, void **descriptor, ub4 descriptorType, std::size_t extraMemory, void **userMemory) override;
    sword OCIDescriptorFree(void *descriptor, ub4 descriptorType) override;
    sword OCIArrayDescriptorAlloc(const void *parent, void **descriptors, ub4 descriptorType, ub4 count,
        std::size_t extraMemory, void **userMemory) override;
    sword OCIArrayDescriptorFree(void **descriptors, ub4 descriptorType) override;
    sword OCIEnvNlsCreate(OCIEnv **environment, ub4 mode, void *context, OCIMallocFn allocate, OCIReallocFn reallocate,
        OCIFreeFn release, std::size_t extraMemory, void **userMemory, ub2 charset, ub2 nationalCharset) override;
    sword OCILogon(OCIEnv *environment, OCIError *error, OCISvcCtx **service, const OraText *userName,
        ub4 userNameLength, const OraText *password, ub4 passwordLength, const OraText *database,
        ub4 databaseLength) override;
    sword OCILogoff(OCISvcCtx *service, OCIError *error) override;
    sword OCIServerAttach(OCIServer *server, OCIError *error, const OraText *link, sb4 linkLength, ub4 mode) override;
    sword OCIServerDetach(OCIServer *server, OCIError *error, ub4 mode) override;
    sword OCISessionBegin(OCISvcCtx *service, OCIError *error, OCISession *session, ub4 credentials, ub4 mode) override;
    sword OCISessionEnd(OCISvcCtx *service, OCIError *error, OCISession *session, ub4 mode) override;
    sword OCIDescribeAny(OCISvcCtx *service, OCIError *error, void *object, ub4 objectLength, ub1 objectKind,
        ub1 infoLevel, ub1 objectType, OCIDescribe *describe) override;
    sword OCIParamGet(const void *handle, ub4 handleType, OCIError *error, void **parameter, ub4 position) override;
    sword OCIAttrGet(
        const void *handle, ub4 handleType, void *attribute, ub4 *size, ub4 attributeType, OCIError *error) override;
    sword OCIAttrSet(
        void *handle, ub4 handleType, void *attribute, ub4 size, ub4 attributeType, OCIError *error) override;
    sword OCIStmtPrepare(
        OCIStmt *statement, OCIError *error, const OraText *text, ub4 textLength, ub4 language, ub4 mode) override;
    sword OCIStmtExecute(OCISvcCtx *service, OCIStmt *statement, OCIError *error, ub4 iterations, ub4 rowOffset,
        const OCISnapshot *snapshotIn, OCISnapshot *snapshotOut, ub4 mode) override;
    sword OCIStmtFetch(OCIStmt *statement, OCIError *error, ub4 rows, ub2 orientation, ub4 mode) override;
    sword OCIStmtFetch2(
        OCIStmt *statement, OCIError *error, ub4 rows, ub2 orientation, sb4 scrollOffset, ub4 mode) override;
    sword OCIBreak(void *handle, OCIError *error) override;
    sword OCIDefineByPos(OCIStmt *statement, OCIDefine **define, OCIError *error, ub4 position, void *value,
        sb4 valueSize, ub2 dataType, void *indicators, ub2 *lengths, ub2 *returnCodes, ub4 mode) override;
    sword OCIDateTimeGetDate(
        void *handle, OCIError *error, const OCIDateTime *dateTime, sb2 *year, ub1 *month, ub1 *day) override;
    sword OCIDateTimeGetTime(void *handle, OCIError *error, OCIDateTime *dateTime, ub1 *hour, ub1 *minute, ub1 *second,
        ub4 *fraction) override;
    sword OCIIntervalGetYearMonth(
        void *handle, OCIError *error, sb4 *years, sb4 *months, const OCIInterval *interval) override;
    sword OCIIntervalGetDaySecond(void *handle, OCIError *error, sb4 *days, sb4 *hours, sb4 *minutes, sb4 *seconds,
        sb4 *fraction, const OCIInterval *interval) override;
    sword OCIBindByPos(OCIStmt *statement, OCIBind **bind, OCIError *error, ub4 position, void *value, sb4 valueSize,
        ub2 dataType, void *indicators, ub2 *lengths, ub2 *returnCodes, ub4 maxElements, ub4 *currentElements,
        ub4 mode) override;
    sword OCIBindArrayOfStruct(
        OCIBind *bind, OCIError *error, ub4 valueSkip, ub4 indicatorSkip, ub4 lengthSkip, ub4 returnCodeSkip) override;
    sword OCIDateTimeConstruct(void *handle, OCIError *error, OCIDateTime *dateTime, sb2 year, ub1 month, ub1 day,
        ub1 hour, ub1 minute, ub1 second, ub4 fraction, OraText *timeZone, std::size_t timeZoneLength) override;

protected:
    // Runs one entry point's call: straight through here; the debug proxy guards it.
    virtual sword Invoke(EntryPoint entryPoint, sword (*run)(void *call), void *call);

private:
    template<typename Call>
    sword Run(EntryPoint entryPoint, Call &&call)
    {
        return Invoke(
            entryPoint, [](void *each) { return (*static_cast<std::remove_reference_t<Call> *>(each))(); }, &call);
    }
    template<typename Function>
    Function Entry(EntryPoint entryPoint) const
    {
        return reinterpret_cast<Function>(m_entryPoints[entryPoint]);
    }
};
