#include "tools/hosted-standin/HostedStandin.h"
// Tests include the stand-in without Asio or Beast: they stay behind its pimpl.
#if defined(BOOST_ASIO_VERSION) || defined(BOOST_BEAST_VERSION)
#error "HostedStandin.h brings in Asio or Beast"
#endif

#include "tests/support/TempDir.h"
#include "tests/tools/hosted-standin/StandinTestFixture.h"

#include <boost/json.hpp>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <regex>

// Passed to posix_spawn so that the child runs with the environment of the test program.
extern char **environ;

namespace {

using namespace std::chrono_literals;
using namespace CorTest;
using CorStandin::HostedStandin;
using CorStandin::ScriptedReply;

// An upper limit for waits that are expected to succeed sooner; running into it makes the test
// fail.
constexpr auto kWait = kStandinWait;

// TLS with the run-time CA.

struct TlsCase
{
    const char *name;
    CorStandin::ServerChain chain;
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipAddresses;
    const char *host;
    // Which certificates the client is given. Nothing leaves the PEM text empty, so the client
    // trusts no authority at all.
    enum Trust { Root, RootAndIntermediate, Untrusted, Nothing } trust;
    int expectedCode;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const TlsCase &testCase, std::ostream *stream)
{
    *stream << testCase.name;
}

class HostedStandinTls : public ::testing::TestWithParam<TlsCase>
{ };

TEST_P(HostedStandinTls, VerifiesOnlyAgainstTheRunTimeCa)
{
    const TlsCase &testCase = GetParam();
    HostedStandin standin;
    CorStandin::HostedStandinOptions options;
    options.chain = testCase.chain;
    options.serverDnsNames = testCase.dnsNames;
    options.serverIpAddresses = testCase.ipAddresses;
    // The chain and the certificate names are fixed here, so the options must be complete before
    // Start.
    const unsigned short port = standin.Start(options);

    CurlRequest request;
    request.url = "https://" + std::string(testCase.host) + ":" + std::to_string(port) + kPlatform + "/auth/info";
    switch (testCase.trust) {
    case TlsCase::Root:
        request.trustedCaPem = standin.CaCertificatePem();
        break;
    case TlsCase::RootAndIntermediate:
        // PEM blocks can simply be joined: libcurl reads the result as a bundle of two
        // certificates.
        request.trustedCaPem = standin.CaCertificatePem() + standin.IntermediateCertificatePem();
        break;
    case TlsCase::Untrusted:
        request.trustedCaPem = standin.UntrustedCaCertificatePem();
        break;
    case TlsCase::Nothing:
        break;
    }
    const CurlReply reply = CorTest::Fetch(request);
    EXPECT_EQ(reply.code, testCase.expectedCode) << reply.error;
    // If the handshake fails no HTTP answer exists, so the status is checked only for the cases
    // that should connect.
    if (testCase.expectedCode == CURLE_OK) {
        EXPECT_EQ(reply.status, 200);
    }
}

const std::vector<std::string> kLocalhost{"localhost"};
const std::vector<std::string> kLoopback{"127.0.0.1"};

// The last three rows belong together. With only the root, the client accepts the chain when the
// server sends the intermediate and rejects it when the server does not; the same short chain
// passes again once the client holds the intermediate itself. The lambda turns the case names into
// test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostedStandinTls,
    ::testing::Values(TlsCase{"RootByAddress", CorStandin::ServerChain::SignedByRoot, kLocalhost, kLoopback,
                          "127.0.0.1", TlsCase::Root, CURLE_OK},
        TlsCase{"RootByName", CorStandin::ServerChain::SignedByRoot, kLocalhost, kLoopback, "localhost", TlsCase::Root,
            CURLE_OK},
        TlsCase{"UntrustedCa", CorStandin::ServerChain::SignedByRoot, kLocalhost, kLoopback, "127.0.0.1",
            TlsCase::Untrusted, CURLE_PEER_FAILED_VERIFICATION},
        TlsCase{"NoCaAtAll", CorStandin::ServerChain::SignedByRoot, kLocalhost, kLoopback, "127.0.0.1",
            TlsCase::Nothing, CURLE_PEER_FAILED_VERIFICATION},
        TlsCase{"HostNameNotInCertificate", CorStandin::ServerChain::SignedByRoot, {"elsewhere.test"}, {}, "127.0.0.1",
            TlsCase::Root, CURLE_PEER_FAILED_VERIFICATION},
        TlsCase{"IntermediateSent", CorStandin::ServerChain::IntermediateSent, kLocalhost, kLoopback, "127.0.0.1",
            TlsCase::Root, CURLE_OK},
        TlsCase{"IntermediateMissing", CorStandin::ServerChain::IntermediateNotSent, kLocalhost, kLoopback, "127.0.0.1",
            TlsCase::Root, CURLE_PEER_FAILED_VERIFICATION},
        TlsCase{"IntermediateHeldByClient", CorStandin::ServerChain::IntermediateNotSent, kLocalhost, kLoopback,
            "127.0.0.1", TlsCase::RootAndIntermediate, CURLE_OK}),
    [](const ::testing::TestParamInfo<TlsCase> &info) { return std::string(info.param.name); });

