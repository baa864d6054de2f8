// The frames the push service sends (texts separated by NUL bytes, in order) are handled without
// raising, by a client that sent no CONNECT and by one whose CONNECT went out under a known id. The
// first stays disconnected whatever arrives. The second is connected only by a CONNECTED frame
// that answers its id, and once connected stays so (only its socket can end that), announcing it
// once. Every request either queues is valid and carries no pushed data-source path.
#include "fuzz/FuzzTarget.h"

#include "sync/core/JsonHelper.h"
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestQueue.h"
#include "sync/livequery/RemoteAgentPushClient.h"

#include <boost/json/object.hpp>

using namespace VizoRuze;

namespace {

constexpr char16_t kPushConnectId[] = u"0f8fad5b-d9cb-469f-a165-70867728950e";

void CheckQueuedPushRequests(RemoteAgentPushClient &client)
{
    while (const std::shared_ptr<LQARequest> request = client.GetRequestQueue()->Pop()) {
        CorFuzz::Check(request->IsValid(), "an invalid request was queued");
        const auto dataSource = request->GetAttributes().find(TString(u"datasource"));
        CorFuzz::Check(dataSource == request->GetAttributes().end() || dataSource->second.isEmpty(),
            "a pushed data-source path was queued");
    }
}

bool AnswersPushConnect(const TString &frame)
{
    JsonHelper::Object object;
    TString type;
    TString responseTo;
    return JsonHelper::TryParseObject(frame, object) && JsonHelper::TryGetString(object, TString(u"type"), type) &&
        type == u"CONNECTED" && JsonHelper::TryGetString(object, TString(u"responseTo"), responseTo) &&
        responseTo == kPushConnectId;
}

} // namespace

COR_FUZZ_TARGET(push_frames)
{
    RemoteAgentPushClient silent(nullptr, nullptr);
    RemoteAgentPushClient announced(nullptr, nullptr);
    announced.AssumeAnnouncedForTesting(TString(kPushConnectId));
    int announcements = 0;
    QObject::connect(&announced, &RemoteAgentPushClient::OnServiceConnected, [&announcements] { ++announcements; });
    for (const std::string_view piece : CorFuzz::SplitAtNul(data, size)) {
        const TString frame = TString::fromUtf8(piece);
        silent.HandleMessage(frame);
        CorFuzz::Check(silent.GetState() == 0, "a frame changed the state of a client that sent no CONNECT");
        CheckQueuedPushRequests(silent);

        const int before = announced.GetState();
        announced.HandleMessage(frame);
        const int after = announced.GetState();
        CorFuzz::Check(after == 1 || after == 2, "a frame put an announced client in another state");
        CorFuzz::Check(before != 2 || after == 2, "a frame disconnected a connected client");
        if (before == 1 && after == 2)
            CorFuzz::Check(AnswersPushConnect(frame), "a frame that answers no CONNECT of the client connected it");
        if (before == 1 && AnswersPushConnect(frame))
            CorFuzz::Check(after == 2, "the answer to the client's CONNECT left it unconnected");
        CorFuzz::Check(announcements == (after == 2 ? 1 : 0), "the connection was announced another number of times");
        CheckQueuedPushRequests(announced);
    }
}
