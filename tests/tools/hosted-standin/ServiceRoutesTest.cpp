#include "tools/hosted-standin/ServiceRoutes.h"
#include "tools/hosted-standin/RouteTable.h"
#include "tools/hosted-standin/UrlDecoding.h"

#include "tests/tools/hosted-standin/StandinTestFixture.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace std::chrono_literals;
using namespace CorTest;
using CorStandin::ScriptedReply;

// Percent-decoding as the service reads the client's paths.

struct DecodeCase
{
    const char *name;
    const char *encoded;
    // std::nullopt means the decoder must refuse the input, which is a different result from an
    // empty string. A row whose decoded text holds a NUL would need a std::string built with a
    // length, since a plain literal stops at the first NUL.
    std::optional<std::string> decoded;
};

// Refusal covers both broken escapes and well-formed escapes whose octets are not valid UTF-8. For
// example, %c3%bc gives 3 * 64 + 60 = 252, U+00FC, and is accepted. %c0%af would give 47, a slash
// spelled in two octets instead of one, and %ed%a0%80 would give U+D800, a surrogate; UTF-8
// forbids both.
TEST(HostedStandinUrlDecoding, DecodesUtf8OctetsAndRefusesWhatIsNotEncodedUtf8)
{
    // A \x escape in a C++ literal takes in all the hex digits that follow it. "\xbcrich" works
    // because r is not a hex digit; a new row with a letter from a to f or a digit there must
    // split the literal.
    const DecodeCase cases[] = {
        {"plain", "sales-2026_q1.~x", "sales-2026_q1.~x"},
        {"lower-case hex", "Z%c3%bcrich", "Z\xc3\xbcrich"},
        {"upper-case hex", "Z%C3%BCrich", "Z\xc3\xbcrich"},
        {"four-byte character", "%f0%9f%98%80", "\xf0\x9f\x98\x80"},
        {"encoded slash stays in the segment", "a%2fb", "a/b"},
        {"blank", "two%20words", "two words"},
        {"plus is a plus", "a+b", "a+b"},
        {"latin-1 octet is not UTF-8", "Z%fcrich", std::nullopt},
        {"overlong form", "%c0%af", std::nullopt},
        {"surrogate", "%ed%a0%80", std::nullopt},
        {"cut character", "%c3", std::nullopt},
        {"lone percent", "100%", std::nullopt},
        {"one digit", "%4", std::nullopt},
        {"bad digit", "%zz", std::nullopt},
    };
    // Two optionals compare equal when both are empty or both hold the same text, so one check
    // serves accepted and refused rows. The row's name is printed because the compared values
    // alone may not tell which row failed.
    for (const DecodeCase &testCase : cases)
        EXPECT_EQ(CorStandin::PercentDecode(testCase.encoded), testCase.decoded) << testCase.name;
}

struct PatternCase
{
    const char *pattern;
    // The path already split at its slashes and decoded. A trailing slash shows up as a last,
    // empty segment, so "/sites/" corresponds to {"sites", ""} and "/sites" to {"sites"}.
    std::vector<std::string> segments;
    bool matches;
};

TEST(HostedStandinPathPattern, MatchesLiteralsOneSegmentWildcardsAndRest)
{
    const PatternCase cases[] = {
        {"/a/b", {"a", "b"}, true},
        {"/a/b", {"a", "b", "c"}, false},
        {"/a/*", {"a", "x"}, true},
        {"/a/*", {"a", ""}, false},
        {"/a/*", {"a"}, false},
        {"/a/**", {"a"}, true},
        {"/a/**", {"a", "x", "y"}, true},
        {"/sites/", {"sites", ""}, true},
        {"/sites/", {"sites"}, false},
        {"/s/Z\xc3\xbcrich", {"s", "Z\xc3\xbcrich"}, true},
        {"/**", {}, true},
    };
    for (const PatternCase &testCase : cases) {
        // The segment count is printed because several rows share a pattern and differ in their
        // segments.
        EXPECT_EQ(CorStandin::PathPattern(testCase.pattern).Matches(testCase.segments), testCase.matches)
            << testCase.pattern << " against " << testCase.segments.size() << " segments";
    }
}

