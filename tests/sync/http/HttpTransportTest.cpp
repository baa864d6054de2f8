#include "tests/sync/http/TransportTestSupport.h"

#include "platform/corcore/AppConfig.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "sync/core/JsonLimits.h"
#include "sync/core/TextHelpers.h"
#include "sync/http/HttpDataSyncRequestHandler.h"
#include "sync/http/HttpHeader.h"
#include "sync/http/HttpRequestHandler.h"
#include "sync/http/HttpRequestHandlerFactory.h"
#include "sync/http/HttpResponse.h"

#include "tests/support/FreedSecretProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace VizoRuze;
using CorStandin::ScriptedReply;
using CorTest::ConfigurationText;
using CorTest::OutcomeOf;
using CorTest::Transport;
using CorTest::TransportEnvironment;

const std::string kSites = std::string(CorStandin::kRemoteAgentBasePath) + "/sites/";

// Base of the suites run on both transports; the classes derived from it add a suite name and
// share its environment and helpers. GoogleTest builds a new fixture for each test and parameter,
// so the environment carries state between the cases of a loop, but not from one test to the next.
class HttpTransport : public ::testing::TestWithParam<Transport>
{
protected:
    Transport transport() const { return GetParam(); }
    bool curl() const { return GetParam() == Transport::Curl; }
    // Sends without a login and turns the normal return or the exception into a text that can be
    // compared. Tests that need a login or the exception itself call Send directly.
    std::string Outcome(const std::string &url, uint32_t verb = HTTP_VERB_GET, const TString &body = TString())
    {
        return OutcomeOf([&] { environment.Send(transport(), url, verb, nullptr, body); });
    }

    TransportEnvironment environment;
};

// One reply case: how the stand-in answers, what the call must raise on each transport (the
// platform requestor's failures other than a connection failure all carry transport code 7), and
// which connection state reaches the hub.
struct ReplyCase
{
    const char *name;
    std::function<std::string(TransportEnvironment &)> arrange; // scripts the reply, gives the URL
    // The number after "code=" is libcurl's own result code: 28 for a time-out, 47 for too many
    // redirects, 60 for a certificate that does not verify.
    std::string curlOutcome;
    std::string platformOutcome;
    // "true" after a success, "false" when no connection came about, and empty when nothing was
    // reported. Error replies, time-outs and refused certificates belong to the last group: they
    // say nothing about the connection state.
    std::string connectionStates;
    // Changes the default configuration before it is written; null leaves it as it is.
    std::function<void(ConfigurationText &)> configure = nullptr;
    // Fills the "Root" store with a root that did not sign the server's certificate. The two cases
    // that set it expect the same refusal, so ignoreCertificatesErrors does not get such a
    // certificate accepted.
    bool untrustedRoot = false;
};

// Scripts the reply to a GET of kSites and gives back the https address to send to, so that a case
// can do both in one expression.
std::string Scripted(TransportEnvironment &environment, ScriptedReply reply)
{
    environment.Standin().Script("GET", kSites, std::move(reply));
    return environment.Https(kSites);
}

