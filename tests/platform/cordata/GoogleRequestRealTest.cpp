#include "platform/corcore/TSystem.h"
#include "platform/cordata/GoogleAccessToken.h"
#include "platform/cordata/GoogleApiRequestor.h"
#include "platform/cordata/GooglePayloadSource.h"
#include "platform/cordata/JSONTupleSource.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/GoogleStandinFixture.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace {

using CorStandin::RecordedRequest;
using CorStandin::ScriptedReply;

class GoogleRequestStandin : public CorTest::GoogleStandinFixture
{
protected:
    void SetUp() override
    {
        GoogleStandinFixture::SetUp();
        // Pauses between attempts are noted instead of waited for, so tests of resending run at
        // once and can count them.
        TSystem::SetSleepForTesting([this](std::uint32_t milliseconds) { pauses.push_back(milliseconds); });
        token = RefCntPtr<GoogleAccessToken>(new GoogleAccessToken(attributes));
        requestor = RefCntPtr<GoogleApiRequestor>(new GoogleApiRequestor(TString(), token));
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is
        // destroyed.
        TSystem::SetSleepForTesting(nullptr);
        // Settings are global to the process. Resetting them here also covers a test that ends
        // early, which would otherwise leave its small limit to the next one.
        HTTPRequestor::SetSettingsForTesting(std::nullopt);
        GoogleStandinFixture::TearDown();
    }

    // Paging needs two names: the reply field that holds the next token and the query parameter
    // that sends it back. With both empty, the source is set up for a single page.
    RefCntPtr<JSONPayloadSource> Source(const RefCntPtr<JSONRequestInfo> &request, bool paged = false)
    {
        return RefCntPtr<JSONPayloadSource>(new GooglePayloadSource(
            request, TString(paged ? u"nextPageToken" : u""), TString(paged ? u"pageToken" : u""), TString(), nullptr));
    }
    RefCntPtr<JSONRequestInfo> Get(std::vector<TString> segments, GoogleApiRequestor::Parameters parameters = {})
    {
        return requestor->MakeGetRequest(segments, TString(u"bigquery"), TString(u"v2"), parameters, false);
    }

    // Milliseconds of each pause asked for, in order.
    std::vector<std::uint32_t> pauses;
    RefCntPtr<GoogleAccessToken> token;
    RefCntPtr<GoogleApiRequestor> requestor;
};