// Token issue and rotation on the platform endpoints.

using HostedStandinTokens = StandinFixture;

// Follows one token set through its life: issue, rotation, reuse of the spent token, a refresh
// under the wrong authorization, a second rotation and finally revocation. The steps build on each
// other and cannot be reordered.
TEST_F(HostedStandinTokens, RotatesRefreshTokensAndRefusesAReusedOne)
{
    const std::string session = SignIn();
    // Without a session the later calls would fail for unrelated reasons, so the test stops here.
    ASSERT_FALSE(session.empty());
    const auto first = IssueTokens(session, "device-1", "authorization-1");
    EXPECT_EQ(Member(first, "serverPod"), "https://localhost:" + std::to_string(standin.Port()));
    EXPECT_EQ(Member(first, "site"), CorStandin::Demo::kSiteUri);
    EXPECT_EQ(GetSitesWith(Member(first, "accessToken")).status, 200);

    const CurlReply rotatedReply = Refresh(first);
    ASSERT_EQ(rotatedReply.status, 200) << rotatedReply.body;
    const auto second = ParseObject(rotatedReply.body);
    EXPECT_NE(Member(second, "refreshToken"), Member(first, "refreshToken"));
    EXPECT_NE(Member(second, "accessToken"), Member(first, "accessToken"));
    EXPECT_EQ(Member(second, "authorizationId"), "authorization-1");

    // The same set is sent a second time. The service must still recognise the old token in order
    // to answer kRefreshTokenSpent; a token it has never issued gets kInvalidRefreshToken instead.
    const CurlReply reused = Refresh(first);
    EXPECT_EQ(reused.status, 401);
    EXPECT_EQ(ErrorIdOf(reused), CorStandin::ErrorIds::kRefreshTokenSpent);
    EXPECT_TRUE(standin.Model().IsRefreshTokenSpent(Member(first, "refreshToken")));
    EXPECT_EQ(GetSitesWith(Member(first, "accessToken")).status, 200) << "rotation spends only the refresh token";
    EXPECT_EQ(GetSitesWith(Member(second, "accessToken")).status, 200);

    // A copy is altered so that second stays usable. The refresh token in it is valid, but it
    // belongs to authorization-1, so the request is refused with 401. The refresh with the
    // untouched set right after it shows that the token survived.
    auto wrongAuthorization = second;
    wrongAuthorization["authorizationId"] = "authorization-2";
    EXPECT_EQ(Refresh(wrongAuthorization).status, 401);
    const CurlReply third = Refresh(second);
    EXPECT_EQ(third.status, 200) << "a refusal for the wrong set does not spend the token";

    const auto thirdSet = ParseObject(third.body);
    // Revoking by refresh token ends the whole set: neither its refresh token nor its access token
    // works afterwards. Rotation differs, as it left the earlier access token usable.
    const CurlReply revoked =
        PostJson(kPlatform + "/auth/revoke", {{"refreshToken", thirdSet.at("refreshToken")}}, session);
    EXPECT_EQ(revoked.body, "{\"revoked\":true}");
    EXPECT_EQ(Refresh(thirdSet).status, 401);
    EXPECT_EQ(GetSitesWith(Member(thirdSet, "accessToken")).status, 401);
    // Three sets were handed out in this chain, yet none may remain, so a rotation must not leave
    // its predecessor counted as live.
    EXPECT_TRUE(standin.Model().LiveTokenSets().empty());
}

// Both sets belong to the same user, session and device and differ in the authorization id alone,
// so that id has to be enough to keep them apart.
TEST_F(HostedStandinTokens, KeepsTheTokenSetsOfPooledConnectionsApart)
{
    const std::string session = SignIn();
    const auto pooledOne = IssueTokens(session, "device-1", "authorization-1");
    const auto pooledTwo = IssueTokens(session, "device-1", "authorization-2");
    ASSERT_EQ(Refresh(pooledOne).status, 200);
    EXPECT_EQ(Refresh(pooledTwo).status, 200) << "rotating one set leaves the other";
    // Two sets issued and two rotations still make two live sets, because a refresh replaces its
    // set and does not add one.
    EXPECT_EQ(standin.Model().LiveTokenSets().size(), 2u);
}

