#pragma once

#include "platform/corsys/RefCntObject.h"

#include <memory>

class ProtocolPool;
class QueryCacheService;
class SessionContext;

namespace VizoRuze {

// The data server's process-wide default session context: the protocol pool and query cache that
// every data-server session shares. The live-query proxy makes it when it is built and releases it
// at its shutdown; a data server runs its work under it. Empty before and after.
class DataServerDefaultContext
{
public:
    // The data server's own default context, where a program links the data server: installed
    // once at start-up (InProcessDataServer), it then serves the three calls below.
    class Backend
    {
    public:
        virtual ~Backend();
        virtual void Initialize(RefCntPtr<ProtocolPool> pool, std::shared_ptr<QueryCacheService> cache) = 0;
        virtual RefCntPtr<SessionContext> Get() = 0;
        virtual void Release() = 0;
    };
    // Empty for this class's own context (a program without the data server, or a test double).
    static void InstallBackend(std::shared_ptr<Backend> backend);

    // Replaces an earlier context. With the new one current, closes what the pool already holds
    // and loads the connection customisation files; a failure there is logged, not raised.
    static void Initialize(RefCntPtr<ProtocolPool> pool, std::shared_ptr<QueryCacheService> cache);
    static RefCntPtr<SessionContext> Get();
    // Closes every protocol of the pool, with the context current, and drops the context.
    static void Release();
};

} // namespace VizoRuze
