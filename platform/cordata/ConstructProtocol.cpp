#include "platform/cordata/ConstructProtocol.h"

#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/SessionContext.h"

RefCntPtr<IProtocol> ConstructProtocol(ProtocolCreator creator, const AttributeMap &attributes, bool connectOnThread)
{
    COR_CHECK(creator != nullptr);
    if (!connectOnThread)
        return creator(attributes);

    // The creator may read the session (its identity, its network session), so the task works in
    // the caller's session context.
    RefCntPtr<SessionContext> session = SessionContext::HasSessionContext() ? SessionContext::GetCurrent() : nullptr;
    auto state = AsyncTask::MakeSharedState<RefCntPtr<IProtocol>>([creator, attributes, session] {
        if (!session)
            return creator(attributes);
        SessionContextRestorer restorer(session);
        return creator(attributes);
    });
    // A cancelled wait returns at once; a connect that hangs finishes (and is dropped) on its own.
    state->SetWhenCanceled(AsyncTask::WhenCanceled::EndAtOnce);
    AsyncTask::Future<RefCntPtr<IProtocol>> future =
        AsyncTask::Launch<RefCntPtr<IProtocol>>(AsyncTask::kLaunchPoolOrThread, std::move(state));
    // Get waits through the calling thread's wait handler and rethrows the creator's failure.
    return future.Get();
}