TEST_F(HostedStandinTokens, RefusesWrongPasswordsUnknownTokensAndSitesWithoutRefreshTokens)
{
    const CurlReply wrongPassword = PostJson(
        kPlatform + "/auth/signin", {{"userName", CorStandin::Demo::kUserName}, {"password", "not the password"}});
    EXPECT_EQ(wrongPassword.status, 401);
    EXPECT_EQ(ErrorIdOf(wrongPassword), CorStandin::ErrorIds::kAuthenticationFailed);

    // This token was never issued, so the error id must differ from the one for a token that was
    // issued and already used.
    const CurlReply unknown = Refresh({{"deviceId", "d"}, {"authorizationId", "a"}, {"refreshToken", "made-up"}});
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(ErrorIdOf(unknown), CorStandin::ErrorIds::kInvalidRefreshToken);

    // Adding a site under the seeded URI has to take the place of the seeded entry, this time with
    // refresh tokens turned off. It comes before the token request, whose sign-in runs as an
    // argument and must still yield a session: the expected refusal is 403 for the site, not 401
    // for the caller.
    standin.Model().AddSite({CorStandin::Demo::kSiteUri, CorStandin::Demo::kSiteName, false});
    const CurlReply disabled = PostJson(
        kPlatform + "/auth/tokens", {{"deviceId", "device-1"}, {"authorizationId", "authorization-1"}}, SignIn());
    EXPECT_EQ(disabled.status, 403);
    EXPECT_EQ(ErrorIdOf(disabled), CorStandin::ErrorIds::kRefreshTokensDisabled);
}

// The remote agent REST interface served from the model.

class HostedStandinRemoteAgent : public StandinFixture
{
protected:
    // Site and agent go into the path as given, so the caller must percent-encode them. This lets
    // a test choose the exact octets sent, including invalid ones.
    CurlReply Register(const std::string &site, const std::string &agent, const std::string &deviceId)
    {
        CurlRequest request = AsDemoUser(Request("POST", kRest + "/sites/" + site + "/remoteagents/" + agent));
        boost::json::object body{{"timeZoneId", "Europe/Berlin"}};
        // An empty deviceId leaves the member out of the JSON altogether instead of sending an
        // empty string.
        if (!deviceId.empty())
            body["deviceId"] = deviceId;
        request.body = boost::json::serialize(body);
        return Send(request);
    }

    // The path is appended unchanged and may carry a query string. Leaving out body gives an empty
    // optional, meaning no body, which is distinct from passing an empty string.
    CurlReply Call(const std::string &method, const std::string &pathBelowRest, std::optional<std::string> body = {})
    {
        CurlRequest request = AsDemoUser(Request(method, kRest + pathBelowRest));
        request.body = std::move(body);
        return Send(request);
    }
};

TEST_F(HostedStandinRemoteAgent, DecodesNonAsciiSiteAndAgentNames)
{
    const std::string site = "Z\xc3\xbcrich Ost";
    const std::string agent = "B\xc3\xbcro-PC-\xf0\x9f\x98\x80";
    standin.Model().AddSite({site, "Z\xc3\xbcrich", true});
    // auto makes a copy of the stored user, so the new site takes effect when AddUser puts the
    // changed copy back. The demo user needs the new site in the list before registering an agent
    // there.
    auto user = *standin.Model().FindUser(CorStandin::Demo::kUserName);
    user.siteUris.push_back(site);
    standin.Model().AddUser(user);

    // The names mix lower-case and upper-case hex and include an encoded blank, yet must lead to
    // the same UTF-8 text that FindAgent is asked for below.
    const CurlReply registered = Register("Z%c3%bcrich%20Ost", "B%C3%BCro-PC-%f0%9f%98%80", "device-1");
    EXPECT_EQ(registered.status, 201) << registered.body;
    const auto registration = standin.Model().FindAgent(site, agent);
    ASSERT_TRUE(registration.has_value());
    EXPECT_EQ(registration->deviceId, "device-1");
    EXPECT_EQ(registration->timeZoneId, "Europe/Berlin");

    const CurlReply latin1 = Register("Z%fcrich%20Ost", "B%fcro", "device-1");
    EXPECT_EQ(latin1.status, 400) << "octets that are not UTF-8 name nothing";
    // Still the one agent from the first call, so the refused request registered nothing.
    EXPECT_EQ(standin.Model().Agents().size(), 1u);
}

