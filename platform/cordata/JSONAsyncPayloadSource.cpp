#include "platform/cordata/JSONAsyncPayloadSource.h"

#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/CancelMgr.h"

#include <vector>

class JSONAsyncPayloadSource::FetchTask : public ComputeTask
{
public:
    FetchTask(RefCntPtr<JSONPayloadSource> inner, std::size_t limit) : m_inner(std::move(inner)), m_limit(limit) { }
    TString GetTaskName() const override { return TString(u"JSONAsyncPayloadSource"); }
    std::vector<JSONPayload> payloads;
    bool innerHasMore = false; // after the fetch

protected:
    void ExecuteImpl() override
    {
        while ((innerHasMore = m_inner->HasMorePayloads())) {
            if (m_limit != 0 && payloads.size() >= m_limit)
                return;
            if (WasCancelled())
                CancelMgr::ThrowUserCancel();
            payloads.push_back(m_inner->NextPayload());
        }
    }

private:
    RefCntPtr<JSONPayloadSource> m_inner;
    std::size_t m_limit;
};

JSONAsyncPayloadSource::JSONAsyncPayloadSource(RefCntPtr<JSONPayloadSource> inner, std::size_t payloadsAhead)
    : m_inner(std::move(inner)), m_payloadsAhead(payloadsAhead)
{
    COR_CHECK(m_inner);
    StartFetch();
}

JSONAsyncPayloadSource::~JSONAsyncPayloadSource()
{
    if (m_fetched)
        return;
    AsyncTaskSvc::Cancel(m_item);
    AsyncTaskSvc::Wait(m_item);
}

void JSONAsyncPayloadSource::StartFetch()
{
    m_task = RefCntPtr<FetchTask>(new FetchTask(m_inner, m_payloadsAhead));
    m_fetched = false;
    m_position = 0;
    m_item = AsyncTaskSvc::Execute(m_task);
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
    if (m_position < m_task->payloads.size())
        return true;
    if (!m_task->innerHasMore)
        return false;
    StartFetch();
    WaitForFetch();
    return m_position < m_task->payloads.size();
}

JSONPayload JSONAsyncPayloadSource::NextPayload()
{
    if (!HasMorePayloads())
        throw CorvaneException(TString(u"The JSON answers were all read."));
    JSONPayload payload = std::move(m_task->payloads[m_position++]);
    // The next answers are fetched while the reader works on this one.
    if (m_position == m_task->payloads.size() && m_task->innerHasMore)
        StartFetch();
    return payload;
}
