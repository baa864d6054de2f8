// The reader refuses nothing: any reply gives one of the three statuses the service sends and a
// poll interval within the 32-bit milliseconds the reply can name.
#include "fuzz/FuzzTarget.h"

#include "sync/hub/WorkflowStatus.h"
#include "sync/remote/RemoteAgentProxy.h"

#include <limits>

using namespace VizoRuze;

COR_FUZZ_TARGET(workflow_status)
{
    const auto [status, interval] = RemoteAgentProxy::ReadWorkflowStatus(CorFuzz::Utf8Text(data, size));
    CorFuzz::Check(status == static_cast<uint32_t>(WorkflowStatus::Created) ||
            status == static_cast<uint32_t>(WorkflowStatus::Started) ||
            status == static_cast<uint32_t>(WorkflowStatus::Complete),
        "the workflow status is none the service sends");
    CorFuzz::Check(!interval.is_negative() && !interval.is_special(), "the poll interval is negative or no time");
    CorFuzz::Check(interval.total_milliseconds() <= std::numeric_limits<int32_t>::max() &&
            interval.total_microseconds() % 1000 == 0,
        "the poll interval is beyond what the reply can name");
}