using HostedStandinTransport = StandinFixture;

// Sends the same path once without and once with TLS. The requests run one after the other, so
// index 0 is the plain one and index 1 the TLS one.
TEST_F(HostedStandinTransport, ServesPlainHttpOnTheSamePortAndRecordsWhichWasUsed)
{
    CurlRequest plain;
    plain.url = standin.HttpUrl(kPlatform + "/auth/info");
    const CurlReply plainReply = Send(plain);
    const CurlReply tlsReply = Send(Request("GET", kPlatform + "/auth/info"));
    ASSERT_TRUE(plainReply.Ok()) << plainReply.error;
    ASSERT_TRUE(tlsReply.Ok()) << tlsReply.error;
    const auto requests = standin.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].tls);
    EXPECT_TRUE(requests[1].tls);
}

TEST_F(HostedStandinTransport, PlainHttpCanBeSwitchedOff)
{
    standin.Stop();
    CorStandin::HostedStandinOptions options;
    options.plainHttp = false;
    standin.Start(options);
    CurlRequest plain;
    plain.url = standin.HttpUrl(kPlatform + "/auth/info");
    EXPECT_FALSE(Send(plain).Ok());
    EXPECT_TRUE(Send(Request("GET", kPlatform + "/auth/info")).Ok());
    // Only the TLS request is counted; the refused plain one leaves no record.
    EXPECT_EQ(standin.RequestCount(), 1u);
}

TEST_F(HostedStandinTransport, AnswersExpectContinueBeforeTheBody)
{
    standin.ScriptDefault("POST", "/upload", ScriptedReply::Json(200, "{}"));
    CurlRequest request = Request("POST", "/upload");
    request.body = std::string(3000, 'e');
    // Set by hand because libcurl adds this header on its own only to bodies above a size
    // threshold, and 3000 bytes may be too few.
    request.headers = {"Expect: 100-continue"};
    // Were "100 Continue" not sent, libcurl would wait longer than the whole request may take.
    request.expectContinueTimeout = 60s;
    request.timeout = 5s;
    const CurlReply reply = Send(request);
    ASSERT_TRUE(reply.Ok()) << reply.error;
    // libcurl passes the header lines of interim answers to the header callback too, so the 100
    // line appears ahead of the final status.
    EXPECT_NE(reply.headerText.find("HTTP/1.1 100 Continue"), std::string::npos) << reply.headerText;
    const auto requests = standin.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].answeredContinue);
    EXPECT_EQ(requests[0].body, *request.body);
}

TEST_F(HostedStandinTransport, AcceptsChunkedBodies)
{
    standin.ScriptDefault("POST", "/upload", ScriptedReply::Json(200, "{}"));
    CurlRequest request = Request("POST", "/upload");
    request.body = "a body sent in pieces of seven bytes, with \xc3\xbc and a \0 byte";
    // A string assigned from a literal ends at the literal's first zero byte, so the zero and the
    // text after it are added separately.
    request.body->push_back('\0');
    request.body->append("after the zero");
    request.chunked = true;
    const CurlReply reply = Send(request);
    ASSERT_TRUE(reply.Ok()) << reply.error;
    const auto requests = standin.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].chunked);
    EXPECT_EQ(requests[0].body, *request.body);
}

