#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Time.h"

#include <cstdint>
#include <map>
#include <string>

namespace VizoRuze {

class AuthorizationData;

// A request's verb, as the callers number it.
enum HttpVerb : uint32_t { HTTP_VERB_POST = 0, HTTP_VERB_PUT = 1, HTTP_VERB_GET = 2, HTTP_VERB_DELETE = 3 };
// A request's content type.
enum HttpContentType : uint32_t {
    HTTP_CONTENT_JSON = 0,
    HTTP_CONTENT_FORM_URL_ENCODED = 1,
    HTTP_CONTENT_OCTET_STREAM = 2,
};

// Header names to values. Setting a name replaces its value; a look-up takes the name as written
// and else any case of it (HTTP names have no case, and HTTP/2 sends them in lower case).
class HttpHeader
{
public:
    using Map = std::map<TString, TString>;

    HttpHeader() = default;
    HttpHeader(const HttpHeader &) = default;
    HttpHeader &operator=(const HttpHeader &) = default;
    virtual ~HttpHeader();

    void SetValue(const TString &name, const TString &value);
    // The empty text when the name is absent.
    TString GetValue(const TString &name) const;
    // Replaces every entry by a copy of the map.
    void Assign(const Map &entries);
    const Map &GetEntries() const { return m_entries; }

protected:
    Map m_entries;
};

// The headers our client sends with every request to the hosted service. The values are wiped
// when the header goes: "Authorization" holds a token or a password.
class HttpRequestHeader : public HttpHeader
{
public:
    HttpRequestHeader() = default;
    ~HttpRequestHeader() override;

    // "X-Request-ID": the UUID as 36 lower-case characters, 8-4-4-4-12.
    void SetRequestId(const DataSyncWebResponseException::Uuid &requestId);
    // "X-Request-Date": YYYY-MM-DDTHH:MM:SS of the UTC time (the callers pass whole seconds).
    void SetRequestDate(const Time &time);
    // Another number raises (0, 161).
    void SetContentType(uint32_t contentType);
    // "Authorization": "Bearer " and the access token, or "Basic " and the encoded credentials; no
    // scheme word for any other kind.
    void SetAuthorization(const AuthorizationData &authorization);

    // "POST", "PUT", "GET", "DELETE"; the empty text for any other number.
    static TString GetVerbText(uint32_t verb);

    static const TString kRequestIdName;
    static const TString kRequestDateName;
    static const TString kContentTypeName;
    static const TString kAuthorizationName;
};

// The headers of one reply.
class HttpResponseHeader : public HttpHeader
{
public:
    HttpResponseHeader() = default;
    ~HttpResponseHeader() override;

    // Reads the raw header text as libcurl hands it over: each line is split at runs of ":" and " ",
    // and a line of exactly two parts sets part one to part two (a later line of the same name, in
    // any case, replaces it). Other lines are ignored (headers whose value holds a blank or a
    // colon, blank lines). A status line begins a new reply (a redirect's or "100 Continue"), whose
    // headers replace the ones read so far. The carriage return that ends a line is dropped.
    void Parse(const std::string &headerText);
    // "X-Response-ID" in any case; empty when absent.
    TString GetResponseId() const;

    static const TString kResponseIdName;
};

} // namespace VizoRuze
