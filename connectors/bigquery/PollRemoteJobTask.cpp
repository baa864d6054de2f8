#include "connectors/bigquery/PollRemoteJobTask.h"

#include "connectors/bigquery/BigQueryRequestor.h"
#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TSystem.h"

PollRemoteJobTask::PollRemoteJobTask(RefCntPtr<BigQueryRemoteJob> job, uint32_t intervalMilliseconds)
    : m_job(std::move(job)), m_intervalMilliseconds(intervalMilliseconds)
{
    COR_CHECK(m_job);
}

PollRemoteJobTask::~PollRemoteJobTask() = default;

void PollRemoteJobTask::ExecuteImpl()
{
    BigQueryJobInfo info = m_job->GetInfo();
    while (!info.jobComplete) {
        TSystem::Sleep(m_intervalMilliseconds);
        if (WasCancelled())
            CancelMgr::ThrowUserCancel();
        m_job->UpdateStatus();
        info = m_job->GetInfo();
    }
}

TaskCancelResult PollRemoteJobTask::Cancel()
{
    {
        // The clean-up runs under a token of its own: the cancel that brought it here would
        // otherwise cut its own deletion of the spool table short.
        CancelEventScope cleanup(RefCntPtr<TCancelEvent>(new TCancelEvent()));
        try {
            m_job->GetRequestor()->CancelQuery(m_job->GetInfo().jobId);
            m_job->Finalize();
        } catch (const CorvaneException &) {
            // Finalize logs its own failures; the cancel goes on whatever the clean-up met.
        }
    }
    return ComputeTask::Cancel();
}

void WaitForPollTask(const RefCntPtr<PollRemoteJobTask> &task)
{
    task->CheckExceptions();
    if (task->WasCancelled())
        throw CorvaneCancelException(LookupTStr(1380771788));
}

void RunPollTask(const RefCntPtr<PollRemoteJobTask> &task)
{
    AsyncTaskSvc::ExecuteTaskWithProgress(LookupTStr(803253676), task, 0);
}
