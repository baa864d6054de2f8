#include "fuzz/FuzzTarget.h"

#include "sync/config/ServiceConnectionSettings.h"
#include "sync/core/DataSyncException.h"
#include "sync/hosted/UriBuilder.h"

using namespace VizoRuze;

// A configured address through the URL grammar and every setter that checks one: a setter takes an
// address exactly when the service check accepts it.
COR_FUZZ_TARGET(uri_builder)
{
    const TString url = CorFuzz::Utf8Text(data, size);
    TString scheme, host, port, path, query;
    const bool parsed = UriBuilder::ParseUrl(url, scheme, host, port, path, query);
    CorFuzz::Check(parsed == UriBuilder::IsValidUrl(url), "ParseUrl and IsValidUrl disagree");
    if (parsed)
        UriBuilder::IsLoopbackHost(host);
    const bool serviceUrl = UriBuilder::IsValidServiceUrl(url);
    CorFuzz::Check(!serviceUrl || parsed, "a service address is not a URL");
    UriBuilder::RemoveTrailingEqualsSign(url);

    ServiceConnectionSettings settings;
    using Setter = void (ServiceConnectionSettings::*)(const TString &);
    for (const Setter setter :
        {&ServiceConnectionSettings::SetServiceUrl, &ServiceConnectionSettings::SetRemoteAgentServiceUrl,
            &ServiceConnectionSettings::SetRemoteAgentPushServiceUrl}) {
        bool taken = true;
        try {
            (settings.*setter)(url);
        } catch (const DataSyncException &) {
            taken = false;
        }
        // The agent addresses also take the empty text, which clears them.
        CorFuzz::Check(taken == serviceUrl || (url.empty() && taken), "a setter and the service check disagree");
    }

    const TString built = UriBuilder(url).AppendPathSegment(url).AddQueryParameter(url, url).ToString();
    UriBuilder::Encode(url);
    static_cast<void>(built);
}
