#pragma once

#include "platform/cordata/JSONPayloadSource.h"

class WorkItem;

// Reads the answers of an inner source on the task service, started at construction, so that
// several sources fetch at once while their reader takes them in order. With a number of answers
// ahead, a fetch stops once it holds that many and the next one starts when the reader has taken
// them, so that no more than that waits in memory; with 0 every answer is fetched at once. The
// reader's call waits for a fetch that is running; a failure of the fetch is raised to the reader.
// Destroying the source cancels a fetch still running and waits for it.
class JSONAsyncPayloadSource : public JSONPayloadSource
{
public:
    explicit JSONAsyncPayloadSource(RefCntPtr<JSONPayloadSource> inner, std::size_t payloadsAhead = 0);
    ~JSONAsyncPayloadSource() override;

    bool HasMorePayloads() override;
    JSONPayload NextPayload() override;

private:
    class FetchTask;
    void StartFetch();
    void WaitForFetch();

    RefCntPtr<JSONPayloadSource> m_inner;
    std::size_t m_payloadsAhead;
    RefCntPtr<FetchTask> m_task;
    RefCntPtr<WorkItem> m_item;
    bool m_fetched = false;
    std::size_t m_position = 0;
};