// Walks an agent through registration, assignment of data sources, listing and removal. The site
// is addressed as "default", by its URI and by leaving it out, and all three must reach the same
// registration.
TEST_F(HostedStandinRemoteAgent, RegistersListsAndUnregisters)
{
    EXPECT_EQ(Register("default", "agent-1", "device-1").status, 201);
    EXPECT_EQ(Register("default", "agent-1", "device-1").status, 200) << "the same device registers again";
    // The name is taken by device-1, so another device gets 409 where the same device got 200.
    // Using the site's URI here also shows that "default" was resolved to that site and not stored
    // as a name of its own.
    const CurlReply conflict = Register(CorStandin::Demo::kSiteUri, "agent-1", "device-2");
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(ErrorIdOf(conflict), CorStandin::ErrorIds::kAgentNameConflict);
    ASSERT_TRUE(standin.Model().FindAgent(CorStandin::Demo::kSiteUri, "agent-1").has_value())
        << "\"default\" is the user's first site";

    const std::string agentPath = std::string("/sites/") + CorStandin::Demo::kSiteUri + "/remoteagents/agent-1";
    EXPECT_EQ(Call("GET", agentPath + "/datasources").status, 400) << "the time zone is required";
    EXPECT_EQ(Call("POST", agentPath + "/datasources/" + CorStandin::Demo::kDataSourceUri).status, 200);
    EXPECT_EQ(Call("POST", agentPath + "/datasources/" + CorStandin::Demo::kSecondDataSourceUri).status, 200);
    const CurlReply unknownSource = Call("POST", agentPath + "/datasources/no-such-source");
    EXPECT_EQ(unknownSource.status, 404);
    EXPECT_EQ(ErrorIdOf(unknownSource), CorStandin::ErrorIds::kDataSourceNotFound);
    // There is no data source "x", but the answer is 400 and not 404: the unwanted body is refused
    // before the data source is looked up.
    EXPECT_EQ(Call("POST", agentPath + "/datasources/x", "{}").status, 400) << "these calls take no body";

    const auto listed = ParseObject(Call("GET", agentPath + "/datasources?timeZoneId=Europe%2fBerlin").body);
    const auto &dataSources = listed.at("datasources").as_array();
    // An assertion, because the entries are indexed below. The expectations also rely on the list
    // keeping the order of assignment: the first assigned source at index 0, the second at index
    // 1.
    ASSERT_EQ(dataSources.size(), 2u);
    const auto &orders = dataSources[0].as_object();
    EXPECT_EQ(Member(orders, "datasourceName"), CorStandin::Demo::kDataSourceName);
    EXPECT_EQ(Member(orders, "datasourceUri"), CorStandin::Demo::kDataSourceUri);
    EXPECT_EQ(Member(orders, "nextRefreshType"), "FULL");
    EXPECT_FALSE(orders.contains("assignedForLiveQuerying")) << "only when asked for live queries";
    EXPECT_FALSE(orders.contains("inErrorState"));
    const auto live = ParseObject(Call("GET", agentPath + "/datasources?timeZoneId=UTC&includeLive=1").body);
    EXPECT_EQ(live.at("datasources").as_array()[1].as_object().at("assignedForLiveQuerying"), true);

    EXPECT_EQ(Call("DELETE", agentPath + "/datasources/" + CorStandin::Demo::kSecondDataSourceUri).status, 200);
    EXPECT_EQ(standin.Model().AssignedUris(CorStandin::Demo::kSiteUri, "agent-1"),
        std::vector<std::string>{CorStandin::Demo::kDataSourceUri});

    // An empty site URI leaves its segment out when unregistering.
    EXPECT_EQ(Call("DELETE", "/sites/remoteagents/agent-1").status, 204);
    // Looking under the explicit site URI proves that the path without a site segment was taken as
    // the user's first site.
    EXPECT_FALSE(standin.Model().FindAgent(CorStandin::Demo::kSiteUri, "agent-1").has_value());
    const CurlReply gone = Call("GET", agentPath + "/datasources?timeZoneId=UTC");
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(ErrorIdOf(gone), CorStandin::ErrorIds::kAgentNotFound);
    // Error replies carry the response id header too.
    EXPECT_NE(gone.headerText.find("X-Response-ID: "), std::string::npos);
}

