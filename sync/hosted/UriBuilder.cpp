/*
 * Assembles URLs from parts and takes given URLs apart to judge them. The builder methods only
 * collect raw text; ToString encodes it and fixes the order of the parts, so calls for different
 * parts may come in any order, while calls for the same part keep theirs. The base URL is used
 * without encoding. The validity checks rest on ParseUrl, and the service check adds rules about
 * scheme, host and port.
 */
#include "sync/hosted/UriBuilder.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace VizoRuze {

namespace {

bool IsUnreserved(unsigned char octet)
{
    return (octet >= 'A' && octet <= 'Z') || (octet >= 'a' && octet <= 'z') || (octet >= '0' && octet <= '9') ||
        octet == '-' || octet == '.' || octet == '_' || octet == '~';
}

// Prevents a doubled slash when the text already ends in one, and adds none to empty text, so an
// empty base gives a relative path.
void AppendSeparatorSlash(TString &text)
{
    if (!text.empty() && text.back() != u'/')
        text.push_back(u'/');
}

// Encoding turns a slash inside a segment into "%2f", so "a/b" stays one segment.
void AppendSegments(TString &text, const std::vector<TString> &segments)
{
    for (const TString &segment : segments) {
        AppendSeparatorSlash(text);
        text += UriBuilder::Encode(segment);
    }
}

// The question mark is written even for an empty list, so callers test for that first. Names and
// values are encoded, so a value "a&b" becomes "a%26b" and cannot start another pair.
void AppendQuery(TString &text, const std::vector<std::pair<TString, TString>> &pairs)
{
    text.push_back(u'?');
    bool first = true;
    for (const auto &[name, value] : pairs) {
        if (!first)
            text.push_back(u'&');
        first = false;
        text += UriBuilder::Encode(name);
        text.push_back(u'=');
        text += UriBuilder::Encode(value);
    }
}

bool IsDecimalOctet(const TString &part)
{
    if (part.empty() || part.size() > 3)
        return false;
    for (char16_t ch : part) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    // At most three digits get this far, so the number is 999 at most and cannot overflow; "255"
    // passes and "256" does not.
    return part.toInt() <= 255;
}

// Empty text passes, which lets IsValidServiceUrl accept a loopback URL without a port.
bool IsDigits(const TString &text)
{
    for (char16_t ch : text) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    return true;
}

} // namespace

UriBuilder::UriBuilder(const TString &baseUrl) : m_baseUrl(RemoveTrailingEqualsSign(baseUrl))
{ }

UriBuilder &UriBuilder::AppendPathSegment(const TString &segment)
{
    m_pathSegments.push_back(segment);
    return *this;
}

UriBuilder &UriBuilder::SetTrailingSlash()
{
    m_trailingSlash = true;
    return *this;
}

UriBuilder &UriBuilder::AddQueryParameter(const TString &name, const TString &value)
{
    m_query.emplace_back(name, value);
    return *this;
}

UriBuilder &UriBuilder::AppendFragmentSegment(const TString &segment)
{
    m_fragmentSegments.push_back(segment);
    return *this;
}

UriBuilder &UriBuilder::AddFragmentQueryParameter(const TString &name, const TString &value)
{
    m_fragmentQuery.emplace_back(name, value);
    return *this;
}

TString UriBuilder::ToString() const
{
    TString text = m_baseUrl;
    AppendSegments(text, m_pathSegments);
    if (m_trailingSlash)
        text.push_back(u'/');
    if (!m_query.empty())
        AppendQuery(text, m_query);
    if (m_fragmentSegments.empty() && m_fragmentQuery.empty())
        return text;
    // The fragment follows a slash, and its first segment gets another because the text then ends
    // in '#': a base ending in "/app" with the fragment segment "home" ends in "/app/#/home".
    AppendSeparatorSlash(text);
    text.push_back(u'#');
    AppendSegments(text, m_fragmentSegments);
    if (!m_fragmentQuery.empty())
        AppendQuery(text, m_fragmentQuery);
    return text;
}