// The body counts as well as the status. A 401 with a service error object is "unauthorized 5",
// but a 401 with {"reason": "no"} is "error 30", just like a 500 with an HTML page or an empty
// object. Only with a readable error object do status and error id decide what is raised.
const ReplyCase kReplyCases[] = {
    {"Success", [](TransportEnvironment &environment) { return Scripted(environment, ScriptedReply::Json(200, "[]")); },
        "ok", "ok", "true"},
    {"UnauthorizedWithErrorReply",
        [](TransportEnvironment &environment) {
            return Scripted(environment, ScriptedReply::ServiceError(401, "RemoteAgentServiceErrors.OTHER", "expired"));
        },
        "unauthorized 5", "unauthorized 5", ""},
    {"UnauthorizedWithoutErrorReply",
        [](TransportEnvironment &environment) {
            return Scripted(environment, ScriptedReply::Json(401, R"({"reason": "no"})"));
        },
        "error 30", "error 30", ""},
    {"AgentNotFoundInLowerCase",
        [](TransportEnvironment &environment) {
            // The error id is compared without regard to case: this is the id of the 410 case
            // below, in small letters.
            return Scripted(
                environment, ScriptedReply::ServiceError(404, "remoteagentserviceerrors.agent_not_found", "gone"));
        },
        "not-found 3", "not-found 3", ""},
    // The agent-not-found rule holds for a 404 only; the same error id with another status is a
    // service failure like any other.
    {"AgentNotFoundWithoutA404",
        [](TransportEnvironment &environment) {
            return Scripted(
                environment, ScriptedReply::ServiceError(410, "RemoteAgentServiceErrors.AGENT_NOT_FOUND", "gone"));
        },
        "response 29 status=410", "response 29 status=410", ""},
    {"OtherNotFound",
        [](TransportEnvironment &environment) {
            // A 404 alone is not enough for "not-found"; with another error id it stays an
            // ordinary response failure.
            return Scripted(
                environment, ScriptedReply::ServiceError(404, "RemoteAgentServiceErrors.SITE_NOT_FOUND", "x"));
        },
        "response 29 status=404", "response 29 status=404", ""},
    {"ServerError",
        [](TransportEnvironment &environment) {
            return Scripted(environment, ScriptedReply::ServiceError(500, "E.INTERNAL", "boom", "at service"));
        },
        "response 29 status=500", "response 29 status=500", ""},
    {"Conflict",
        [](TransportEnvironment &environment) {
            return Scripted(
                environment, ScriptedReply::ServiceError(409, "RemoteAgentServiceErrors.NAME_CONFLICT", "taken"));
        },
        "response 29 status=409", "response 29 status=409", ""},
    {"BodyNotJson",
        [](TransportEnvironment &environment) {
            ScriptedReply reply;
            reply.status = 500;
            reply.body = "<html>Bad gateway</html>";
            return Scripted(environment, reply);
        },
        "error 30", "error 30", ""},
    {"EmptyJsonObject",
        [](TransportEnvironment &environment) { return Scripted(environment, ScriptedReply::Json(500, "{}")); },
        "error 30", "error 30", ""},
    {"RedirectLoop",
        [](TransportEnvironment &environment) {
            // Every reply points onward again, so the call ends only when the transport gives up
            // on following redirects.
            environment.Standin().ScriptRedirectLoop("GET", kSites);
            return environment.Https(kSites);
        },
        "web 16 code=47", "web 16 code=7", ""},
    {"ClosedPort",
        [](TransportEnvironment &) {
            // Nothing listens on this port, so no reply is scripted and the environment is not
            // used. This is the only case that reports "false".
            return "https://127.0.0.1:" + std::to_string(CorTest::ClosedLoopbackPort()) + kSites;
        },
        "connection 11 code=7", "connection 11 code=7", "false"},
    {"NeverAnswers",
        [](TransportEnvironment &environment) {
            // The connection is made and then stays silent, so running out of time is a web error
            // and not a connection failure, and no state is reported.
            ScriptedReply silent;
            silent.neverAnswer = true;
            return Scripted(environment, silent);
        },
        "web 16 code=28", "web 16 code=7", "", [](ConfigurationText &text) { text.operationTimeout = "00:00:01"; }},
    {"UntrustedCertificate",
        [](TransportEnvironment &environment) { return Scripted(environment, ScriptedReply::Json(200, "[]")); },
        "web 16 code=60", "web 16 code=7", "", nullptr, true},
    {"UntrustedCertificateWithIgnoreCertificatesErrors",
        [](TransportEnvironment &environment) { return Scripted(environment, ScriptedReply::Json(200, "[]")); },
        "web 16 code=60", "web 16 code=7", "", [](ConfigurationText &text) { text.ignoreCertificatesErrors = true; },
        true},
};

