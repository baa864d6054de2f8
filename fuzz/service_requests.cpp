// A request text from the other end of the request pipe is read without raising; a refresh read
// from it always names a data source, a refresh type of 0 or 1 and a positive time-out, and every
// request the tray's own writers make of what was read reads back the same.
#include "fuzz/FuzzTarget.h"

#include "tray/ipc/ServicePipeMessages.h"
#include "tray/ipc/ServiceRequest.h"

using namespace VizoRuze;

namespace {

const char16_t *ServiceRequestKindName(ServiceRequest::Kind kind)
{
    switch (kind) {
    case ServiceRequest::kHandshake:
        return ServicePipe::kHandshakeRequest;
    case ServiceRequest::kGetState:
        return ServicePipe::kGetStateRequest;
    case ServiceRequest::kDownloadDataSources:
        return ServicePipe::kDownloadDataSourcesRequest;
    default:
        return nullptr;
    }
}

} // namespace

COR_FUZZ_TARGET(service_requests)
{
    const ServiceRequest request = ServiceRequest::Read(CorFuzz::Utf8Text(data, size));
    if (request.kind == ServiceRequest::kRefreshDataSource) {
        CorFuzz::Check(!request.uri.empty(), "a refresh without a data source");
        CorFuzz::Check(request.refreshType <= 1, "a refresh of an unknown type");
        CorFuzz::Check(!request.timeout.is_special() && request.timeout > Duration(0, 0, 0),
            "a refresh without a positive time-out");
        const ServiceRequest again =
            ServiceRequest::Read(ServicePipe::MakeRefreshRequest(request.uri, request.refreshType, request.timeout));
        CorFuzz::Check(again.kind == ServiceRequest::kRefreshDataSource && again.uri == request.uri &&
                again.refreshType == request.refreshType && again.timeout == request.timeout,
            "the tray's refresh request does not read back");
        return;
    }
    if (const char16_t *name = ServiceRequestKindName(request.kind))
        CorFuzz::Check(ServiceRequest::Read(ServicePipe::MakeRequest(name)).kind == request.kind,
            "the tray's request does not read back");
}
