#include "tray/ipc/ServicePipeMessages.h"

#include "platform/corcore/JsonParse.h"
#include "sync/core/JsonHelper.h"

#include <boost/json/object.hpp>

namespace VizoRuze::ServicePipe {

std::size_t MaxFrameBytes()
{
    return 2 * CorJson::kMaxJsonTextBytes;
}

TString MakeRequest(const char16_t *kind)
{
    JsonHelper::Object request;
    JsonHelper::AddString(request, TString(kRequestKey), TString(kind));
    return JsonHelper::ToString(request);
}

TString MakeRefreshRequest(const TString &uri, int32_t refreshType, const Duration &timeout)
{
    JsonHelper::Object request;
    JsonHelper::AddString(request, TString(kRequestKey), TString(kRefreshDataSourceRequest));
    JsonHelper::AddString(request, TString(kDataSourceUriKey), uri);
    JsonHelper::AddInt(request, TString(kRefreshTypeKey), refreshType);
    JsonHelper::AddDuration(request, TString(kTimeDurationKey), timeout);
    return JsonHelper::ToString(request);
}

} // namespace VizoRuze::ServicePipe