// The whole table runs on one environment, so configuration, "Root" store, platform settings and
// scripts are all set again for each case before its request goes out.
TEST_P(HttpTransport, MapsEveryReplyCaseToItsException)
{
    for (const ReplyCase &replyCase : kReplyCases) {
        SCOPED_TRACE(replyCase.name);
        ConfigurationText configuration = environment.DefaultConfiguration();
        if (replyCase.configure)
            replyCase.configure(configuration);
        environment.WriteConfiguration(configuration);
        environment.WriteStore("Root",
            replyCase.untrustedRoot ? environment.Standin().UntrustedCaCertificatePem()
                                    : environment.Standin().CaCertificatePem());
        // The platform requestor has a limit of its own; one second lets NeverAnswers end well
        // inside the six seconds allowed below.
        HTTPRequestor::Settings platformSettings;
        platformSettings.operationTimeout = std::chrono::seconds(1);
        HTTPRequestor::SetSettingsForTesting(platformSettings);
        // Some cases never use up their reply, for example when the certificate is refused before
        // a request is sent. What is left over must not answer the next case.
        environment.Standin().ClearScripts();

        const std::string url = replyCase.arrange(environment);
        // Taken after the case is arranged, so that only the call itself is timed.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Outcome(url), curl() ? replyCase.curlOutcome : replyCase.platformOutcome);
        // A silent server never holds a request past the operation time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
        EXPECT_EQ(environment.TakeConnectionStates(), replyCase.connectionStates);
    }
}

TEST_P(HttpTransport, ErrorReplyCarriesTheRequestAndResponseIds)
{
    // HTTP/2 sends header names in lower case, so the response id must be found under either
    // spelling.
    for (const bool lowerCaseNames : {false, true}) {
        SCOPED_TRACE(lowerCaseNames ? "lower-case header names" : "header names as the service writes them");
        ScriptedReply reply = ScriptedReply::ServiceError(500, "E.INTERNAL", "boom", "at service");
        if (lowerCaseNames)
            reply.WithLowerCaseHeaderNames();
        // The expected id is read from the scripted reply, because the reply brings its own.
        const std::string responseId = reply.Header(CorStandin::kResponseIdHeader);
        // With an empty id the comparisons below would prove little: the search in the message
        // would match on ", ResponseCode: 500" alone.
        ASSERT_FALSE(responseId.empty());
        environment.Standin().ClearRequests();
        environment.Standin().Script("GET", kSites, reply);
        try {
            environment.Send(transport(), environment.Https(kSites), HTTP_VERB_GET);
            // Reached only if Send returns normally. An exception of another type passes the catch
            // below and fails the test as well.
            FAIL() << "no exception";
        } catch (const DataSyncWebResponseException &exception) {
            const auto requests = environment.Standin().Requests();
            ASSERT_EQ(requests.size(), 1u);
            // Compares the id in the exception with the one the server received, so a failure can
            // be matched to its request on both sides.
            EXPECT_EQ(UuidBytesToTString(exception.GetRequestId()).toUtf8(), requests[0].Header("X-Request-ID"));
            EXPECT_EQ(exception.GetResponseId().toUtf8(), responseId);
            EXPECT_EQ(exception.GetErrorId(), u"E.INTERNAL");
            EXPECT_EQ(exception.GetStackTrace(), u"at service");
            EXPECT_NE(
                exception.GetMessage().find(TString::fromUtf8(responseId) + u", ResponseCode: 500"), TString::npos);
            // Nothing of the line's end travels into the text.
            EXPECT_EQ(exception.GetMessage().find(u'\r'), TString::npos);
        }
    }
}

