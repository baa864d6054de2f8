/*
 * Runs one prepared Oracle query as a task and settles what its caller gets. The run stores either
 * a result set or a captured exception and then raises the finished flag; GetResults reads those
 * fields on the caller's side and returns or throws. A cancel sets its own flag, which outranks
 * what the run produced, so a cancelled task ends in an exception even if the query completed.
 */
#include "connectors/oracle/OCIQueryTask.h"

#include "platform/corcore/FreeExcessMemory.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/QueryTaskMgr.h"
#include "platform/corcore/TElapsedTimer.h"
#include "platform/corcore/TStackWalkerLogFile.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/ProtocolPool.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

namespace {

constexpr std::uint32_t kQueryCancelledText = 1380771788;

} // namespace

TString FormatTimingSeconds(double seconds)
{
    // Fixed with four decimals, whatever the process's C locale.
    char text[64];
    // For example, 1.5 is written as 1.5000. to_chars adds no terminating zero, so the string is
    // built from both ends.
    const auto written = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 4);
    return TString::fromUtf8(std::string(text, written.ptr));
}

void ExecuteOCIQuery(RefCntPtr<OCIWrapper::ORAResults> &results, RefCntPtr<OCIWrapper::ORAQuery> query)
{
    COR_CHECK(query);
    TElapsedTimer timer;
    results = query->Execute();
    const double seconds = timer.GetElapsedSeconds();
    LogMessage(u"   [Time] Running the query took " + FormatTimingSeconds(seconds) + u" sec.");
    // Only this function's reference goes; the task keeps its own in m_query, so Cancel can still
    // call Break.
    query.reset();
}

OCIExecuteQueryTask::OCIExecuteQueryTask(RefCntPtr<OCIWrapper::ORAQuery> query, IProtocol *protocol)
    : m_protocol(protocol), m_query(std::move(query))
{ }

OCIExecuteQueryTask::~OCIExecuteQueryTask()
{
    if (m_orphaned) {
        LogMessage(TString(u"ACTION: Orphaned OCI Query completed"));
        QueryTaskMgr::DecrementOrphanedConnections();
    }
}

void OCIExecuteQueryTask::Execute()
{
    ExecuteImpl();
}

void OCIExecuteQueryTask::CaptureOutOfMemory(int line)
{
    // Comes first because the log text and the exception below need memory themselves.
    FreeExcessMemory();
    LogMessage(TLog::Warning,
        u"OUT OF MEMORY: in file \"" + GetSrcRelativePath(TString(__FILE__)) + u"\", line " + TString::number(line));
    m_exception = std::make_unique<CorvaneOutOfMemoryException>();
}

void OCIExecuteQueryTask::ExecuteImpl()
{
    try {
        RefCntPtr<OCIWrapper::ORAResults> results;
        ExecuteOCIQuery(results, m_query);
        m_results = results;
    } catch (const CorvaneException &failure) {
        // The clone outlives this handler, and GetResults later tests its dynamic type for a user
        // cancel.
        m_exception.reset(failure.Clone());
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so this handler has to stand before that one.
        CaptureOutOfMemory(__LINE__);
    } catch (const std::exception &failure) {
        // Not left uncaught: GetResults would find no finished run.
        m_exception = std::make_unique<CorvaneException>(TString::fromUtf8(failure.what()));
    } catch (...) {
        m_exception = std::make_unique<CorvaneException>(TString(u"The query failed with an unknown error."));
    }
    // Stays last: a thread that sees the flag set also sees the result or exception written before
    // it.
    m_fBackgroundFinished = true;
}

TaskCancelResult OCIExecuteQueryTask::Cancel()
{
    // Set before the break, since breaking the call can make the run fail at once and GetResults
    // must already treat that as a cancel.
    m_cancelRequested = true;
    LogMessage(TLog::Warning, TString(u"ACTION: Cancelling OCI Query"));
    if (m_query->Break())
        return TaskCancelResult::Broken;
    LogMessage(TLog::Warning, TString(u"ACTION: Cancel failed"));
    COR_CHECK(m_protocol);
    ProtocolPool::Get()->CloseProtocol(m_protocol->GetProtocolId());
    LogMessage(TLog::Warning, TString(u"ACTION: Orphaning canceled query"));
    m_orphaned = true;
    QueryTaskMgr::IncrementOrphanedConnections();
    return TaskCancelResult::Orphaned;
}

RefCntPtr<OCIWrapper::ORAResults> OCIExecuteQueryTask::GetResults()
{
    if (!m_cancelRequested) {
        if (!m_fBackgroundFinished)
            ThrowLogicException(TString(__FILE__), __LINE__, TString(u"m_fBackgroundFinished"));
        if (m_exception) {
            LogMessage(TLog::Warning, TString(u"OCIExecuteQueryTask: rethrow exception"));
            TStackWalkerLogFile().ShowCallstack();
            m_exception->Throw();
        }
        return m_results;
    }
    // The flag is tested first because an orphaned run may still be writing m_exception.
    if (m_fBackgroundFinished && dynamic_cast<const CorvaneCancelException *>(m_exception.get())) {
        LogMessage(TLog::Warning, TString(u"OCIExecuteQueryTask: rethrow user cancel exception"));
        m_exception->Throw();
    }
    LogMessage(TLog::Warning, TString(u"OCIExecuteQueryTask: throw user cancel exception"));
    throw CorvaneCancelException(LookupTStr(kQueryCancelledText), false);
}
