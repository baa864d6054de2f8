#pragma once

#include "connectors/oracle/ORAResults.h"
#include "connectors/oracle/ORASession.h"
#include "platform/corcore/ComputeTask.h"
#include "platform/corsys/CorvaneException.h"

#include <atomic>
#include <memory>

class IProtocol;

// Seconds as the timing lines of the Oracle queries write them: fixed, four decimals.
TString FormatTimingSeconds(double seconds);

// The body of a query task: executes the prepared query to its result set, logs the time it took
// and releases the query.
void ExecuteOCIQuery(RefCntPtr<OCIWrapper::ORAResults> &results, RefCntPtr<OCIWrapper::ORAQuery> query);

// Executes one prepared query on a worker thread of the task service, where the user can cancel
// it. A cancel first breaks the running call; when that fails the protocol's link is closed in the
// session's pool and the query is orphaned, left to finish on its own and counted until the task
// goes. The caller takes the result set, or what happened on the worker, from GetResults.
//
// The flags are atomics and the captured failure and results are read only after the finished
// flag: a cancel may come from any thread while Execute runs.
class OCIExecuteQueryTask : public IAsyncTask
{
public:
    // The protocol is not counted: it outlives the run, and only its id is used.
    OCIExecuteQueryTask(RefCntPtr<OCIWrapper::ORAQuery> query, IProtocol *protocol);
    ~OCIExecuteQueryTask() override;

    void Execute() override;
    TaskCancelResult Cancel() override;
    bool ShouldOrphanOnCancel() const override { return false; }
    // GetResults rethrows; the task service has nothing to check.
    void CheckExceptions() override { }
    TString GetTaskName() const override { return TString(u"OCIExecuteQueryTask"); }

    // After the task service's run returned: the result set, or the captured failure rethrown
    // with its own type; after a cancel always a CorvaneCancelException.
    RefCntPtr<OCIWrapper::ORAResults> GetResults();

protected:
    void ExecuteImpl() override;

private:
    void CaptureOutOfMemory(int line);

    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_orphaned{false};
    IProtocol *const m_protocol;
    const RefCntPtr<OCIWrapper::ORAQuery> m_query;
    RefCntPtr<OCIWrapper::ORAResults> m_results;
    std::unique_ptr<CorvaneException> m_exception;
    std::atomic<bool> m_fBackgroundFinished{false};
};
