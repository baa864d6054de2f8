#include "platform/cordata/JSONAsyncPayloadSource.h"

#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/CancelMgr.h"

#include <vector>

class JSONAsyncPayloadSource::FetchTask : public ComputeTask
{
public:
    explicit FetchTask(RefCntPtr<JSONPayloadSource> inner) : m_inner(std::move(inner)) { }
    TString GetTaskName() const override { return TString(u"JSONAsyncPayloadSource"); }
    std::vector<JSONPayload> payloads;

protected:
    void ExecuteImpl() override
    {
        while (m_inner->HasMorePayloads()) {
            if (WasCancelled())
                CancelMgr::ThrowUserCancel();
            payloads.push_back(m_inner->NextPayload());
        }
    }

private:
    RefCntPtr<JSONPayloadSource> m_inner;
};

JSONAsyncPayloadSource::JSONAsyncPayloadSource(RefCntPtr<JSONPayloadSource> inner)
    : m_task(new FetchTask(std::move(inner)))
{
    m_item = AsyncTaskSvc::Execute(m_task);
}

JSONAsyncPayloadSource::~JSONAsyncPayloadSource()
{
    if (m_fetched)
        return;
    AsyncTaskSvc::Cancel(m_item);
    AsyncTaskSvc::Wait(m_item);
}

void JSONAsyncPayloadSource::WaitForFetch()
{
    if (m_fetched)
        return;
    AsyncTaskSvc::Wait(m_item);
    m_fetched = true;
    m_task->CheckExceptions();
}

bool JSONAsyncPayloadSource::HasMorePayloads()
{
    WaitForFetch();
    return m_position < m_task->payloads.size();
}

JSONPayload JSONAsyncPayloadSource::NextPayload()
{
    if (!HasMorePayloads())
        throw CorvaneException(TString(u"The JSON answers were all read."));
    return std::move(m_task->payloads[m_position++]);
}
