// A frame the push service sends is handled without raising: a client that sent no CONNECT stays
// disconnected whatever arrives, and every request it queues is valid and carries no pushed
// data-source path.
#include "fuzz/FuzzTarget.h"

#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestQueue.h"
#include "sync/livequery/RemoteAgentPushClient.h"

using namespace VizoRuze;

COR_FUZZ_TARGET(push_frames)
{
    RemoteAgentPushClient client(nullptr, nullptr);
    client.HandleMessage(CorFuzz::Utf8Text(data, size));
    CorFuzz::Check(client.GetState() == 0, "a frame changed the state of a client that sent no CONNECT");
    while (const std::shared_ptr<LQARequest> request = client.GetRequestQueue()->Pop()) {
        CorFuzz::Check(request->IsValid(), "an invalid request was queued");
        const auto dataSource = request->GetAttributes().find(TString(u"datasource"));
        CorFuzz::Check(dataSource == request->GetAttributes().end() || dataSource->second.isEmpty(),
            "a pushed data-source path was queued");
    }
}
