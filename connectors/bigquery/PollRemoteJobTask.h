#pragma once

#include "connectors/bigquery/BigQueryRemoteJob.h"
#include "platform/corcore/ComputeTask.h"

#include <cstdint>

// Polls a job's status on the task service until the service reports it done: one interval's wait
// before each status read, with no limit on the polls; only a cancel or a failed read ends it
// earlier. A cancel also finalizes the job (a spool job deletes its table).
class PollRemoteJobTask : public ComputeTask
{
public:
    PollRemoteJobTask(RefCntPtr<BigQueryRemoteJob> job, uint32_t intervalMilliseconds);
    ~PollRemoteJobTask() override;

    TaskCancelResult Cancel() override;
    TString GetTaskName() const override { return TString(u"PollRemoteJobTask (BigQueryRequestor)"); }

protected:
    void ExecuteImpl() override;

private:
    RefCntPtr<BigQueryRemoteJob> m_job;
    uint32_t m_intervalMilliseconds;
};

// Raises the failure of a poll task that has run, or CorvaneCancelException when it was cancelled.
void WaitForPollTask(const RefCntPtr<PollRemoteJobTask> &task);

// Runs the poll task as the requestor's calls do: under a progress report, the caller waiting.
void RunPollTask(const RefCntPtr<PollRemoteJobTask> &task);
