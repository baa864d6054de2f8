#include "platform/cordata/JSONAsyncTupleSource.h"

#include "platform/cordata/JSONAsyncPayloadSource.h"

JSONAsyncTupleSource::JSONAsyncTupleSource(std::vector<JSONTupleBinding> bindings,
    RefCntPtr<JSONPayloadSource> payloads, std::shared_ptr<IDataErrorHandler> errorHandler)
    : JSONTupleSource(std::move(bindings),
          RefCntPtr<JSONPayloadSource>(new JSONAsyncPayloadSource(std::move(payloads), 1)), std::move(errorHandler))
{ }