TEST_P(HttpTransport, SendsTheServiceHeadersInTheirFormats)
{
    const std::regex version4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    struct Case
    {
        const char *name;
        // Null and a login without authorization data must behave alike: the request goes out with
        // no Authorization header.
        ClientLoginInformation::Ptr login;
        std::string authorization; // empty: none may be sent
    };
    // The password "pa:ss" holds a colon itself. In Basic authorization the first colon ends the
    // user name, so the second goes into the encoded text unchanged.
    const Case cases[] = {
        {"tokens", TransportEnvironment::TokenLogin(u"access-token-1"), "Bearer access-token-1"},
        // "ann@example.com:pa:ss" in Base64.
        {"user credentials", TransportEnvironment::CredentialsLogin(u"ann@example.com", u"pa:ss"),
            "Basic YW5uQGV4YW1wbGUuY29tOnBhOnNz"},
        {"no login", nullptr, ""},
        {"login without authorization data", std::make_shared<ClientLoginInformation>(), ""},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        environment.Standin().ClearRequests();
        environment.Standin().Script("GET", kSites, ScriptedReply::Json(200, "[]"));
        environment.Send(transport(), environment.Https(kSites), HTTP_VERB_GET, testCase.login);
        const auto requests = environment.Standin().Requests();
        ASSERT_EQ(requests.size(), 1u);
        const CorStandin::RecordedRequest &request = requests[0];
        EXPECT_TRUE(std::regex_match(request.Header("X-Request-ID"), version4)) << request.Header("X-Request-ID");
        const Time sent = TimeFromString(TString::fromUtf8(request.Header("X-Request-Date")));
        // The two bounds also catch a local time sent as UTC: one hour ahead gives about -3600
        // seconds, one hour behind about 3600.
        EXPECT_LT((GetUtcNow() - sent).total_seconds(), 5);
        EXPECT_GE((GetUtcNow() - sent).total_seconds(), 0);
        EXPECT_EQ(request.Header("X-Request-Date").size(), 19u) << "whole seconds, no zone";
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        // Counted apart from the value, because a header sent empty or sent twice would not show
        // in the value alone.
        EXPECT_EQ(request.HeaderCount("Authorization"), testCase.authorization.empty() ? 0u : 1u);
        EXPECT_EQ(request.Header("Authorization"), testCase.authorization);
    }
}

