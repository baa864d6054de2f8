/*
 * Keeps one process-wide session context behind a mutex, or hands the whole job to an installed
 * backend. Initialize, Get and Release each look for the backend first, so InstallBackend belongs
 * before Initialize: a backend installed later hides a context already stored here and does not
 * take it over. Without a backend, Initialize builds and publishes a context, Get shares it, and
 * Release takes it out and closes its protocols.
 */
#include "sync/livequery/DataServerDefaultContext.h"

#include "sync/core/Logger.h"

#include "platform/corcore/IPreferences.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/corsys/CorvaneException.h"

#include <mutex>

namespace VizoRuze {
namespace {

const TString kDefault(u"default");

struct DefaultState
{
    std::mutex mutex;
    RefCntPtr<SessionContext> context;
    std::shared_ptr<DataServerDefaultContext::Backend> backend;
};

// The function-local static is built on first use, which C++ makes thread-safe, so no static
// initialisation order matters.
DefaultState &State()
{
    static DefaultState state;
    return state;
}

// Copies the pointer under the lock: the backend stays alive for the caller's call, which then
// runs with the mutex free.
std::shared_ptr<DataServerDefaultContext::Backend> InstalledBackend()
{
    DefaultState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.backend;
}

} // namespace

DataServerDefaultContext::Backend::~Backend() = default;

void DataServerDefaultContext::InstallBackend(std::shared_ptr<Backend> backend)
{
    DefaultState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.backend = std::move(backend);
}

void DataServerDefaultContext::Initialize(RefCntPtr<ProtocolPool> pool, std::shared_ptr<QueryCacheService> cache)
{
    if (const std::shared_ptr<Backend> backend = InstalledBackend()) {
        backend->Initialize(std::move(pool), std::move(cache));
        return;
    }
    RefCntPtr<SessionContext> context(new SessionContext());
    context->SetSessionId(kDefault);
    context->SetUserName(kDefault);
    context->SetSiteName(kDefault);
    context->SetPreferences(IPreferences::CreatePreferences(false));
    context->SetProtocolPool(pool);
    context->SetQueryCacheService(std::move(cache));
    {
        SessionContextRestorer current(context);
        if (pool)
            pool->CloseAllProtocols();
        try {
            DataConnectionCustomization::LoadCustomizationFiles();
        } catch (const CorvaneException &exception) {
            Logger::LogError(TString(u"Local data load error: '") + exception.GetConcatenatedMessages() + u"'.");
        }
    }
    DefaultState &state = State();
    // Declared before the lock and so destroyed after it: a replaced context is torn down with the
    // mutex free.
    RefCntPtr<SessionContext> previous;
    std::lock_guard<std::mutex> lock(state.mutex);
    previous = std::move(state.context);
    state.context = std::move(context);
}

RefCntPtr<SessionContext> DataServerDefaultContext::Get()
{
    if (const std::shared_ptr<Backend> backend = InstalledBackend())
        return backend->Get();
    DefaultState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.context;
}

void DataServerDefaultContext::Release()
{
    if (const std::shared_ptr<Backend> backend = InstalledBackend()) {
        backend->Release();
        return;
    }
    RefCntPtr<SessionContext> context;
    {
        DefaultState &state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Moving the context out under the lock lets only one of two concurrent callers close the
        // protocols; the other finds nothing and returns.
        context = std::move(state.context);
    }
    if (!context)
        return;
    SessionContextRestorer current(context);
    if (RefCntPtr<ProtocolPool> pool = context->GetProtocolPool())
        pool->CloseAllProtocols();
    // A caller that still holds this context from Get no longer reaches the closed pool through
    // it.
    context->SetProtocolPool(RefCntPtr<ProtocolPool>());
}

} // namespace VizoRuze
