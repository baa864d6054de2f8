/*
 * Guards the process's one error handler with a mutex. Callers get their own shared_ptr, so a
 * handler that is replaced meanwhile lives until its last user lets go.
 */
#include "platform/corcore/DataErrorMgr.h"

#include <mutex>

namespace {

std::mutex &HandlerMutex()
{
    // Never deleted, so it stays usable while static objects are destroyed at exit.
    static std::mutex *mutex = new std::mutex();
    return *mutex;
}

std::shared_ptr<IDataErrorHandler> &Handler()
{
    static auto *handler = new std::shared_ptr<IDataErrorHandler>();
    return *handler;
}

} // namespace

std::shared_ptr<IDataErrorHandler> DataErrorMgr::GetHandler()
{
    std::lock_guard<std::mutex> guard(HandlerMutex());
    return Handler();
}

std::shared_ptr<IDataErrorHandler> DataErrorMgr::SetHandler(std::shared_ptr<IDataErrorHandler> handler)
{
    std::lock_guard<std::mutex> guard(HandlerMutex());
    std::swap(Handler(), handler);
    return handler;
}