// Refused requests are mixed in with accepted ones, so the counts read from the model also show
// that a refusal leaves no record behind.
TEST_F(HostedStandinRemoteAgent, KeepsRefreshReportsErrorsAndWorkflows)
{
    ASSERT_EQ(Register(CorStandin::Demo::kSiteUri, "agent-1", "device-1").status, 201);
    const std::string agentPath = std::string("/sites/") + CorStandin::Demo::kSiteUri + "/remoteagents/agent-1";
    const std::string reportPath = agentPath + "/datasources/" + CorStandin::Demo::kDataSourceUri + "/refresh-report";
    EXPECT_EQ(Call("POST", reportPath, "{\"startTime\":\"2026-03-02T10:00:00\"}").status, 404) << "not assigned yet";
    // The assignment is made in the model directly. The same report without an end time then
    // changes from 404 to 400, which shows that the assignment is checked before the content of
    // the report.
    ASSERT_TRUE(
        standin.Model().AssignDataSource(CorStandin::Demo::kSiteUri, "agent-1", CorStandin::Demo::kDataSourceUri));
    EXPECT_EQ(Call("POST", reportPath, "{\"startTime\":\"2026-03-02T10:00:00\"}").status, 400) << "no end time";
    EXPECT_EQ(Call("POST", reportPath, "not json").status, 400);
    const std::string failedReport =
        "{\"startTime\":\"2026-03-02T10:00:00\",\"endTime\":\"2026-03-02T10:05:00\",\"error\":{\"errorId\":110}}";
    EXPECT_EQ(Call("POST", reportPath, failedReport).status, 200);

    const auto reports = standin.Model().RefreshReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].hasError);
    EXPECT_EQ(reports[0].endTime, "2026-03-02T10:05:00");
    // The report is kept as the exact text received, not as JSON written out again, which could
    // differ in spacing or member order.
    EXPECT_EQ(reports[0].body, failedReport);
    const auto listed = ParseObject(Call("GET", agentPath + "/datasources?timeZoneId=UTC").body);
    const auto &entry = listed.at("datasources").as_array()[0].as_object();
    EXPECT_EQ(entry.at("inErrorState"), true);
    // The time of the error comes from the report's endTime, not from the clock at the moment the
    // report arrived.
    EXPECT_EQ(Member(entry, "lastRefreshErrorAt"), "2026-03-02T10:05:00");
    // The next refresh moved on by the data source's interval from the report (the seed's is past).
    const std::string inAnHour = CorStandin::UtcTextAfter(3600);
    const std::string nextRefreshAt = Member(entry, "nextRefreshAt");
    // These are string comparisons. They give the order in time only while both texts share one
    // fixed-width format running from year down to second.
    EXPECT_GT(nextRefreshAt, inAnHour);
    // The upper bound is 24 * 3600 + 60 = 86460 seconds from now, a day plus a minute's margin.
    // Together with the bound above, the next refresh must lie more than one hour and at most
    // about a day ahead.
    EXPECT_LE(nextRefreshAt, CorStandin::UtcTextAfter(24 * 3600 + 60));

    const std::string errorRecord = "{\"errorId\":85,\"errorArguments\":[\"x\"],\"errorTime\":\"2026-03-02T10:05:00\"}";
    EXPECT_EQ(Call("POST", agentPath + "/error", errorRecord).status, 200);
    // "[1]" is valid JSON but not an object, so parsing alone is not enough for a record to be
    // accepted. The count below stays at one.
    EXPECT_EQ(Call("POST", agentPath + "/error", "[1]").status, 400);
    ASSERT_EQ(standin.Model().ErrorReports().size(), 1u);
    EXPECT_EQ(standin.Model().ErrorReports()[0].body, errorRecord);

    // Asking about a workflow before it is started is an error. After the POST, the first poll
    // answers "started" and the second "complete", so an additional GET between them would change
    // what the later expectation sees.
    EXPECT_EQ(ErrorIdOf(Call("GET", agentPath + "/workflow/wf-1")), CorStandin::ErrorIds::kWorkflowNotFound);
    const CurlReply started = Call("POST", agentPath + "/workflow/wf-1");
    EXPECT_EQ(started.status, 202);
    EXPECT_EQ(started.body, "{\"status\":\"started\",\"pollRateMs\":1000}");
    EXPECT_EQ(Member(ParseObject(Call("GET", agentPath + "/workflow/wf-1").body), "status"), "started");
    EXPECT_EQ(Member(ParseObject(Call("GET", agentPath + "/workflow/wf-1").body), "status"), "complete");
}