TEST_F(HostedStandinTransport, KeepsTheConnectionUntilAReplyClosesIt)
{
    auto closing = ScriptedReply::Json(200, "{}");
    closing.closeConnection = true;
    standin.Script("GET", "/closing", closing);
    // One client for all four requests, because Fetch would open a new connection each time and
    // prove nothing about reuse.
    CorTest::CurlTestClient client;
    ASSERT_TRUE(client.Perform(Request("GET", kPlatform + "/auth/info")).Ok());
    ASSERT_TRUE(client.Perform(Request("GET", kPlatform + "/auth/info")).Ok());
    ASSERT_TRUE(client.Perform(Request("GET", "/closing")).Ok());
    ASSERT_TRUE(client.Perform(Request("GET", kPlatform + "/auth/info")).Ok());
    const auto requests = standin.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].connectionId, requests[0].connectionId);
    // The closing reply itself still travels on the old connection; only the request after it
    // needs a new one.
    EXPECT_EQ(requests[2].connectionId, requests[0].connectionId);
    EXPECT_NE(requests[3].connectionId, requests[2].connectionId) << "the closing reply ended the connection";
    // Sequence numbers start at 1 and run on across connections: index 0 has sequence 1, index 3
    // has sequence 4.
    for (std::size_t index = 0; index < requests.size(); ++index)
        EXPECT_EQ(requests[index].sequence, index + 1);
}

TEST_F(HostedStandinTransport, RefusesABodyOverTheLimit)
{
    standin.Stop();
    CorStandin::HostedStandinOptions options;
    options.maxBodyBytes = 1000;
    standin.Start(options);
    CurlRequest request = Request("POST", "/upload");
    request.body = std::string(1001, 'x');
    const CurlReply reply = Send(request);
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(standin.RequestCount(), 0u);
}

using HostedStandinRecording = StandinFixture;

