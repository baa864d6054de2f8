#pragma once

#include "platform/corsys/TString.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace VizoRuze {

// Builds the hosted service's URLs from a configured base address: percent-encoded path segments,
// an optional trailing slash, a query and an optional fragment with segments and a query of its own.
class UriBuilder
{
public:
    explicit UriBuilder(const TString &baseUrl);

    UriBuilder &AppendPathSegment(const TString &segment);
    UriBuilder &SetTrailingSlash();
    UriBuilder &AddQueryParameter(const TString &name, const TString &value);
    UriBuilder &AppendFragmentSegment(const TString &segment);
    UriBuilder &AddFragmentQueryParameter(const TString &name, const TString &value);

    TString ToString() const;

    // Letters, digits and "-._~" stay; every other character is written as "%" and two lower-case
    // hexadecimal digits per UTF-8 octet (so U+00E9 is %c3%a9), which is how the service decodes.
    static TString Encode(const TString &text);
    // The longest URL taken: configured addresses are short, and a longer text is refused before it
    // is read.
    static constexpr size_t kMaxUrlLength = 4096;

    // Matches the whole URL against the grammar; on a match writes scheme, host, port, path and
    // query and returns true, otherwise leaves them as they were.
    static bool ParseUrl(
        const TString &url, TString &scheme, TString &host, TString &port, TString &path, TString &query);
    static bool IsValidUrl(const TString &url);
    // A valid URL that may carry the client's tokens and credentials: https or wss, or http or ws
    // to a loopback host (localhost, 127.0.0.0/8) with a numeric port, where nothing leaves the
    // machine.
    static bool IsValidServiceUrl(const TString &url);
    static bool IsLoopbackHost(const TString &host);
    // The text without its last character when that is "=" (one only).
    static TString RemoveTrailingEqualsSign(const TString &url);

private:
    using QueryPairs = std::vector<std::pair<TString, TString>>;

    TString m_baseUrl;
    std::vector<TString> m_pathSegments;
    bool m_trailingSlash = false;
    QueryPairs m_query;
    std::vector<TString> m_fragmentSegments;
    QueryPairs m_fragmentQuery;
};

} // namespace VizoRuze