TEST_F(HostedStandinRemoteAgent, AnswersUnknownPathsAndMethodsWithErrorReplies)
{
    const CurlReply unknownPath = Call("GET", "/nothing/here");
    EXPECT_EQ(unknownPath.status, 404);
    EXPECT_EQ(ErrorIdOf(unknownPath), CorStandin::ErrorIds::kResourceNotFound);
    // No agent is registered in this test, yet the answer is 405 and not 404: the method is judged
    // against the path before the agent is looked up. The Allow header must name the methods the
    // path does take.
    const CurlReply wrongMethod = Call("PUT", "/sites/s/remoteagents/a");
    EXPECT_EQ(wrongMethod.status, 405);
    EXPECT_NE(wrongMethod.headerText.find("Allow: POST, DELETE"), std::string::npos) << wrongMethod.headerText;
    CurlRequest noUser = Request("GET", kRest + "/sites/");
    // The user name is a real one, so it is the password that causes the 401.
    noUser.userPassword = std::string(CorStandin::Demo::kUserName) + ":wrong";
    EXPECT_EQ(Send(noUser).status, 401);
}

// Our platform endpoints for data sources.

class HostedStandinPlatform : public StandinFixture
{
protected:
    // Uses the session as a bearer token, unlike the REST helpers with their user name and
    // password. The path may include a query string and must already be encoded.
    CurlReply Get(const std::string &pathBelowPlatform, const std::string &session)
    {
        CurlRequest request = Request("GET", kPlatform + pathBelowPlatform);
        request.bearerToken = session;
        return Send(request);
    }
};

