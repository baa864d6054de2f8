/*
 * Turns a UNC path into a web address by cutting out the host, checking it and flipping the
 * backslashes after it: \\srv@SSL\docs gives the https scheme, host srv and /docs.
 */
#include "platform/cormixins/PowerPivotConnectionHelpers.h"

#include <algorithm>

namespace PowerPivotConnectionHelpers {

bool UNCToHTTP(const TString &path, TString &result)
{
    // Cleared first so that a refused path leaves an empty result; path must therefore not be the
    // same object as result.
    result.clear();
    constexpr std::u16string_view kPrefix = u"\\\\";
    constexpr std::u16string_view kSSLSuffix = u"@SSL";
    if (path.size() <= kPrefix.size() || std::u16string_view(path).substr(0, kPrefix.size()) != kPrefix)
        return false;
    const std::size_t hostEnd = path.find(u'\\', kPrefix.size());
    TString host = path.substr(kPrefix.size(), hostEnd == TString::npos ? TString::npos : hostEnd - kPrefix.size());
    TString scheme = u"http://";
    // The suffix must go before the host check, which refuses any '@'. A host of just "@SSL" is
    // not longer than the suffix, keeps it and is refused.
    if (host.size() > kSSLSuffix.size() &&
        TString(host.substr(host.size() - kSSLSuffix.size())).EqualsNoCase(kSSLSuffix)) {
        host.resize(host.size() - kSSLSuffix.size());
        scheme = u"https://";
    }
    // A host holding what ends or splits an address's host would make an address of another host.
    const bool unlikeAHost = std::any_of(host.begin(), host.end(), [](char16_t character) {
        return character <= u' ' || character == 0x7F || TString(u"/@?#").contains(character);
    });
    if (host.empty() || unlikeAHost)
        return false;
    result = scheme + host;
    if (hostEnd != TString::npos) {
        TString rest = path.substr(hostEnd);
        for (char16_t &character : rest) {
            if (character == u'\\')
                character = u'/';
        }
        result += rest;
    }
    return true;
}

} // namespace PowerPivotConnectionHelpers
