#pragma once

#include "platform/corsys/TString.h"

#include <memory>

namespace VizoRuze {

class LQARequest;

// What the live-query worker asks of the data-server proxy. All three run on the worker's thread,
// one after another.
class ILQADataServerProxy
{
public:
    virtual ~ILQADataServerProxy() = default;

    virtual void InitializeWorkerThread() = 0;
    // Clears both texts first; leaves the data server's answer in the first and, for a query
    // result, the result id in the second. An empty request does nothing.
    virtual void ProcessRequest(const std::shared_ptr<LQARequest> &request, TString &response, TString &resultId) = 0;
    virtual void Shutdown() = 0;
};

} // namespace VizoRuze