TEST_F(HostedStandinPlatform, LooksUpDownloadsAndPublishes)
{
    const std::string session = SignIn();
    const std::string site = std::string("/sites/") + CorStandin::Demo::kSiteUri;
    const auto byUri = ParseObject(Get(site + "/datasources?uri=" + CorStandin::Demo::kDataSourceUri, session).body);
    ASSERT_EQ(byUri.at("datasources").as_array().size(), 1u);
    const auto &found = byUri.at("datasources").as_array()[0].as_object();
    // The id arrives as a JSON number and is turned into text for use in the paths below.
    // to_number throws if the value does not fit the type, which fails the test.
    const std::string id = std::to_string(found.at("id").to_number<std::uint32_t>());
    const auto byName = ParseObject(Get(site + "/datasources?name=Superstore%20Orders&project=Default", session).body);
    EXPECT_EQ(byName.at("datasources").as_array()[0].as_object().at("id"), found.at("id"));
    // A search without a hit is an ordinary reply with an empty list, whereas asking for an
    // unknown id below gives 404.
    EXPECT_TRUE(ParseObject(Get(site + "/datasources?name=Nope", session).body).at("datasources").as_array().empty());

    const CurlReply definition = Get(site + "/datasources/" + id + "/definition", session);
    EXPECT_EQ(definition.status, 200);
    EXPECT_EQ(definition.body,
        standin.Model().FindDataSourceByUri(CorStandin::Demo::kSiteUri, CorStandin::Demo::kDataSourceUri)->definition);
    EXPECT_NE(definition.headerText.find("filename=\"superstore-orders.cds\""), std::string::npos);
    EXPECT_EQ(Get(site + "/datasources/" + id + "/definition", "").status, 401);
    EXPECT_EQ(Get(site + "/datasources/99999/definition", session).status, 404);

    CurlRequest publish = Request("POST", kPlatform + site + "/datasources/" + id + "/extract?refreshType=INCREMENTAL");
    publish.bearerToken = session;
    // The length 16 is needed to keep the NUL after the 15 visible characters, as the literal
    // would otherwise end before it. With the 5000 filler bytes the body has 5016 bytes.
    publish.body = std::string("SQLite format 3\0", 16) + std::string(5000, '\x01');
    publish.chunked = true;
    const CurlReply published = Send(publish);
    EXPECT_EQ(published.status, 200) << published.body;
    const auto extracts = standin.Model().PublishedExtracts();
    ASSERT_EQ(extracts.size(), 1u);
    EXPECT_EQ(extracts[0].bytes, *publish.body);
    EXPECT_EQ(extracts[0].refreshType, "INCREMENTAL");
    // An incremental publish must also leave its mark on the data source itself, not just add an
    // extract to the model.
    EXPECT_FALSE(standin.Model()
                     .FindDataSourceByUri(CorStandin::Demo::kSiteUri, CorStandin::Demo::kDataSourceUri)
                     ->extractsIncrementedAt.empty());

    // The same request is sent again with the body and transfer mode changed; path, query and
    // session stay valid, so the content is what gets refused.
    publish.body = "not a database";
    publish.chunked = false;
    const CurlReply refused = Send(publish);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(ErrorIdOf(refused), CorStandin::ErrorIds::kInvalidExtract);
}