// Works on UTF-8 octets, not characters, so one character can give several escapes: a space
// becomes "%20" and "é" becomes "%c3%a9".
TString UriBuilder::Encode(const TString &text)
{
    static constexpr char16_t kHexDigits[] = u"0123456789abcdef";
    TString encoded;
    for (const char octet : TextCodec::Utf16ToUtf8(text)) {
        // Plain char may be signed; without the cast an octet such as 0xc3 could be negative and
        // index outside the digit table.
        const auto value = static_cast<unsigned char>(octet);
        if (IsUnreserved(value)) {
            encoded.push_back(static_cast<char16_t>(value));
            continue;
        }
        encoded.push_back(u'%');
        encoded.push_back(kHexDigits[value >> 4]);
        encoded.push_back(kHexDigits[value & 0x0f]);
    }
    return encoded;
}

// The outputs are written only once everything has matched, so a false result leaves them as they
// were. For "h:81/a/b?x=1#f" after the scheme, the ends fall at 1, 4, 8 and 12, giving host "h",
// port "81", path "/a/b" and query "x=1"; the fragment is dropped.
bool UriBuilder::ParseUrl(
    const TString &url, TString &scheme, TString &host, TString &port, TString &path, TString &query)
{
    if (url.size() > kMaxUrlLength)
        return false;
    // The grammar "(http|https|ws|wss)://host[:port][path][?query][#fragment]" with no blank after
    // the scheme, read left to right: the host ends at the first '/' or ':', the port at the next
    // '/', the path at '?' or '#', the query at '#'.
    const std::u16string_view text(url);
    const size_t schemeEnd = text.find(u"://");
    if (schemeEnd == std::u16string_view::npos)
        return false;
    const std::u16string_view schemeText = text.substr(0, schemeEnd);
    // The comparison is case-sensitive, so "HTTPS" is refused.
    if (schemeText != u"http" && schemeText != u"https" && schemeText != u"ws" && schemeText != u"wss")
        return false;
    const std::u16string_view rest = text.substr(schemeEnd + 3);
    if (rest.find(u' ') != std::u16string_view::npos)
        return false;
    // A search that finds nothing returns npos, the largest value, and min turns it into the end
    // of the text. The later ends use the same step, so missing parts come out empty.
    const size_t hostEnd = std::min(rest.find_first_of(u"/:"), rest.size());
    if (hostEnd == 0)
        return false;
    size_t portStart = hostEnd;
    if (portStart < rest.size() && rest[portStart] == u':')
        ++portStart;
    const size_t portEnd = std::min(rest.find(u'/', portStart), rest.size());
    const size_t pathEnd = std::min(rest.find_first_of(u"?#", portEnd), rest.size());
    size_t queryStart = pathEnd;
    if (queryStart < rest.size() && rest[queryStart] == u'?')
        ++queryStart;
    const size_t queryEnd = std::min(rest.find(u'#', queryStart), rest.size());
    scheme = TString(schemeText);
    host = TString(rest.substr(0, hostEnd));
    port = TString(rest.substr(portStart, portEnd - portStart));
    path = TString(rest.substr(portEnd, pathEnd - portEnd));
    query = TString(rest.substr(queryStart, queryEnd - queryStart));
    return true;
}

bool UriBuilder::IsValidUrl(const TString &url)
{
    TString scheme, host, port, path, query;
    return ParseUrl(url, scheme, host, port, path, query);
}

// The encrypted schemes are accepted with any host; http and ws pass only for this machine, for
// example with host "localhost" and port "8080".
bool UriBuilder::IsValidServiceUrl(const TString &url)
{
    TString scheme, host, port, path, query;
    if (!ParseUrl(url, scheme, host, port, path, query))
        return false;
    if (scheme == "https" || scheme == "wss")
        return true;
    // The port group takes anything up to the path, "127.0.0.1:x@elsewhere" included: only a
    // number keeps the connection on this machine.
    return IsLoopbackHost(host) && IsDigits(port);
}

bool UriBuilder::IsLoopbackHost(const TString &host)
{
    if (host.EqualsNoCase(u"localhost"))
        return true;
    const std::vector<TString> parts = host.split(u'.');
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const TString &part : parts) {
        if (!IsDecimalOctet(part))
            return false;
    }
    return true;
}

// Removes one sign at most: "a==" becomes "a=".
TString UriBuilder::RemoveTrailingEqualsSign(const TString &url)
{
    if (!url.empty() && url.back() == u'=')
        return url.left(url.size() - 1);
    return url;
}

} // namespace VizoRuze