TEST_F(GoogleRequestStandin, FollowsEveryPageTokenWithTheBearerTokenOnEveryCall)
{
    for (int index = 0; index < 5; ++index)
        google.AddProject("p" + std::to_string(index), "Project " + std::to_string(index));
    // Two projects a page make three pages out of five: p0 and p1, p2 and p3, then p4.
    google.SetPageLimits(2, 100);
    RefCntPtr<JSONPayloadSource> source = Source(Get({TString(u"projects")}), true);
    JSONTupleSource tuples(
        {JSONTupleBinding(0, TString(u"id"), TString(u"projects"), TString(u"projectReference.projectId"), DT_STRING)},
        source);
    std::vector<std::string> ids;
    while (tuples.HasMoreTuples())
        ids.push_back(tuples.NextTuple()->GetDataValue(0).GetString().toUtf8());
    EXPECT_EQ(ids, (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4"}));
    const std::vector<RecordedRequest> api = ApiRequests();
    ASSERT_EQ(api.size(), 3u);
    EXPECT_FALSE(api[0].QueryValue("pageToken"));
    EXPECT_EQ(api[1].QueryValue("pageToken"), "2");
    EXPECT_EQ(api[2].QueryValue("pageToken"), "4");
    // One token serves all three pages; paging must not trade for a new one on each call.
    ASSERT_EQ(google.IssuedAccessTokens().size(), 1u);
    for (const RecordedRequest &request : api)
        EXPECT_EQ(request.Header("Authorization"), "Bearer " + google.IssuedAccessTokens().front());
    // The refresh token and the client's secret travel in the token request's body only.
    const std::vector<RecordedRequest> all = google.Server().Requests();
    ASSERT_EQ(all.front().path, "/token");
    // The slashes of the refresh token are percent-encoded in the form body, so the search has to
    // use the encoded spelling.
    EXPECT_NE(all.front().body.find("refresh_token=1%2F%2Frefresh-standin-secret"), std::string::npos);
    for (const std::string &secret :
        {std::string(kRefreshToken), std::string(kClientSecret), google.IssuedAccessTokens().front()})
        EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
}

TEST_F(GoogleRequestStandin, RefreshesARefusedTokenOnceAndFailsOnTheSecondRefusal)
{
    google.AddProject("p", "P");
    ASSERT_TRUE(Source(Get({TString(u"projects")}))->HasMorePayloads());
    Source(Get({TString(u"projects")}))->NextPayload();
    // Only the server forgets the token. The client still holds it and learns of the expiry from
    // the refusal of its next call, which it then has to repeat with a new token.
    google.ExpireAccessTokens();
    Source(Get({TString(u"projects")}))->NextPayload();
    ASSERT_EQ(google.IssuedAccessTokens().size(), 2u);
    EXPECT_EQ(ApiRequests().back().Header("Authorization"), "Bearer " + google.IssuedAccessTokens().back());

    // Two refusals are queued because the first one is answered with a refresh and a second try.
    // With a single one the call would succeed.
    google.Fail("GET", "/bigquery/v2/projects",
        ScriptedReply::Json(401, R"({"error":{"code":401,"message":"Invalid Credentials"}})"));
    google.Fail("GET", "/bigquery/v2/projects",
        ScriptedReply::Json(401, R"({"error":{"code":401,"message":"Invalid Credentials"}})"));
    try {
        Source(Get({TString(u"projects")}))->NextPayload();
        FAIL() << "a second refusal must fail";
    } catch (const DataSourceException &error) {
        EXPECT_NE(error.GetMessage().toUtf8().find("Invalid Credentials"), std::string::npos);
    }
    // Two tokens from the steps above and one from the first refusal here. The second refusal must
    // not lead to another trade, or a lasting refusal would loop.
    EXPECT_EQ(google.IssuedAccessTokens().size(), 3u);
}

TEST_F(GoogleRequestStandin, ARefusedRefreshTokenIsAnAuthenticationFailure)
{
    google.RevokeRefreshToken(kRefreshToken);
    try {
        Source(Get({TString(u"projects")}))->NextPayload();
        FAIL() << "a revoked refresh token must fail";
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetType(), 22);
        EXPECT_NE(error.GetMessage().toUtf8().find("expired or revoked"), std::string::npos);
        // The message may end up in front of a user or in a log, so it must not quote the refresh
        // token.
        EXPECT_EQ(error.GetMessage().toUtf8().find(kRefreshToken), std::string::npos);
    }
    // Without an access token nothing may be sent to the API.
    EXPECT_TRUE(ApiRequests().empty());
}

// A token whose own requests are watched: each trade has to come through MakePayloadSource.
class WatchedGoogleToken : public GoogleAccessToken
{
public:
    using GoogleAccessToken::GoogleAccessToken;

    std::vector<RefCntPtr<JSONRequestInfo>> requests;

protected:
    RefCntPtr<GooglePayloadSource> MakePayloadSource(
        const RefCntPtr<JSONRequestInfo> &request, const TString &oauthClient) const override
    {
        // The overridden method is const, so noting the request needs the cast. This is valid as
        // long as the object itself is not created const, as in the test below.
        const_cast<WatchedGoogleToken *>(this)->requests.push_back(request);
        // The base class still does the work, so the trade really reaches the server.
        return GoogleAccessToken::MakePayloadSource(request, oauthClient);
    }
};

TEST_F(GoogleRequestStandin, TheTokenTradeIsAFormPostThroughTheTokensOwnPayloadSource)
{
    google.AddProject("p", "P");
    const RefCntPtr<WatchedGoogleToken> watched(new WatchedGoogleToken(attributes));
    // A requestor of its own, since the fixture's is tied to the fixture's token and would bypass
    // the watched one.
    const RefCntPtr<GoogleApiRequestor> own(new GoogleApiRequestor(TString(), watched));
    Source(own->MakeGetRequest({TString(u"projects")}, TString(u"bigquery"), TString(u"v2"), {}, false))->NextPayload();
    google.ExpireAccessTokens();
    Source(own->MakeGetRequest({TString(u"projects")}, TString(u"bigquery"), TString(u"v2"), {}, false))->NextPayload();
    // One trade for the first request and one after the expiry. The server's own count below must
    // agree, which shows that no trade went round the overridden method.
    ASSERT_EQ(watched->requests.size(), 2u);
    EXPECT_EQ(watched->requests[0]->DescribeResource().toUtf8(), "POST /token");
    std::vector<RecordedRequest> trades;
    for (const RecordedRequest &request : google.Server().Requests())
        if (request.path == "/token")
            trades.push_back(request);
    ASSERT_EQ(trades.size(), 2u);
    for (const RecordedRequest &trade : trades) {
        EXPECT_EQ(trade.method, "POST");
        EXPECT_EQ(trade.Header("Content-Type"), "application/x-www-form-urlencoded");
        // The trade is what obtains a bearer token, so it goes out without one; the client
        // identifies itself in the body.
        EXPECT_FALSE(trade.HasHeader("Authorization"));
        // The whole body is compared, so the order of the fields and their encoding count as well.
        EXPECT_EQ(trade.body,
            "grant_type=refresh_token&refresh_token=1%2F%2Frefresh-standin-secret&client_id=client-id-standin&"
            "client_secret=client-secret-standin");
    }
    EXPECT_EQ(ApiRequests().back().Header("Authorization"), "Bearer " + google.IssuedAccessTokens().back());
    for (const std::string &secret : {std::string(kRefreshToken), std::string(kClientSecret),
             google.IssuedAccessTokens().front(), google.IssuedAccessTokens().back()})
        EXPECT_EQ(Log().find(secret), std::string::npos) << secret;
}

TEST_F(GoogleRequestStandin, OnlyTheTokenEndpointsRefusalIsAnAuthenticationFailure)
{
    ScriptedReply dropped = ScriptedReply::Json(200, R"({"access_token":"ya29.cut-short"})");
    // The reply would hold a token if it arrived whole. After five bytes of it the connection
    // ends, so this row tests the transport and not the server's answer.
    dropped.dropAfterBodyBytes = 5;
    struct Case
    {
        const char *name;
        ScriptedReply reply;
        const char16_t *oauthClient;
        // The expected error type depends on who is at fault: a refusal gives 22, or 31 when the
        // connection names its own client, while a reply without a token and a lost connection are
        // not authentication failures.
        int type;
    } cases[] = {
        {"refused with 401", ScriptedReply::Json(401, R"({"error":"unauthorized_client"})"), u"", 22},
        {"refused, the connection's own client", ScriptedReply::Json(400, R"({"error":"invalid_client"})"),
            OAuthConstants::valueOAuthEntityCustom, 31},
        {"a reply without a token", ScriptedReply::Json(200, R"({"token_type":"Bearer"})"), u"", 4},
        {"a dropped connection, never resent", dropped, u"", DataSourceExceptionTypes::kGeneral},
    };
    for (const Case &row : cases) {
        // Clears the record so that the count of one at the end of the loop belongs to this row
        // alone.
        google.Server().ClearRequests();
        google.Fail("POST", "/token", row.reply);
        // A copy, so that one row's choice of client does not carry over to the next.
        AttributeMap connection = attributes;
        connection[OAuthConstants::ATTR_OAUTH_ENTITY] = TString(row.oauthClient);
        // A new object holds no token yet, so GetToken has to make the trade.
        const RefCntPtr<GoogleAccessToken> fresh(new GoogleAccessToken(connection));
        try {
            fresh->GetToken();
            // Notes the failure and goes on with the remaining rows, where FAIL would leave the
            // test.
            ADD_FAILURE() << row.name;
        } catch (const DataSourceException &error) {
            EXPECT_EQ(error.GetType(), row.type) << row.name;
            EXPECT_EQ(error.GetMessage().toUtf8().find(kRefreshToken), std::string::npos) << row.name;
        }
        // Exactly one request: neither a refusal nor a dropped connection makes the client repeat
        // the trade.
        EXPECT_EQ(google.Server().Requests().size(), 1u) << row.name;
    }
    EXPECT_TRUE(pauses.empty());
}

TEST_F(GoogleRequestStandin, ResendsADroppedGetButNeverADroppedPost)
{
    google.AddProject("p", "P");
    ScriptedReply dropped = ScriptedReply::Json(200, R"({"projects":[]})");
    // Cut inside the body: its announced length tells the client the reply is not whole.
    dropped.dropAfterBodyBytes = 5;
    // Only one drop is queued, so the second attempt gets the real reply: two requests with one
    // pause between them.
    google.Fail("GET", "/bigquery/v2/projects", dropped);
    EXPECT_NO_THROW(Source(Get({TString(u"projects")}))->NextPayload());
    EXPECT_EQ(ApiRequests().size(), 2u);
    EXPECT_EQ(pauses.size(), 1u);

    // As many drops as there are attempts, so that no attempt reaches the real reply and the error
    // has to come out.
    for (int attempt = 0; attempt < GooglePayloadSource::kMaxAttempts; ++attempt)
        google.Fail("GET", "/bigquery/v2/projects", dropped);
    try {
        Source(Get({TString(u"projects")}))->NextPayload();
        FAIL() << "a connection that always drops must fail";
    } catch (const DataSourceException &error) {
        EXPECT_NE(error.GetMessage().toUtf8().find("GET /bigquery/v2/projects"), std::string::npos);
    }

    // Forgets the GET calls above, so the count below is of the POST alone.
    google.Server().ClearRequests();
    google.Fail("POST", "/bigquery/v2/projects/*/queries", dropped);
    EXPECT_THROW(Source(requestor->MakePostRequest({TString(u"projects"), TString(u"p"), TString(u"queries")},
                            {{TString(u"query"), TString(u"x")}}, TString(u"bigquery"), TString(u"v2"), false))
                     ->NextPayload(),
        DataSourceException);
    // A POST may have taken effect before its reply was lost, and sending it again could run the
    // query twice. A GET changes nothing, so it can be repeated.
    EXPECT_EQ(ApiRequests().size(), 1u);
}

TEST_F(GoogleRequestStandin, RefusesMalformedAndOversizedReplies)
{
    google.Fail("GET", "/bigquery/v2/projects", ScriptedReply::Json(200, "{\"projects\": [unfinished"));
    try {
        Source(Get({TString(u"projects")}))->NextPayload();
        FAIL();
    } catch (const DataSourceException &error) {
        // The message names the request, since a parser error by itself would not tell which call
        // went wrong.
        EXPECT_NE(error.GetMessage().toUtf8().find("GET /bigquery/v2/projects"), std::string::npos);
    }
    HTTPRequestor::Settings small;
    // The scripted body holds more than 500 bytes, well over this limit. The access token is
    // already held from the first call, so it is the API's reply that meets the limit.
    small.maxResultBytes = 64;
    HTTPRequestor::SetSettingsForTesting(small);
    // Queued once for each possible attempt, so the test holds even if an oversized reply is tried
    // again: a later attempt must not find a good reply.
    for (int attempt = 0; attempt < GooglePayloadSource::kMaxAttempts; ++attempt)
        google.Fail("GET", "/bigquery/v2/projects",
            ScriptedReply::Json(200, "{\"projects\": \"" + std::string(500, 'x') + "\"}"));
    EXPECT_THROW(Source(Get({TString(u"projects")}))->NextPayload(), DataSourceException);
}

TEST_F(GoogleRequestStandin, PatchesWithABodyAndDeletesWithNone)
{
    google.AddTable("p", "d", "t", CorStandin::BigQueryTable{});
    // Both calls below address the same table, so the DELETE removes what the PATCH has changed.
    const std::vector<TString> table{
        TString(u"projects"), TString(u"p"), TString(u"datasets"), TString(u"d"), TString(u"tables"), TString(u"t")};
    const TString body =
        GoogleApiRequestor::MakePostBodyJSON({{TString(u"expirationTime"), TString(u"86400000")}}, true);
    Source(requestor->MakeHTTPRequest(TString(u"PATCH"), table, {}, body, TString(u"bigquery"), TString(u"v2"), false))
        ->NextPayload();
    EXPECT_EQ(google.FindTable("p", "d", "t")->expirationTime, "86400000");
    EXPECT_EQ(ApiRequests().back().method, "PATCH");
    EXPECT_EQ(ApiRequests().back().Header("Content-Type"), "application/json; charset=utf-8");
    const JSONPayload deleted = Source(requestor->MakeHTTPRequest(TString(u"DELETE"), table, {}, TString(),
                                           TString(u"bigquery"), TString(u"v2"), false))
                                    ->NextPayload();
    // A DELETE still yields a JSON object, though an empty one, so a caller can look into the
    // payload without a special case.
    EXPECT_TRUE(deleted.json->as_object().empty());
    EXPECT_FALSE(google.FindTable("p", "d", "t"));
}

} // namespace