// The body is taken from the parser and shared by the record and the model, never copied: each
// must still hold exactly what its own request brought, the large one whole, with its length
// given (the room reserved at once) and chunked (the room grown as the chunks come).
TEST_F(HostedStandinPlatform, KeepsEachPublishedExtractWholeInItsRecordAndTheModel)
{
    const std::string session = SignIn();
    const std::string site = std::string("/sites/") + CorStandin::Demo::kSiteUri;
    const auto listed = ParseObject(Get(site + "/datasources?uri=" + CorStandin::Demo::kDataSourceUri, session).body);
    const std::string id =
        std::to_string(listed.at("datasources").as_array()[0].as_object().at("id").to_number<std::uint32_t>());
    // The body grows to 9 * 1024 * 1024 + 13 = 9437197 bytes. The filler repeats after 251 bytes,
    // which does not divide a power of two: a block 4096 bytes further on starts 80 steps later in
    // the pattern, so swapped or repeated buffer blocks would show up in the comparison.
    std::string large("SQLite format 3\0", 16);
    for (std::size_t index = 0; large.size() < 9 * 1024 * 1024 + 13; ++index)
        large.push_back(static_cast<char>(index % 251));
    const std::string small = std::string("SQLite format 3\0", 16) + "second";
    // The sign-in and the lookup above are requests too. Clearing them makes the uploads numbers 0
    // to 2 in the record, in step with the extracts.
    standin.ClearRequests();
    // Pointers avoid further copies of the large body and need both strings to outlive the loop.
    // The small upload sits between the large ones, so bytes left over from a neighbour would be
    // noticed.
    const std::pair<const std::string *, bool> uploads[] = {{&large, false}, {&small, false}, {&large, true}};
    for (const auto &[bytes, chunked] : uploads) {
        CurlRequest publish = Request("POST", kPlatform + site + "/datasources/" + id + "/extract");
        publish.bearerToken = session;
        publish.body = *bytes;
        publish.chunked = chunked;
        // At this size the large body makes 95 pieces, the last one of 36915 bytes.
        publish.chunkBytes = 100003; // pieces that end anywhere in the reads
        publish.timeout = 60s;
        const CurlReply published = Send(publish);
        ASSERT_EQ(published.status, 200) << published.body;
        EXPECT_EQ(ParseObject(published.body).at("receivedBytes").to_number<std::size_t>(), bytes->size());
    }
    const auto extracts = standin.Model().PublishedExtracts();
    ASSERT_EQ(extracts.size(), 3u);
    // The large bodies are compared inside EXPECT_TRUE, because EXPECT_EQ would print both values
    // on failure, megabytes of binary data. The small one can use EXPECT_EQ.
    EXPECT_TRUE(extracts[0].bytes == large);
    EXPECT_EQ(extracts[1].bytes, small);
    EXPECT_TRUE(extracts[2].bytes == large);
    const auto requests = standin.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].body == large);
    EXPECT_EQ(requests[1].body, small);
    EXPECT_FALSE(requests[1].chunked);
    EXPECT_TRUE(requests[2].body == large);
    EXPECT_TRUE(requests[2].chunked);
}

// Covers both ways of choosing a site: switching within a session, and naming one at sign-in when
// the account demands it.
TEST_F(HostedStandinPlatform, SwitchesSitesAndAsksForOneWhenRequired)
{
    const std::string session = SignIn();
    const CurlReply switched =
        PostJson(kPlatform + "/auth/switch-site", {{"site", CorStandin::Demo::kSecondSiteUri}}, session);
    ASSERT_EQ(switched.status, 200) << switched.body;
    const auto reply = ParseObject(switched.body);
    EXPECT_EQ(Member(reply.at("site").as_object(), "name"), CorStandin::Demo::kSecondSiteName);
    // Switching hands out a new token and ends the old one, so the following calls must use the
    // token from the reply.
    EXPECT_EQ(Get("/sites", session).status, 401) << "the old session token ended";
    EXPECT_EQ(Get("/sites", Member(reply, "accessToken")).status, 200);
    const CurlReply unavailable =
        PostJson(kPlatform + "/auth/switch-site", {{"site", "elsewhere"}}, Member(reply, "accessToken"));
    EXPECT_EQ(unavailable.status, 404);
    EXPECT_EQ(ErrorIdOf(unavailable), CorStandin::ErrorIds::kSiteUnavailable);

    auto user = *standin.Model().FindUser(CorStandin::Demo::kUserName);
    // With this flag set, a correct password without a site gets 409 and the list of sites to
    // choose from, not a session. Repeating the sign-in with one of them succeeds.
    user.siteRequired = true;
    standin.Model().AddUser(user);
    const CurlReply required = PostJson(kPlatform + "/auth/signin",
        {{"userName", CorStandin::Demo::kUserName}, {"password", CorStandin::Demo::kPassword}});
    EXPECT_EQ(required.status, 409);
    EXPECT_EQ(ErrorIdOf(required), CorStandin::ErrorIds::kSiteRequired);
    EXPECT_EQ(ParseObject(required.body).at("sites").as_array().size(), 2u);
    const CurlReply chosen = PostJson(kPlatform + "/auth/signin",
        {{"userName", CorStandin::Demo::kUserName}, {"password", CorStandin::Demo::kPassword},
            {"site", CorStandin::Demo::kSecondSiteUri}});
    EXPECT_EQ(chosen.status, 200);
}

} // namespace