// All threads send through the same environment, so this also exercises Send being called from
// several threads at once.
TEST_P(HttpTransport, RequestIdsAreDistinctAcrossThreads)
{
    // A default reply answers all 24 requests, in whatever order the threads get there.
    environment.Standin().ScriptDefault("GET", kSites, ScriptedReply::Json(200, "[]"));
    constexpr int kThreads = 6;
    constexpr int kRequestsPerThread = 4;
    std::vector<std::thread> threads;
    // The threads only count their failures; the check is made on the main thread after they have
    // been joined.
    std::atomic<int> failures{0};
    for (int threadIndex = 0; threadIndex < kThreads; ++threadIndex) {
        threads.emplace_back([&] {
            for (int index = 0; index < kRequestsPerThread; ++index) {
                if (OutcomeOf([&] { environment.Send(transport(), environment.Https(kSites), HTTP_VERB_GET); }) != "ok")
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<std::string> ids;
    for (const auto &request : environment.Standin().Requests())
        ids.insert(request.Header("X-Request-ID"));
    // Six threads with four requests each make 24 ids; a repeated one would vanish in the set and
    // lower the count.
    EXPECT_EQ(ids.size(), size_t(kThreads * kRequestsPerThread));
    // The order of the states reported by parallel sends is not fixed, so they are taken and left
    // unchecked.
    environment.TakeConnectionStates();
}

TEST_P(HttpTransport, CarriesNonAsciiTextBothWays)
{
    // The emoji is two units in UTF-16 and four bytes in UTF-8, so a conversion that handles each
    // unit by itself would break it, while the umlauts alone would still pass.
    const TString body(u"{\"name\": \"Grüße aus Zürich, 東京 😀\"}");
    const std::string replyBody = "{\"caption\": \"Ünïcödé \xf0\x9f\x98\x80 \xe6\x9d\xb1\xe4\xba\xac\"}";
    environment.Standin().Script("POST", kSites, ScriptedReply::Json(200, replyBody));
    const auto response = environment.Send(transport(), environment.Https(kSites), HTTP_VERB_POST, nullptr, body);
    EXPECT_EQ(response->GetBody(), TString::fromUtf8(replyBody));
    const auto requests = environment.Standin().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body.toUtf8());

    // Invalid UTF-8 reads as replacement characters, never as a failure.
    environment.Standin().Script("GET", kSites, ScriptedReply::Json(200, "[\"\xff\xfe ok\"]"));
    const auto invalid = environment.Send(transport(), environment.Https(kSites), HTTP_VERB_GET);
    // The bytes ff and fe occur nowhere in valid UTF-8. They must turn into replacement
    // characters, and the text after them must survive.
    EXPECT_NE(invalid->GetBody().find(u'\xfffd'), TString::npos);
    EXPECT_NE(invalid->GetBody().find(u" ok"), TString::npos);
}

TEST_P(HttpTransport, BadRepliesEndInTransportErrors)
{
    struct Case
    {
        const char *name;
        // A function, so that the bodies of limit size are made when their case runs and are not
        // all held in the table together.
        std::function<ScriptedReply()> reply;
        std::string curlOutcome;
        std::string platformOutcome;
    };
    // The limit is inclusive: kMaxJsonTextBytes bytes pass and one more fails, which libcurl
    // reports as 63. The cut body has 4004 bytes and stops after 2000, reported as 18. An empty
    // body and a run of the letter b are "ok" because the transport passes the text on without
    // parsing it.
    const Case cases[] = {
        {"body one byte over the JSON limit",
            [] { return ScriptedReply::Json(200, std::string(kMaxJsonTextBytes + 1, 'a')); }, "web 16 code=63",
            "web 16 code=7"},
        {"body cut mid-reply",
            [] { return ScriptedReply::Json(200, "[\"" + std::string(4000, 'x') + "\"]").DroppedAfter(2000); },
            "web 16 code=18", "web 16 code=7"},
        {"empty body", [] { return ScriptedReply::Json(200, ""); }, "ok", "ok"},
        {"body at the JSON limit", [] { return ScriptedReply::Json(200, std::string(kMaxJsonTextBytes, 'b')); }, "ok",
            "ok"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        environment.Standin().Script("GET", kSites, testCase.reply());
        EXPECT_EQ(Outcome(environment.Https(kSites)), curl() ? testCase.curlOutcome : testCase.platformOutcome);
    }
}

TEST_P(HttpTransport, RedirectsFromHttpsStayOnHttps)
{
    const std::string target = std::string(CorStandin::kRemoteAgentBasePath) + "/target";
    // A POST stays a POST with its body after a redirect on https.
    environment.Standin().Script("POST", kSites, ScriptedReply::Redirect(environment.Https(target), 302));
    // Only a POST is scripted for the target. Clients may turn a POST into a GET after a 302, so
    // the recorded method and body are checked too.
    environment.Standin().Script("POST", target, ScriptedReply::Json(200, "{}"));
    EXPECT_EQ(Outcome(environment.Https(kSites), HTTP_VERB_POST, TString(u"{\"a\": 1}")), "ok");
    auto requests = environment.Standin().Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "{\"a\": 1}");
    EXPECT_TRUE(requests[1].tls);

    // A redirect to http is refused: the body would be resent in clear. The scheme is https in any
    // case: "HTTPS://" once followed the redirect.
    std::string upperCase = environment.Https(kSites);
    upperCase.replace(0, 5, "HTTPS");
    for (const std::string &url : {environment.Https(kSites), upperCase}) {
        SCOPED_TRACE(url);
        environment.Standin().ClearRequests();
        // A 307 asks for the same method and body to be sent again, which here would mean over
        // plain http. libcurl reports the refused scheme as code 1, an unsupported protocol.
        environment.Standin().Script("POST", kSites, ScriptedReply::Redirect(environment.Http(target), 307));
        EXPECT_EQ(
            Outcome(url, HTTP_VERB_POST, TString(u"{\"secret\": 1}")), curl() ? "web 16 code=1" : "web 16 code=7");
        requests = environment.Standin().Requests();
        // One recorded request means that the redirect was not followed; a second would carry the
        // body in clear.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].tls);
    }
}

TEST_P(HttpTransport, ProxyComesFromTheConfigurationElseFromTheSystem)
{
    // The address is a closed port: only a proxy can answer for it.
    const std::string url = "http://127.0.0.1:" + std::to_string(CorTest::ClosedLoopbackPort()) + kSites;
    const unsigned short proxyPort = environment.Standin().Port();
    struct Case
    {
        const char *name;
        bool configured;
        bool system;
        // The two transports differ only in the first case, where the proxy stands in the
        // configuration alone.
        bool curlThroughProxy;
        bool platformThroughProxy;
    };
    // The platform requestor is given no proxy: it takes the system's.
    const Case cases[] = {
        {"configured proxy", true, false, true, false},
        {"system proxy", false, true, true, true},
        {"both: the configured one wins", true, true, true, true},
        {"none", false, false, false, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ConfigurationText configuration = environment.DefaultConfiguration();
        if (testCase.configured)
            configuration.proxyPort = proxyPort;
        environment.WriteConfiguration(configuration);
        // Set for each case, with nullopt standing for no system proxy, so the choice of the case
        // before does not linger.
        environment.SetSystemProxy(testCase.system ? std::optional<unsigned short>(proxyPort) : std::nullopt);
        environment.Standin().ClearRequests();
        // Behind a proxy the outcome is not compared, as no reply is scripted for this request; it
        // only explains a wrong request count.
        const std::string outcome = Outcome(url);
        const bool throughProxy = curl() ? testCase.curlThroughProxy : testCase.platformThroughProxy;
        const auto requests = environment.Standin().Requests();
        if (throughProxy) {
            ASSERT_EQ(requests.size(), 1u) << outcome;
            // A proxy is sent the whole address.
            EXPECT_EQ(requests[0].target, url);
        } else {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(outcome, "connection 11 code=7");
        }
    }
    environment.TakeConnectionStates();
}

// GoogleTest instantiates by suite name, so each class derived from HttpTransport needs an
// instantiation of its own; the tests of this suite do not run again under the derived names.
INSTANTIATE_TEST_SUITE_P(
    BothTransports, HttpTransport, ::testing::Values(Transport::Platform, Transport::Curl), CorTest::TransportName);

// The redirect rules on a spelling of https that libcurl reads as https but a prefix test does not.
class HttpsRedirect : public HttpTransport
{ };

TEST_P(HttpsRedirect, AOneSlashHttpsUrlIsNeverRedirectedToPlainHttp)
{
    const std::string target = std::string(CorStandin::kRemoteAgentBasePath) + "/target";
    std::string oneSlash = environment.Https(kSites);
    oneSlash.replace(0, 8, "https:/");
    ASSERT_EQ(oneSlash.rfind("https:/127.0.0.1:", 0), 0u) << oneSlash;
    environment.Standin().Script("POST", kSites, ScriptedReply::Redirect(environment.Http(target), 307));
    // The target would answer if the redirect were followed, so a body sent over plain http would
    // be recorded as a second request instead of passing for a failed connection.
    environment.Standin().Script("POST", target, ScriptedReply::Json(200, "{}"));
    EXPECT_EQ(
        Outcome(oneSlash, HTTP_VERB_POST, TString(u"{\"secret\": 1}")), curl() ? "web 16 code=1" : "web 16 code=7");
    const auto requests = environment.Standin().Requests();
    ASSERT_EQ(requests.size(), 1u) << "the POST did not reach the service over TLS, or its body reached plain http";
    EXPECT_TRUE(requests[0].tls);
    // The single slash must not shift the split between host and path.
    EXPECT_EQ(requests[0].path, kSites);
}

INSTANTIATE_TEST_SUITE_P(
    BothTransports, HttpsRedirect, ::testing::Values(Transport::Platform, Transport::Curl), CorTest::TransportName);

// The header line that carries the Authorization value is wiped before its buffer goes.
class FreedSecretHeaderLines : public HttpTransport
{ };

TEST_P(FreedSecretHeaderLines, ABearerTokenLeavesNoUnwipedBlockBehind)
{
    const TString token(u"bearer-token-0123456789-abcdefghij-watched");
    // Made before the probe and kept until the test ends, so the login's own copy of the token is
    // not freed while the probe is watching.
    const ClientLoginInformation::Ptr login = TransportEnvironment::TokenLogin(token.c_str());
    // Nothing listens there: no server of this process holds a copy of the token.
    const std::string url = "https://127.0.0.1:" + std::to_string(CorTest::ClosedLoopbackPort()) + kSites;
    // Declared outside the block, so that the assertion runs after the probe has gone.
    size_t unwiped = 0;
    {
        CorTest::FreedSecretProbe probe(token);
        EXPECT_EQ(OutcomeOf([&] { environment.Send(transport(), url, HTTP_VERB_GET, login); }), "connection 11 code=7");
        // Read while the probe still exists, but after Send has returned and released its buffers.
        unwiped = probe.UnwipedBlocks();
    }
    EXPECT_EQ(unwiped, 0u);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, FreedSecretHeaderLines,
    ::testing::Values(Transport::Platform, Transport::Curl), CorTest::TransportName);

// Time-outs as long as "no time-out" in the file still let a request go out.
class ServiceSettingsLongTimeouts : public HttpTransport
{ };

// A thousand hours are 3,600,000,000 milliseconds, more than the 2,147,483,647 a signed 32-bit
// number can hold. A time-out that overflowed could turn negative or very short and stop the
// request before it is sent.
TEST_P(ServiceSettingsLongTimeouts, ARequestIsSentWithAThousandHourTimeOut)
{
    ConfigurationText configuration = environment.DefaultConfiguration();
    configuration.connectTimeout = "1000:00:00";
    configuration.operationTimeout = "1000:00:00";
    environment.WriteConfiguration(configuration);
    environment.Standin().Script("GET", kSites, ScriptedReply::Json(200, "[]"));
    EXPECT_EQ(Outcome(environment.Https(kSites)), "ok");
    // The count shows that the request really reached the server.
    EXPECT_EQ(environment.Standin().RequestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, ServiceSettingsLongTimeouts,
    ::testing::Values(Transport::Platform, Transport::Curl), CorTest::TransportName);

TEST(HttpTransportLibcurl, SubSecondTimeOutIsOneSecondNotNone)
{
    TransportEnvironment environment;
    ConfigurationText configuration = environment.DefaultConfiguration();
    // Cut down to whole seconds, 0.4 would become 0, which libcurl takes as no time-out at all.
    configuration.operationTimeout = "00:00:00.400000";
    environment.WriteConfiguration(configuration);
    // Answered only after three seconds: a time-out of 0 (none) would wait for it.
    environment.Standin().Script("GET", kSites, ScriptedReply::Json(200, "[]").WithDelay(3s));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(OutcomeOf([&] { environment.Send(Transport::Curl, environment.Https(kSites), HTTP_VERB_GET); }),
        "web 16 code=28");
    // The bound lies between the one-second time-out and the reply after three seconds, so waiting
    // for the reply fails here too.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

// The platform requestor is the default: it is chosen when the option is absent or "true", and
// libcurl when it is "false" or "0".
TEST(HttpTransportChoice, HttpRequestorOptionChoosesTheTransport)
{
    // The options belong to the whole process. They are put back at the end, and the checks in the
    // loop are EXPECTs because an ASSERT would leave the test before that.
    const AppOptions::Map saved = AppConfig::GetInstance().GetAppOptions();
    struct Case
    {
        const char *value; // null: the option is not given
        bool platform;
    };
    for (const Case &testCase : {Case{nullptr, true}, Case{"true", true}, Case{"false", false}, Case{"0", false}}) {
        AppOptions::Map options;
        if (testCase.value)
            options.SetOptionValue(TString(u"HTTP_REQUESTOR"), TString::fromUtf8(testCase.value));
        AppConfig::GetInstance().SetAppOptions(options);
        // The handler is only created, nothing is sent, so the address needs no server behind it.
        const auto handler = CreateHttpRequestHandler(TString(u"https://127.0.0.1/"), nullptr, nullptr);
        EXPECT_EQ(dynamic_cast<HttpRequestHandler *>(handler.get()) != nullptr, testCase.platform)
            << (testCase.value ? testCase.value : "absent");
        // Checked for both classes, so a handler of some third type or a null pointer fails as
        // well.
        EXPECT_EQ(dynamic_cast<HttpDataSyncRequestHandler *>(handler.get()) != nullptr, !testCase.platform);
    }
    AppConfig::GetInstance().SetAppOptions(saved);
}

} // namespace
