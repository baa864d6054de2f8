/*
 * Turns the text of one frame into a checked ServiceRequest. Read parses the object, looks its
 * kind up in a fixed table and, for a refresh alone, lets ReadRefresh fill and check the other
 * members. A failure at any of these steps ends as kIgnored, so the caller only has to switch on
 * the kind.
 */
#include "tray/ipc/ServiceRequest.h"

#include "sync/core/JsonHelper.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/json/object.hpp>

namespace VizoRuze {

namespace {

// What the tray asks for when it names no time-out (it names 15 minutes).
const Duration kDefaultRefreshTimeout = boost::posix_time::minutes(15);

struct RequestKindName
{
    const char16_t *name;
    ServiceRequest::Kind kind;
};

constexpr RequestKindName kRequestKindNames[] = {
    {ServicePipe::kHandshakeRequest, ServiceRequest::kHandshake},
    {ServicePipe::kGetStateRequest, ServiceRequest::kGetState},
    {ServicePipe::kDownloadDataSourcesRequest, ServiceRequest::kDownloadDataSources},
    {ServicePipe::kRefreshDataSourceRequest, ServiceRequest::kRefreshDataSource},
};

// False for a refresh that names no data source, an unknown refresh type or a time-out that is not
// a positive duration.
bool ReadRefresh(const JsonHelper::Object &object, ServiceRequest &request)
{
    // The result is not looked at: a missing URI leaves the string empty, which the check below
    // refuses.
    JsonHelper::TryGetString(object, TString(ServicePipe::kDataSourceUriKey), request.uri);
    int32_t refreshType = 0;
    if (!ServicePipe::TryGetWireInt(object, ServicePipe::kRefreshTypeKey, refreshType))
        return false;
    // Set before the read, whose result is not looked at either, so a request without the member
    // keeps this value.
    request.timeout = kDefaultRefreshTimeout;
    try {
        JsonHelper::TryGetDuration(object, TString(ServicePipe::kTimeDurationKey), request.timeout);
    } catch (const std::exception &) {
        return false;
    }
    // is_special is needed beside the comparison: positive infinity is greater than zero and would
    // pass as a time-out.
    if (request.uri.empty() || (refreshType != 0 && refreshType != 1) || request.timeout.is_special() ||
        request.timeout <= Duration(0, 0, 0))
        return false;
    request.refreshType = static_cast<uint32_t>(refreshType);
    return true;
}

} // namespace

ServiceRequest ServiceRequest::Read(const TString &jsonText)
{
    ServiceRequest request;
    JsonHelper::Object object;
    TString kindName;
    if (!JsonHelper::TryParseObject(jsonText, object) ||
        !JsonHelper::TryGetString(object, TString(ServicePipe::kRequestKey), kindName))
        return request;
    // A name that matches no row leaves the kind at its default, kIgnored.
    for (const RequestKindName &entry : kRequestKindNames) {
        if (kindName == entry.name)
            request.kind = entry.kind;
    }
    // A fresh object is returned because the kind, and perhaps the URI and time-out, are already
    // filled in when ReadRefresh refuses.
    if (request.kind == kRefreshDataSource && !ReadRefresh(object, request))
        return ServiceRequest();
    return request;
}

} // namespace VizoRuze
