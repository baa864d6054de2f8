/*
 * Stores header names and values in a map that requests fill through typed setters and replies
 * fill by parsing libcurl's raw text. HttpRequest copies a request's entries into its curl list
 * and then drops the header, whose destructor wipes the values. Look-ups tolerate any case, which
 * matters for replies because the server chooses the spelling.
 */
#include "sync/http/HttpHeader.h"

#include "platform/cordata/CurlSupport.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/SecureString.h"
#include "sync/core/TextHelpers.h"
#include "sync/hosted/AuthorizationData.h"

#include <iterator>
#include <vector>

namespace VizoRuze {

const TString HttpRequestHeader::kRequestIdName(u"X-Request-ID");
const TString HttpRequestHeader::kRequestDateName(u"X-Request-Date");
const TString HttpRequestHeader::kContentTypeName(u"Content-Type");
const TString HttpRequestHeader::kAuthorizationName(u"Authorization");
const TString HttpResponseHeader::kResponseIdName(u"X-Response-ID");

namespace {

// Indexed by HttpVerb, as the next table is by HttpContentType: the order must follow the enum's
// numbers.
const char16_t *const kVerbTexts[] = {u"POST", u"PUT", u"GET", u"DELETE"};
const char16_t *const kContentTypeTexts[] = {
    u"application/json", u"application/x-www-form-urlencoded", u"application/octet-stream"};

bool IsSeparator(char c)
{
    return c == ':' || c == ' ';
}

// The parts of a line between runs of separators.
std::vector<std::string> SplitAtSeparators(const std::string &line)
{
    std::vector<std::string> parts;
    size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && IsSeparator(line[position]))
            ++position;
        const size_t start = position;
        while (position < line.size() && !IsSeparator(line[position]))
            ++position;
        // Separators at the line's end leave nothing to take, so "Server: " gives one part and no
        // empty second one.
        if (position > start)
            parts.push_back(line.substr(start, position - start));
    }
    return parts;
}

} // namespace

HttpHeader::~HttpHeader() = default;

void HttpHeader::SetValue(const TString &name, const TString &value)
{
    m_entries[name] = value;
}

TString HttpHeader::GetValue(const TString &name) const
{
    // The exact spelling wins over an entry that differs only in case; failing that, the first
    // match in map order is returned.
    if (const auto exact = m_entries.find(name); exact != m_entries.end())
        return exact->second;
    for (const auto &[entryName, value] : m_entries) {
        if (entryName.EqualsNoCase(name))
            return value;
    }
    return TString();
}

void HttpHeader::Assign(const Map &entries)
{
    m_entries = entries;
}

HttpRequestHeader::~HttpRequestHeader()
{
    // Taken by reference, since wiping a copy would leave the stored value in memory.
    for (auto &entry : m_entries)
        WipeText(entry.second);
}

void HttpRequestHeader::SetRequestId(const DataSyncWebResponseException::Uuid &requestId)
{
    SetValue(kRequestIdName, UuidBytesToTString(requestId));
}

void HttpRequestHeader::SetRequestDate(const Time &time)
{
    SetValue(kRequestDateName, TimeToString(time));
}

void HttpRequestHeader::SetContentType(uint32_t contentType)
{
    // Guards the table read below: 2 is the last valid number, and 3 raises 161.
    if (contentType >= std::size(kContentTypeTexts))
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, 161);
    SetValue(kContentTypeName, TString(kContentTypeTexts[contentType]));
}

void HttpRequestHeader::SetAuthorization(const AuthorizationData &authorization)
{
    // Stays empty for any other kind; the entry is then a blank followed by the value.
    TString scheme;
    if (AuthorizationData::IsAuthorizationTokensType(authorization.GetType()))
        scheme = u"Bearer";
    else if (AuthorizationData::IsUserCredentialsType(authorization.GetType()))
        scheme = u"Basic";
    TString value = authorization.GetAuthorizationValue();
    TString &entry = m_entries[kAuthorizationName];
    // A second call finds the earlier value here. It has to be gone before reserve can move the
    // text, and the appends below count on an empty entry.
    WipeText(entry);
    // Built in the entry's own buffer, sized first: no temporary holds the secret.
    entry.reserve(scheme.size() + 1 + value.size());
    // "Bearer" and a token of 20 characters fill 6 + 1 + 20 = 27, just what was reserved.
    entry.append(scheme).append(u" ").append(value);
    WipeText(value);
}

TString HttpRequestHeader::GetVerbText(uint32_t verb)
{
    // An unknown number gives the empty text here, where SetContentType raises.
    return verb < std::size(kVerbTexts) ? TString(kVerbTexts[verb]) : TString();
}

HttpResponseHeader::~HttpResponseHeader() = default;

void HttpResponseHeader::Parse(const std::string &headerText)
{
    // The carriage return of a line's end is dropped by the reader: in the value it would travel
    // into error texts.
    CurlSupport::ParseHeaderText(headerText, m_entries, [](const std::string &line, TString &name, TString &value) {
        const std::vector<std::string> parts = SplitAtSeparators(line);
        if (parts.size() != 2)
            return false;
        name = TString::fromUtf8(parts[0]);
        value = TString::fromUtf8(parts[1]);
        return true;
    });
}

TString HttpResponseHeader::GetResponseId() const
{
    // Over HTTP/2 the name arrives as "x-response-id", which GetValue finds in its second,
    // case-blind pass.
    return GetValue(kResponseIdName);
}

} // namespace VizoRuze
