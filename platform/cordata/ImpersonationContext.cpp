#include "platform/cordata/ImpersonationContext.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

#include <mutex>
#include <optional>

namespace {

struct Recording
{
    bool standIn = false;
    std::vector<ImpersonationContext::Event> events;
};

std::mutex sRecordingMutex;
std::optional<Recording> sRecording;

// Records the step; true when contexts stand in for the test.
bool Record(ImpersonationContext::Event::Kind kind, const TString &user, bool refused)
{
    const std::lock_guard<std::mutex> lock(sRecordingMutex);
    if (!sRecording)
        return false;
    sRecording->events.push_back({kind, user, refused && !sRecording->standIn});
    return sRecording->standIn;
}

} // namespace

ImpersonationContext::ImpersonationContext(const TString &user) : m_user(user)
{
    if (Record(Event::Kind::Begin, user, true))
        return;
    LogMessage(TLog::Error,
        TString(u"ImpersonationContext: cannot act as user \"") + user +
            u"\": impersonation is not available on this system");
    throw DataSourceException(TString(u"The connection must act as user \"") + user +
            u"\", and this system cannot take on another user's identity.",
        DataSourceExceptionTypes::kIdentityRequired);
}

ImpersonationContext::~ImpersonationContext()
{
    Record(Event::Kind::End, m_user, false);
}

void ImpersonationContext::StartRecordingForTesting(bool standInForTesting)
{
    const std::lock_guard<std::mutex> lock(sRecordingMutex);
    sRecording = Recording{standInForTesting, {}};
}

std::vector<ImpersonationContext::Event> ImpersonationContext::StopRecordingForTesting()
{
    const std::lock_guard<std::mutex> lock(sRecordingMutex);
    std::vector<Event> events = sRecording ? std::move(sRecording->events) : std::vector<Event>();
    sRecording.reset();
    return events;
}
