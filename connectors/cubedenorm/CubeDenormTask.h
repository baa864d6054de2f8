#pragma once

#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/ComputeTask.h"
#include "platform/cordata/IProtocol.h"

class MaterializeTableTask;

// A task of one denormalisation that the scheduler runs: a sub-cube query, the end marker or the
// insert task.
class CubeDenormTask : public ComputeTask
{
public:
    explicit CubeDenormTask(MaterializeTableTask *owner) : m_owner(owner) { }

    // Whether the task needs a pooled protocol of the cube connector of its own.
    virtual bool UsesProtocol() const { return true; }

    MaterializeTableTask *m_owner;
    // Set by the scheduler before the task starts.
    RefCntPtr<IProtocol> m_protocol;
    // A query of this task that timed out and may still run on m_protocol.
    RefCntPtr<WorkItem> m_orphanedQuery;
};
