/*
 * Keeps one user id for the whole process behind one mutex; setting replaces it, and reading
 * before any set gives an empty text.
 */
#include "platform/corworkgroup/ReConnectStateController.h"

#include "platform/corcore/StandInCallLog.h"

#include <mutex>

namespace {

// Made on first use, so that static initializers elsewhere may already call in.
std::mutex &ReconnectUserMutex()
{
    static std::mutex mutex;
    return mutex;
}

TString &ReconnectUserId()
{
    static TString userId;
    return userId;
}

} // namespace

void ReConnectStateController::SetCorvaneServerUserId(const TString &userId)
{
    StandInCallLog::Enter("ReConnectStateController::SetCorvaneServerUserId");
    std::lock_guard<std::mutex> lock(ReconnectUserMutex());
    ReconnectUserId() = userId;
}

TString ReConnectStateController::GetCorvaneServerUserId()
{
    std::lock_guard<std::mutex> lock(ReconnectUserMutex());
    return ReconnectUserId();
}
