#pragma once

#include "platform/cordata/JSONPayloadSource.h"

class WorkItem;

// Reads every answer of an inner source on the task service, started at construction, so that
// several sources fetch at once while their reader takes them in order. The reader's first call
// waits for the fetch; a failure of the fetch is raised to the reader. Destroying the source
// cancels a fetch still running and waits for it.
class JSONAsyncPayloadSource : public JSONPayloadSource
{
public:
    explicit JSONAsyncPayloadSource(RefCntPtr<JSONPayloadSource> inner);
    ~JSONAsyncPayloadSource() override;

    bool HasMorePayloads() override;
    JSONPayload NextPayload() override;

private:
    class FetchTask;
    void WaitForFetch();

    RefCntPtr<FetchTask> m_task;
    RefCntPtr<WorkItem> m_item;
    bool m_fetched = false;
    std::size_t m_position = 0;
};
