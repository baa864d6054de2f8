#pragma once

#include "platform/cordata/JSONTupleSource.h"

// Tuples from JSON answers as JSONTupleSource makes them, the next answer fetched in the background
// while the rows of the current one are read; one answer at most waits ahead.
class JSONAsyncTupleSource : public JSONTupleSource
{
public:
    JSONAsyncTupleSource(std::vector<JSONTupleBinding> bindings, RefCntPtr<JSONPayloadSource> payloads,
        std::shared_ptr<IDataErrorHandler> errorHandler = nullptr);
};
