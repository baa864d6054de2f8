/*
 * Connects the live-query interfaces to the data server of the same process. Two adapters without
 * state of their own forward to static functions of DataServer and DataSession, and Install hands
 * one of each to the live-query side, which then reaches the server only through those interfaces.
 */
#include "sync/dataserver/InProcessDataServer.h"

#include "sync/livequery/DataServerDefaultContext.h"
#include "sync/livequery/IDataServer.h"

#include "dataserver/server/DataServer.h"
#include "dataserver/server/DataSession.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"

namespace VizoRuze {
namespace {

class DataServerAdapter final : public IDataServer
{
public:
    TString Dispatch(const TString &action, AttributeMap &attributes) override
    {
        try {
            return DataServer::Dispatch(action, attributes);
        } catch (...) {
            // Only the writing of an answer can get here (memory, as a rule): still a document.
            return DataSession::ReportException(action, TString(u"DataServer::Dispatch"));
        }
    }

    std::shared_ptr<const std::vector<char>> GetQueryResult(const TString &sessionId, const TString &resultId) override
    {
        const RefCntPtr<DataServer> server = DataServer::GetInstance();
        // A missing server and a missing result both end as null, so the caller cannot tell the
        // two apart.
        const RefCntPtr<QueryResult> result =
            server ? server->GetQueryResult(sessionId, resultId) : RefCntPtr<QueryResult>();
        if (!result)
            return nullptr;
        // The bytes are copied into a vector of their own, so the block stays valid after the
        // QueryResult reference is released on return.
        return std::make_shared<const std::vector<char>>(result->m_bytes.begin(), result->m_bytes.end());
    }

    void OnShutdown() override { DataServer::Shutdown(); }
};

class SessionDefaultContext final : public DataServerDefaultContext::Backend
{
public:
    void Initialize(RefCntPtr<ProtocolPool> pool, std::shared_ptr<QueryCacheService> cache) override
    {
        DataSession::InitializeDefaultContext(std::move(pool), std::move(cache));
    }
    RefCntPtr<SessionContext> Get() override { return DataSession::GetDefaultContext(); }
    void Release() override { DataSession::ReleaseDefaultContext(); }
};

} // namespace

void InProcessDataServer::Install()
{
    DataServerDefaultContext::InstallBackend(std::make_shared<SessionDefaultContext>());
    IDataServer::Install(std::make_shared<DataServerAdapter>());
}

} // namespace VizoRuze
