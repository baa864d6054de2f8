/*
 * Sends one Google API request and hands out its answers page by page. NextPayload dispatches the
 * held request, then PrepareNextRequest either writes the next page token into that same request
 * or releases it, and the released request is what tells HasMorePayloads that reading is over.
 * DispatchRequest holds the retry loop: it sorts failures into a refused token, a refusal by the
 * service, a cancel and other failures, and treats each differently.
 */
#include "platform/cordata/GooglePayloadSource.h"

#include "platform/corcore/JsonParse.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordata/GoogleAccessToken.h"
#include "platform/cordata/GoogleErrorSummary.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>

namespace {

// Both methods are idempotent in HTTP, so a second sending does no further change even if the
// first one reached the server.
bool IsResendable(const TString &method)
{
    return method == u"GET" || method == u"DELETE";
}

} // namespace

GooglePayloadSource::GooglePayloadSource(RefCntPtr<JSONRequestInfo> request, TString nextPageTokenKey,
    TString pageTokenParameter, TString oauthClient, RefCntPtr<GoogleAccessToken> accessToken)
    : m_request(std::move(request))
    , m_nextPageTokenKey(std::move(nextPageTokenKey))
    , m_pageTokenParameter(std::move(pageTokenParameter))
    , m_oauthClient(std::move(oauthClient))
    , m_accessToken(std::move(accessToken))
{
    COR_CHECK(m_request);
    // Runs after the check, since it reads the request. Without a token here or in the request, no
    // Authorization header is sent.
    if (!m_accessToken)
        m_accessToken = m_request->GetAccessToken();
}

GooglePayloadSource::~GooglePayloadSource() = default;

bool GooglePayloadSource::HasMorePayloads()
{
    return static_cast<bool>(m_request);
}

JSONPayload GooglePayloadSource::NextPayload()
{
    if (!m_request)
        throw CorvaneException(TString(u"The JSON answers were all read."));
    // If this throws, the request is still held, so HasMorePayloads stays true and another call
    // sends the same page again.
    JSONPayload payload = DispatchRequest();
    PrepareNextRequest(payload);
    return payload;
}

void GooglePayloadSource::PrepareNextRequest(const JSONPayload &last)
{
    if (!m_nextPageTokenKey.isEmpty() && last.json) {
        // as_object relies on DispatchRequest, which stores an object even for a blank answer.
        const boost::json::value *token = last.json->as_object().if_contains(m_nextPageTokenKey.toUtf8());
        if (token && token->is_string() && !token->as_string().empty()) {
            // Overwrites the previous page's token and keeps the other parameters. A missing,
            // empty or non-text token ends the paging instead.
            m_request->QueryParameters()[m_pageTokenParameter] =
                TString::fromUtf8(std::string_view(token->as_string().data(), token->as_string().size()));
            return;
        }
    }
    ReleaseRequest();
}

std::unique_ptr<GoogleErrorSummary> GooglePayloadSource::MakeErrorSummary(
    const TString &oauthClient, const HTTPException &error)
{
    return std::make_unique<GoogleErrorSummary>(oauthClient, static_cast<uint32_t>(error.GetStatus()), error.GetBody());
}

JSONPayload GooglePayloadSource::DispatchRequest()
{
    const TString resource = m_request->DescribeResource();
    bool refreshed = false;
    for (int attempt = 1;; ++attempt) {
        // The pause grows with the attempt: none before the first, 1000 ms before the second, 2000
        // ms before the third.
        if (attempt > 1)
            TSystem::Sleep(kRetryPauseMilliseconds * static_cast<unsigned>(attempt - 1));
        StringHTTPRequestor http(m_request->BuildUrl(GoogleApiOptions::ApiBaseUrl()), m_request->GetMethod(),
            m_request->GetBody(),
            m_request->IsLongRunning() ? HTTPRequestor::kNoOperationTimeout : HTTPRequestor::kFiniteTimeout);
        TString token;
        HTTPRequestor::RequestHeaders headers;
        if (m_accessToken) {
            token = m_accessToken->GetToken();
            headers[TString(u"Authorization")] = u"Bearer " + token;
        }
        if (!m_request->GetBody().isEmpty())
            headers[TString(u"Content-Type")] = m_request->GetContentType();
        http.SetHeaders(headers);
        // The local copy may be zeroed only once the header text has been built from it.
        std::fill(token.begin(), token.end(), u'\0');
        http.Execute();
        TString reply;
        try {
            reply = http.GetResult(true);
        } catch (const HTTPException &refusal) {
            if (refusal.GetStatus() == 401 && m_accessToken && !refreshed) {
                refreshed = true;
                // Names the refused token to Refresh. It is read back from the header, past the
                // seven characters of "Bearer ", because the local copy is already zeroed.
                m_accessToken->Refresh(headers[TString(u"Authorization")].mid(7));
                // Cancels the loop's increment, so the refresh does not use up an attempt; the
                // refreshed flag keeps this from looping on repeated 401 answers.
                --attempt;
                continue;
            }
            const std::unique_ptr<GoogleErrorSummary> summary = MakeErrorSummary(m_oauthClient, refusal);
            // Unlike a failed connection, a refusal is retried whatever the method, as long as the
            // summary allows it.
            if (summary->IsRetryable() && attempt < kMaxAttempts)
                continue;
            // Must be set before the next line, which does not return.
            m_refused = true;
            summary->ThrowDataSourceException();
        } catch (const CorvaneCancelException &) {
            throw;
        } catch (const CorvaneException &failure) {
            if (IsResendable(m_request->GetMethod()) && attempt < kMaxAttempts)
                continue;
            throw DataSourceException(resource + u": " + failure.GetMessage(), DataSourceExceptionTypes::kGeneral);
        }
        JSONPayload payload;
        auto text = std::make_shared<std::string>(reply.toUtf8());
        boost::json::object json;
        // A deletion answers with no body at all.
        const bool blank =
            std::all_of(text->begin(), text->end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        // A blank body skips the parser and leaves json as an empty object, so callers can read
        // members without a special case.
        if (!blank && !CorJson::TryParseBoundedObject(*text, json))
            throw DataSourceException(
                resource + u": the answer is not a JSON object.", DataSourceExceptionTypes::kGeneral);
        payload.text = std::move(text);
        payload.json = std::make_shared<const boost::json::value>(std::move(json));
        return payload;
    }
}