TEST_F(HostedStandinRecording, KeepsMethodTargetHeadersInTheirCaseAndBodyBytes)
{
    standin.ScriptDefault("*", "/**", ScriptedReply::Json(200, "{}"));
    // Mixes escapes that need care: %c3%bc is one letter in UTF-8, and %2f is a slash that belongs
    // to a segment. The path has to be split before it is decoded, so that a%2fb becomes the
    // single segment "a/b" and not two segments.
    CurlRequest request = Request("POST", "/echo/Z%c3%bcrich/a%2fb?timeZoneId=Europe%2fBerlin&includeLive=1");
    request.headers = {"X-Request-ID: 0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9", "x-lower-case: small",
        "X-MiXeD-CaSe: value with: colon", "Content-Type: application/json"};
    static const char kBody[] = "{\"text\":\"\xc3\xa9t\xc3\xa9\"}\r\n\0\x01\xff";
    // sizeof counts the terminating zero, so one is subtracted; the zero byte inside the text
    // stays part of the body.
    request.body = std::string(kBody, sizeof kBody - 1);
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(Send(request).Ok());
    const auto after = std::chrono::system_clock::now();

    const auto requests = standin.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const CorStandin::RecordedRequest &recorded = requests[0];
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.target, "/echo/Z%c3%bcrich/a%2fb?timeZoneId=Europe%2fBerlin&includeLive=1");
    EXPECT_EQ(recorded.pathSegments, (std::vector<std::string>{"echo", "Z\xc3\xbcrich", "a/b"}));
    EXPECT_EQ(recorded.QueryValue("timeZoneId"), std::optional<std::string>("Europe/Berlin"));
    EXPECT_EQ(recorded.QueryValue("includeLive"), std::optional<std::string>("1"));
    EXPECT_EQ(recorded.body, *request.body);
    // The second of slack below would also cover an arrival time cut to whole seconds, which can
    // lie before the moment the request was sent.
    EXPECT_GE(recorded.arrivalTime, before - 1s);
    EXPECT_LE(recorded.arrivalTime, after);

    // Compares names with their exact case, unlike Header(), which is checked below to find
    // X-MiXeD-CaSe under its lower-case spelling.
    const auto hasExactly = [&recorded](const std::string &name, const std::string &value) {
        for (const auto &header : recorded.headers) {
            if (header.first == name && header.second == value)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(hasExactly("X-Request-ID", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"));
    EXPECT_TRUE(hasExactly("x-lower-case", "small"));
    EXPECT_TRUE(hasExactly("X-MiXeD-CaSe", "value with: colon"));
    EXPECT_EQ(recorded.Header("x-mixed-case"), "value with: colon");
    // libcurl would add a form Content-Type to a POST by itself; the header given here must
    // replace it, not join it.
    EXPECT_EQ(recorded.HeaderCount("Content-Type"), 1u);
    EXPECT_FALSE(recorded.HasHeader("Authorization"));
}

TEST_F(HostedStandinRecording, WaitsForARequestThatArrivesLater)
{
    standin.ScriptDefault("GET", "/later", ScriptedReply::Json(200, "{}"));
    // Runs on another thread, so the request may arrive before or after the wait below begins. The
    // wait has to succeed in both orders.
    auto sent = std::async(std::launch::async, [this] { return Send(Request("GET", "/later?n=2")); });
    const auto found = standin.WaitForRequest(
        [](const CorStandin::RecordedRequest &request) {
            return request.QueryValue("n") == std::optional<std::string>("2");
        },
        kWait);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, "/later");
    EXPECT_TRUE(sent.get().Ok());
    EXPECT_EQ(standin.RequestCount(), 1u);
}

// Scripts.

using HostedStandinScript = StandinFixture;

TEST_F(HostedStandinScript, UsesQueuedRepliesInOrderThenTheDefaultThenTheModel)
{
    standin.Script("GET", kRest + "/sites/", ScriptedReply::Json(201, "{\"n\":1}"));
    standin.Script("GET", kRest + "/sites/", ScriptedReply::Json(202, "{\"n\":2}"));
    standin.ScriptDefault("GET", kRest + "/sites/", ScriptedReply::Json(299, "{\"n\":0}"));
    // Only the two queued replies count as pending; the default is not part of the number.
    EXPECT_EQ(standin.PendingScriptCount(), 2u);
    // Each queued reply is used once, in the order queued. The default then answers as often as
    // needed, hence 299 twice.
    const unsigned expected[] = {201, 202, 299, 299};
    for (unsigned status : expected)
        EXPECT_EQ(Send(Request("GET", kRest + "/sites/")).status, status);
    EXPECT_EQ(standin.PendingScriptCount(), 0u);

    // Removes the default as well, so the next request reaches the model.
    standin.ClearScripts();
    const CurlReply modelReply = Send(Request("GET", kRest + "/sites/"));
    EXPECT_EQ(modelReply.status, 401) << "the model wants authorization";
    EXPECT_EQ(ErrorIdOf(modelReply), CorStandin::ErrorIds::kUnauthorized);
}

TEST_F(HostedStandinScript, MatchesMethodAndDecodedPathPattern)
{
    // A single star stands for one path segment, here the site and the agent.
    standin.Script("DELETE", kRest + "/sites/*/remoteagents/*", ScriptedReply::Json(204, ""));
    // An empty method matches any method, and the double star covers several segments. The pattern
    // is written in decoded UTF-8, while the request below sends the same letter as %C3%BC.
    standin.Script("", "/sites/Z\xc3\xbcrich/**", ScriptedReply::Json(207, "{}"));
    // The path fits the DELETE script but the method does not, so the model answers with 401 and
    // the script stays queued for the next request.
    EXPECT_EQ(Send(Request("POST", kRest + "/sites/s/remoteagents/a")).status, 401) << "another method";
    EXPECT_EQ(Send(Request("DELETE", kRest + "/sites/s/remoteagents/a")).status, 204);
    EXPECT_EQ(Send(Request("PUT", "/sites/Z%C3%BCrich/x/y")).status, 207);
}

TEST_F(HostedStandinScript, HandlerSeesTheRequest)
{
    // The handler computes the reply from the recorded request, so both the body and the echoed
    // header must already be available when it runs.
    standin.ScriptHandler("POST", "/echo", [](const CorStandin::RecordedRequest &request) {
        return ScriptedReply::Json(200, request.body).WithHeader("X-Echo", request.Header("X-Token"));
    });
    CurlRequest request = Request("POST", "/echo");
    request.body = "{\"a\":1}";
    request.headers = {"X-Token: t-42"};
    const CurlReply reply = Send(request);
    EXPECT_EQ(reply.body, "{\"a\":1}");
    EXPECT_NE(reply.headerText.find("X-Echo: t-42"), std::string::npos) << reply.headerText;
}

TEST_F(HostedStandinScript, DelaysWithoutHoldingUpOtherConnections)
{
    standin.Script("GET", "/slow", ScriptedReply::Json(200, "{}").WithDelay(400ms));
    auto slow = std::async(std::launch::async, [this] { return Send(Request("GET", "/slow")); });
    // Makes sure the slow request has arrived before the quick one is sent; otherwise the quick
    // one might simply be served first.
    ASSERT_TRUE(standin.WaitForRequestCount(1, kWait));
    const CurlReply quick = Send(Request("GET", kPlatform + "/auth/info"));
    EXPECT_EQ(quick.status, 200);
    const CurlReply slowReply = slow.get();
    EXPECT_EQ(slowReply.status, 200);
    // The client's own timing has to include the full delay, which shows that the reply was really
    // held back.
    EXPECT_GE(slowReply.elapsed, 400ms);
    EXPECT_LT(quick.elapsed, slowReply.elapsed);
}

// Shares the set-up of a request that is left hanging. The returned future has to be kept, because
// the destructor of a future from std::async blocks until the request has ended.
class HostedStandinSilence : public StandinFixture
{
protected:
    // A request to a route that never answers, sent from another thread; returns once the
    // stand-in has recorded it.
    std::future<CurlReply> SendToSilentRoute(std::chrono::milliseconds timeout)
    {
        ScriptedReply silent;
        silent.neverAnswer = true;
        standin.ScriptDefault("GET", "/silent", silent);
        CurlRequest request = Request("GET", "/silent");
        request.timeout = timeout;
        // The request is captured by copy, since the local variable is gone while the other thread
        // may still be using it.
        auto hanging = std::async(std::launch::async, [this, request] { return Send(request); });
        EXPECT_TRUE(standin.WaitForRequestCount(1, kWait));
        return hanging;
    }
};

TEST_F(HostedStandinSilence, NeverAnswersButRecordsAndLetsOthersThrough)
{
    auto hanging = SendToSilentRoute(300ms);
    EXPECT_EQ(Send(Request("GET", kPlatform + "/auth/info")).status, 200);
    const CurlReply reply = hanging.get();
    EXPECT_EQ(reply.code, CURLE_OPERATION_TIMEDOUT) << reply.error;
    EXPECT_EQ(reply.status, 0);
}

TEST_F(HostedStandinSilence, StopEndsASilentConnection)
{
    // The timeout is far longer than the test should take, so that Stop() and not the client's
    // timeout ends the request. The check on the code below tells the two apart.
    auto hanging = SendToSilentRoute(60s);
    standin.Stop();
    const CurlReply reply = hanging.get();
    EXPECT_FALSE(reply.Ok());
    EXPECT_NE(reply.code, CURLE_OPERATION_TIMEDOUT);
}

// One row of the drop test: whether to use TLS, and how many bytes of the whole response, status
// line and headers included, are sent before the connection is cut.
struct DropCase
{
    const char *name;
    bool tls;
    std::size_t dropAfter;
};

TEST_F(HostedStandinScript, DropsTheConnectionAfterTheScriptedByteCount)
{
    const DropCase cases[] = {
        {"plain, inside the body", false, 3000},
        {"TLS, inside the body", true, 3000},
        {"plain, inside the status line", false, 5},
        {"TLS, inside the status line", true, 5},
    };
    // Large enough that a cut at 3000 bytes falls inside the body, after the headers are complete.
    const std::string body(10000, 'b');
    for (const DropCase &testCase : cases) {
        standin.Script("GET", "/cut", ScriptedReply::Json(200, body).DroppedAfter(testCase.dropAfter));
        CurlRequest request = Request("GET", "/cut");
        if (!testCase.tls)
            request.url = standin.HttpUrl("/cut");
        const CurlReply reply = Send(request);
        EXPECT_FALSE(reply.Ok()) << testCase.name;
        // Separates the two kinds of cut. After 3000 bytes the headers have arrived with part of
        // the body; after 5 bytes only "HTTP/" has, so there can be no body.
        if (testCase.dropAfter > 1000) {
            // libcurl hands on header lines exactly as they came, so the bytes add up.
            EXPECT_EQ(reply.headerText.size() + reply.body.size(), testCase.dropAfter) << testCase.name;
        } else {
            EXPECT_TRUE(reply.body.empty()) << testCase.name;
        }
    }
}

TEST_F(HostedStandinScript, SendsHeaderNamesInLowerCase)
{
    standin.Script("GET", "/lower", ScriptedReply::ServiceError(404, "E.X", "gone").WithLowerCaseHeaderNames());
    const CurlReply reply = Send(Request("GET", "/lower"));
    EXPECT_EQ(reply.status, 404);
    // The leading line break ties the match to the start of a header line.
    EXPECT_NE(reply.headerText.find("\r\nx-response-id: "), std::string::npos) << reply.headerText;
    EXPECT_NE(reply.headerText.find("\r\ncontent-type: "), std::string::npos);
    EXPECT_NE(reply.headerText.find("\r\ncontent-length: "), std::string::npos);
    // find() respects case, so these two checks fail if a name is also sent in its usual spelling.
    EXPECT_EQ(reply.headerText.find("X-Response-ID"), std::string::npos);
    EXPECT_EQ(reply.headerText.find("Content-"), std::string::npos);
    EXPECT_EQ(ErrorIdOf(reply), "E.X");
}

TEST_F(HostedStandinScript, RedirectsAndLoops)
{
    // The redirect is queued for one use and points to a full URL, while the target has a lasting
    // default reply.
    standin.Script("GET", "/old", ScriptedReply::Redirect(standin.HttpsUrl("/new"), 301));
    standin.ScriptDefault("GET", "/new", ScriptedReply::Json(200, "\"moved\""));
    CurlRequest request = Request("GET", "/old");
    request.followRedirects = true;
    const CurlReply moved = Send(request);
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body, "\"moved\"");

    // Drops the two requests of the first part, so that the count at the end covers the loop
    // alone.
    standin.ClearRequests();
    standin.ScriptRedirectLoop("GET", "/loop");
    CurlRequest loop = Request("GET", "/loop");
    loop.followRedirects = true;
    loop.maxRedirects = 3;
    EXPECT_EQ(Send(loop).code, CURLE_TOO_MANY_REDIRECTS);
    // The first request plus the three redirects that libcurl may follow make 4; the fourth
    // redirect answer then gives the error.
    EXPECT_EQ(standin.RequestCount(), 4u);
}

TEST_F(HostedStandinScript, AFailingHandlerGivesAnInternalErrorReply)
{
    // The return type is spelled out because the lambda only throws, and it would otherwise be
    // deduced as void.
    standin.ScriptHandler("GET", "/broken",
        [](const CorStandin::RecordedRequest &) -> ScriptedReply { throw std::runtime_error("handler broke"); });
    standin.Script("GET", "/bad-header", ScriptedReply::Json(200, "{}").WithHeader("X-Bad", "line\r\nInjected: 1"));
    const CurlReply broken = Send(Request("GET", "/broken"));
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(ErrorIdOf(broken), CorStandin::ErrorIds::kInternalError);
    const CurlReply badHeader = Send(Request("GET", "/bad-header"));
    EXPECT_EQ(badHeader.status, 500);
    EXPECT_EQ(badHeader.headerText.find("Injected"), std::string::npos) << badHeader.headerText;
    EXPECT_EQ(Send(Request("GET", kPlatform + "/auth/info")).status, 200) << "the server survived";
}

// The executable, as the demo runs it.

std::string StandinExecutable()
{
    return CorTest::FromProgramFolder(HOSTED_STANDIN_EXECUTABLE);
}

// Runs a program and reads its standard output through a pipe. The object owns the process id and
// the read end of the pipe. A test reads with ReadUntil, may send a signal and then collects the
// status with WaitForExit; a child that is still held at the end is killed by the destructor.
class ChildProcess
{
public:
    // The first argument is also the path of the program, so the list must not be empty.
    // posix_spawn takes it as a path and does not search PATH.
    explicit ChildProcess(const std::vector<std::string> &arguments)
    {
        int pipeEnds[2];
        // O_CLOEXEC closes both pipe ends in the child when the program starts. The copy made on
        // standard output does not inherit the flag and stays open.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        std::vector<char *> argv;
        // The pointers refer to the caller's strings, which outlive the spawn call; argv needs a
        // null pointer at its end.
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end. Otherwise the pipe would never report its end
        // after the child exits, and ReadUntil would wait for the whole timeout.
        close(pipeEnds[1]);
        m_output = pipeEnds[0];
        if (spawned != 0)
            throw std::runtime_error("posix_spawn failed");
    }

    ~ChildProcess()
    {
        // WaitForExit sets the id to -1, so a child already collected is skipped. This matters
        // because kill with -1 addresses every process the user may signal. The waitpid after the
        // kill keeps the child from staying behind as a zombie.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_output);
    }

    // The output so far, waiting (up to the deadline) until it holds the text or the output ends.
    std::string ReadUntil(const std::string &text, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Searches all output since the start, not just new bytes, so text that was read earlier
        // is found without waiting.
        while (m_text.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd descriptor{m_output, POLLIN, 0};
            // Only the time left is given to poll, so many small pieces of output cannot stretch
            // the wait past the deadline. A timeout or an error ends the loop, and the caller gets
            // what has been read so far.
            if (left.count() <= 0 || poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t count = read(m_output, buffer, sizeof buffer);
            // 0 means that the child's side of the pipe is closed and no more text can come.
            if (count <= 0)
                break;
            m_text.append(buffer, static_cast<std::size_t>(count));
        }
        return m_text;
    }

    // Call this only before WaitForExit, which resets the id to -1.
    void Signal(int signalNumber) { kill(m_pid, signalNumber); }

    // Blocks without a time limit until the child ends. The result is the raw wait status, so
    // callers take it apart with WIFEXITED and WEXITSTATUS.
    int WaitForExit()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_text;
};

TEST(HostedStandinExecutable, PrintsItsPortAnswersAndStopsOnSigterm)
{
    CorTest::TempDir folder;
    const std::string caFile = (folder / "ca.pem").string();
    ChildProcess child({StandinExecutable(), "--ca-file", caFile});
    // The certificate line is awaited, and the listening line is then expected at the very start
    // of the output.
    const std::string banner = child.ReadUntil("CA certificate: " + caFile + "\n", kWait);
    std::smatch match;
    // The match keeps iterators into banner, so it needs a named string that lives as long as the
    // match is used.
    ASSERT_TRUE(std::regex_search(banner, match, std::regex("^listening on https://127\\.0\\.0\\.1:([0-9]+)\n")))
        << banner;
    const std::string port = match[1];

    CurlRequest request;
    request.url = "https://127.0.0.1:" + port + kRest + "/sites/";
    // Read after the banner has named the file, so the child has had the chance to write it.
    request.trustedCaPem = CorTest::ReadFile(caFile);
    request.userPassword = std::string(CorStandin::Demo::kUserName) + ":" + CorStandin::Demo::kPassword;
    const CurlReply reply = CorTest::Fetch(request);
    ASSERT_TRUE(reply.Ok()) << reply.error;
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(CorStandin::Demo::kSiteName), std::string::npos);
    // The log line may come a little after the reply, so the test waits for its end before looking
    // for the whole line.
    EXPECT_NE(child.ReadUntil("-> 200\n", kWait).find("GET " + kRest + "/sites/ -> 200\n"), std::string::npos);

    child.Signal(SIGTERM);
    // The word in brackets is the system's description of SIGTERM.
    EXPECT_NE(child.ReadUntil("stopped", kWait).find("stopped (Terminated)"), std::string::npos);
    const int status = child.WaitForExit();
    // Separates a regular exit from death by the signal: without a handler, SIGTERM would end the
    // process and WIFEXITED would be false.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(caFile)) << "a file the caller named stays";
}

TEST(HostedStandinExecutable, TakesItsBodyLimitFromTheCommandLine)
{
    ChildProcess refused({StandinExecutable(), "--max-body-bytes", "0"});
    // Returns because the program refuses the argument and exits; no signal is needed.
    const int refusedStatus = refused.WaitForExit();
    EXPECT_TRUE(WIFEXITED(refusedStatus));
    EXPECT_EQ(WEXITSTATUS(refusedStatus), 2) << "a zero limit is no limit to run with";

    ChildProcess child({StandinExecutable(), "--plain", "--max-body-bytes", "1000"});
    const std::string banner = child.ReadUntil("CA certificate: ", kWait);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(banner, match, std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)\n")))
        << banner;
    CurlRequest request;
    request.method = "POST";
    request.url = "http://127.0.0.1:" + std::string(match[1]) + kPlatform + "/auth/signin";
    request.headers = {"Content-Type: application/json"};
    // The limit is 1000, so 1001 blanks give 413. The 999 blanks below pass the limit and get 400,
    // since blanks are no JSON document.
    request.body = std::string(1001, ' ');
    EXPECT_EQ(CorTest::Fetch(request).status, 413);
    request.body = std::string(999, ' ');
    EXPECT_EQ(CorTest::Fetch(request).status, 400) << "a body within the limit reaches the route";
    child.Signal(SIGTERM);
    child.WaitForExit();
}

} // namespace

namespace {

TEST(HostedStandinDemo, TheDemoTableSourceIsDueAssignedOnRegistrationAndItsExtractsObserved)
{
    CorStandin::ServiceModel model;
    model.SeedDemoData();
    // Before the table is set, no data source may be assigned. A loop is used so that a failure
    // names each unexpected one.
    for (const auto &dataSource : model.AssignedDataSources(CorStandin::Demo::kSiteUri, "nobody"))
        ADD_FAILURE() << dataSource.uri;
    // The quote in the database name is there to test XML escaping: it must appear as &apos; in
    // the definition, or it would end the attribute.
    CorStandin::DemoOdbcTable table{"127.0.0.1", 5433, "db'name", "reader", "demo_rows"};
    model.UseDemoOdbcTable(table);
    const auto dataSource = model.FindDataSourceByUri(CorStandin::Demo::kSiteUri, CorStandin::Demo::kDataSourceUri);
    ASSERT_TRUE(dataSource);
    EXPECT_EQ(dataSource->databaseClass, "postgres");
    // Compares the times as text, which relies on a format that sorts in time order.
    EXPECT_LE(dataSource->nextRefreshAt, CorStandin::UtcNowText()) << "not due at once";
    // The class picks its driver and its keys itself.
    EXPECT_NE(
        dataSource->definition.find(
            "<connection class='postgres' server='127.0.0.1' port='5433' database='db&apos;name' username='reader'>"),
        std::string::npos)
        << dataSource->definition;
    EXPECT_NE(dataSource->definition.find("table='[public].[demo_rows]'"), std::string::npos);

    // Registers one agent on each of the two demo sites; only the one on the table's own site may
    // receive the data source.
    model.RegisterAgent({CorStandin::Demo::kSiteUri, "agent-1", "UTC", "device", CorStandin::Demo::kUserName});
    model.RegisterAgent({CorStandin::Demo::kSecondSiteUri, "agent-2", "UTC", "device", CorStandin::Demo::kUserName});
    EXPECT_EQ(model.AssignedUris(CorStandin::Demo::kSiteUri, "agent-1"),
        std::vector<std::string>{CorStandin::Demo::kDataSourceUri});
    EXPECT_TRUE(model.AssignedUris(CorStandin::Demo::kSecondSiteUri, "agent-2").empty()) << "another site's agent";

    std::vector<std::string> observed;
    // Set before publishing, so the observer sees the extract. It captures observed by reference,
    // and the vector lives until the test ends.
    model.SetExtractObserver([&observed](const CorStandin::PublishedExtract &extract) {
        observed.push_back(extract.dataSourceUri + ":" + extract.bytes);
    });
    ASSERT_TRUE(model.PublishExtract(
        CorStandin::Demo::kSiteUri, dataSource->id, "FULL", std::make_shared<const std::string>("bytes")));
    EXPECT_EQ(observed, std::vector<std::string>{std::string(CorStandin::Demo::kDataSourceUri) + ":bytes"});
}

TEST(HostedStandinExecutable, RefusesADemoTableOffThisMachineOrWithANameThatIsNotPlain)
{
    // A full set of valid options. Each case adds its own after these, so the added part is the
    // reason for the refusal.
    const std::vector<std::string> complete = {
        "--demo-db-port", "5432", "--demo-db-name", "db", "--demo-db-user", "u", "--demo-db-table", "rows"};
    struct Case
    {
        const char *name;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"a server elsewhere", {"--demo-db-server", "db.example.com"}},
        {"a bracket in the table", {"--demo-db-table", "rows]x"}},
        {"no demo world", {"--empty"}},
    };
    for (const Case &row : cases) {
        std::vector<std::string> arguments = {StandinExecutable(), "--plain"};
        arguments.insert(arguments.end(), complete.begin(), complete.end());
        arguments.insert(arguments.end(), row.extra.begin(), row.extra.end());
        ChildProcess child(arguments);
        // Waits without a limit, which works because each of these command lines has to make the
        // program exit on its own.
        const int status = child.WaitForExit();
        EXPECT_TRUE(WIFEXITED(status)) << row.name;
        EXPECT_EQ(WEXITSTATUS(status), 2) << row.name;
    }
    // Names a table but no port, database or user; the program must refuse this too and not fill
    // the gaps.
    std::vector<std::string> partial = {StandinExecutable(), "--plain", "--demo-db-table", "rows"};
    ChildProcess child(partial);
    const int status = child.WaitForExit();
    EXPECT_EQ(WEXITSTATUS(status), 2) << "a table without its database";
}

} // namespace
