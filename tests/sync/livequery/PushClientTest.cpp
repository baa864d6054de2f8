#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ProxyServer.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/core/SecureString.h"
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestQueue.h"
#include "sync/livequery/RemoteAgentPushClient.h"
#include "sync/livequery/RequestCapture.h"

#include "tests/support/LoopbackProxy.h"
#include "tests/support/QtWait.h"
#include "tests/sync/core/LogCapture.h"
#include "tests/sync/signin/SignInTestSupport.h"
#include "tools/hosted-standin/SlowLink.h"

#include "platform/corcore/AppConfig.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;
using VizoRuze::RemoteAgentPushClient;

namespace {

// Only a ceiling for a condition that never comes true. It is shorter than the fixture's default
// watchdog of 60000 ms, so a test that passes with that default cannot owe its result to the
// watchdog.
constexpr auto kStateWait = 30s;

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = kStateWait)
{
    return CorTest::WaitUntil(condition, timeout);
}

// Text that is not JSON, or whose top level is not an object, throws here, so a malformed frame
// fails the calling test without a check of its own.
boost::json::object ParseFrame(const std::string &text)
{
    return boost::json::parse(text).as_object();
}

std::string Text(const boost::json::value &value)
{
    return std::string(value.as_string());
}

} // namespace

// The uneven spaces around the colons belong to the expected bytes. Comparing parsed JSON would
// let a change of spacing pass, so these frames are compared as raw text.
TEST(PushClient, ConnectFrameIsTheTemplateByteForByteForOrdinaryNames)
{
    EXPECT_EQ(RemoteAgentPushClient::MakeConnectFrame(
                  TString(u"id-1"), TString(u"marketing"), TString(u"agent-1"), TString(u"token"))
                  .toStdString(),
        R"({"type": "CONNECT","id" : "id-1","headers" : {"site": "marketing","agent" : "agent-1","authentication" : "Bearer token"}})");
    EXPECT_EQ(RemoteAgentPushClient::MakeDispatchResponseFrame(TString(u"f"), TString(u"r"), TString(u"<a b='1'/>"))
                  .toStdString(),
        R"({"type": "SEND","id" : "f","responseTo" : "r","body" : {"type": "DataServerDispatchResponse","attrs" : {"responseXml": "<a b='1'/>"}}})");
    // The data follows the JSON after an empty line and is not escaped. The bytes 00, 01 and ff
    // show that neither a NUL nor a byte outside ASCII cuts or changes it.
    const QByteArray result = RemoteAgentPushClient::MakeQueryResultFrame(
        TString(u"f"), TString(u"r"), TString(u"<q/>"), {'\0', '\x01', '\xff'});
    // The explicit length 3 is needed because a string built from the bare literal would end at
    // its leading NUL.
    EXPECT_EQ(result.toStdString(),
        std::string(
            R"({"type":"SEND","id": "f","responseTo": "r","body": {"type": "DataServerQueryResultData","attrs": {"responseXml": "<q/>"}}})") +
            "\n\n" + std::string("\0\x01\xff", 3));
}

TEST(PushClient, NamesWithQuotesBackslashesAndControlCharactersStayValidJson)
{
    // Holds a quote, a backslash, a newline, a tab and the control character 01. The same text
    // goes into every argument, so one field left unescaped either breaks the parse or changes the
    // value read back.
    const TString odd(u"a\"b\\c\nd\te\x01");
    const std::string frame = RemoteAgentPushClient::MakeConnectFrame(odd, odd, odd, odd).toStdString();
    const boost::json::object parsed = ParseFrame(frame);
    const std::string expected = odd.toUtf8();
    EXPECT_EQ(Text(parsed.at("id")), expected);
    EXPECT_EQ(Text(parsed.at("headers").at("site")), expected);
    EXPECT_EQ(Text(parsed.at("headers").at("agent")), expected);
    EXPECT_EQ(Text(parsed.at("headers").at("authentication")), "Bearer " + expected);

    // The answer keeps the service's replacements, then is escaped: it parses to the replaced text.
    const TString answer(u"<r a=\"1\">\r\nC:\\path\\file\x02</r>\n");
    const boost::json::object response =
        ParseFrame(RemoteAgentPushClient::MakeDispatchResponseFrame(TString(u"f"), odd, answer).toStdString());
    EXPECT_EQ(Text(response.at("responseTo")), expected);
    // Double quotes have become single ones, and both the CR LF pair and the final newline are
    // gone. The backslashes and the 02 character survive because they are escaped, not replaced.
    EXPECT_EQ(Text(response.at("body").at("attrs").at("responseXml")), std::string("<r a='1'>C:\\path\\file\x02</r>"));
}

// The cases sit on both sides of each limit: 1f is escaped while 20, the space, is not, and 7f
// passes through although it is a control character too.
TEST(PushClient, EscapingStopsAtTheLastControlCharacterAndLeavesTheSpace)
{
    struct Case
    {
        char16_t unit;
        const char *escaped;
    };
    const Case cases[] = {
        {u'\x00', "\\u0000"},
        {u'\x1f', "\\u001f"},
        {u' ', " "},
        {u'"', "\\\""},
        {u'\\', "\\\\"},
        {u'~', "~"},
        {u'\x7f', "\x7f"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.unit));
        const TString text = TString(u"a") + TString(1, testCase.unit) + TString(u"b");
        EXPECT_EQ(RemoteAgentPushClient::EscapeJsonText(text).toUtf8(), std::string("a") + testCase.escaped + "b");
    }
}

TEST(PushClient, ServiceTextsReachTheLogCutShortAndForgeNoLine)
{
    CorTest::LogCapture log;
    // Null storage and handler are enough because the frames go straight to HandleMessage, and no
    // connection is opened.
    RemoteAgentPushClient client(nullptr, nullptr);
    // 20 * 1024 * 1024 is 20971520, the length the log must mention in place of the text itself.
    const std::string huge(20u * 1024u * 1024u, 'h');
    // Each frame puts service text on a different path to the log: an unknown type, an error, an
    // unknown body type, a dispatch action and a CONNECTED answer. The JSON escapes turn into real
    // newlines, NUL and U+2028 when parsed, so the client receives the raw characters.
    const std::string frames[] = {
        R"({"type": "INJECTED\n2026-01-01 00:00:00.000 [1] error: forged"})",
        R"({"type": "ERROR", "headers": {"errorType": "nul\u0000type", "errorMessage": ")" + huge + R"("}})",
        R"({"type": "SEND", "id": "s1", "body": {"type": "Other\r\nbody", "attrs": {}}})",
        R"({"type": "SEND", "id": "s2", "body": {"type": "DataServerDispatch", "attrs": {"dispatch-action": ")" + huge +
            R"(\u2028x"}}})",
        R"({"type": "CONNECTED", "responseTo": "line\nbreak"})",
    };
    for (const std::string &frame : frames)
        client.HandleMessage(TString::fromUtf8(frame));
    const std::string text = log.Text();
    EXPECT_EQ(text.find('\0'), std::string::npos) << "a NUL reached the log";
    EXPECT_LT(text.size(), 16u * 1024u) << "a service text went into the log whole";
    // Every line is this thread's: the frames were handled here, so another number was forged.
    const std::regex lineStart(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[)" +
        std::to_string(static_cast<long>(syscall(SYS_gettid))) + R"(\] [a-z]+: )");
    size_t start = 0;
    int lines = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // On a last line without a newline, end is npos and the length becomes huge; substr cuts
        // it at the end of the text.
        const std::string line = text.substr(start, end - start);
        // Only the first 64 characters go to the regex. The time, thread number and level fit in
        // them, and the rest of a long line is not searched.
        EXPECT_TRUE(std::regex_search(line.substr(0, 64), lineStart)) << "a forged line: " << line.substr(0, 200);
        ++lines;
        start = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_GE(lines, 5);
    // In a raw string \n is a backslash and an n, so this expects the newline to appear in the log
    // in its escaped form, on the same line as the text before it.
    EXPECT_NE(text.find(R"(Invalid VELK message type: INJECTED\n2026-01-01)"), std::string::npos) << text;
    EXPECT_NE(text.find("(20971520 characters)"), std::string::npos) << "the cut text does not tell its length";
}

// The delay doubles from 1000 ms and stops at 60000, since the step after 32000 would be 64000.
// The draw modulo 1000 is added on top, so a draw of 1999 adds 999 and the first delay is 1999.
TEST(PushClient, BackOffGrowsToAMinuteWithASpreadAndStartsAgainAfterAnOpenConnection)
{
    for (const uint32_t draw : {0u, 999u, 1999u}) {
        SCOPED_TRACE(draw);
        RemoteAgentPushClient::Seams seams;
        seams.randomNumber = [draw] { return draw; };
        RemoteAgentPushClient client(nullptr, nullptr, seams);
        // The attempt counter is static, so a new client would otherwise carry on from where the
        // previous pass of the loop left it.
        RemoteAgentPushClient::ResetReconnectAttemptsForTesting();
        const int spread = static_cast<int>(draw % 1000);
        std::vector<int> delays;
        for (int attempt = 0; attempt < 9; ++attempt)
            delays.push_back(client.GetReconnectDelay() - spread);
        EXPECT_EQ(delays, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
        EXPECT_EQ(client.GetFirstReconnectDelay(), 1000 + spread);
        // Still the first step, not 2000: GetFirstReconnectDelay restarts the series without using
        // up a step of it.
        EXPECT_EQ(client.GetReconnectDelay(), 1000 + spread);
    }
    RemoteAgentPushClient::ResetReconnectAttemptsForTesting();
}

// An unencrypted ws address is accepted only for the loopback host, while wss is accepted for a
// remote one. A refusal is an exception, which the loop turns into a flag so that one wrong case
// does not hide the others.
TEST(PushClient, SettingsRefuseAPlainPushUrlOffThisMachine)
{
    struct Case
    {
        const char16_t *url;
        bool accepted;
    };
    const Case cases[] = {
        {u"ws://push.example.com:80", false},
        {u"ws://push.example.com", false},
        {u"ws://127.0.0.1:8080", true},
        {u"wss://push.example.com", true},
    };
    // A settings object of the test's own, so the URLs tried here do not reach the shared
    // configuration.
    VizoRuze::ServiceConnectionSettings settings;
    for (const Case &testCase : cases) {
        SCOPED_TRACE(TString(testCase.url).toUtf8());
        bool accepted = true;
        try {
            settings.SetRemoteAgentPushServiceUrl(TString(testCase.url));
        } catch (const VizoRuze::DataSyncException &) {
            accepted = false;
        }
        EXPECT_EQ(accepted, testCase.accepted);
    }
}

namespace {

// A signed-in handler over the stand-in, the agent registered, and a push client with a fixed draw.
class PushClientTest : public ::testing::Test
{
protected:
    // The agent is registered under the site taken from the login, the same site the client later
    // names in its CONNECT frame. The counter is reset first because a test that ran earlier in
    // the process may have advanced it.
    void SetUp() override
    {
        RemoteAgentPushClient::ResetReconnectAttemptsForTesting();
        saml = environment.SignInAndFillPool(u"agent-1");
        const auto login = saml->GetConnection()->GetClientLoginInformation();
        site = login->GetSiteUri().toUtf8();
        environment.Standin().Model().RegisterAgent({site, "agent-1", "UTC", "device", "user"});
        environment.Standin().Push().SetScript({});
    }

    // The fixed draw of 250 makes the delays exact: 1250, 2250, 4250. A second call builds the new
    // client before the old one is destroyed, and the signal counters keep their totals across
    // both.
    void MakeClient(int watchdogMs = 60000)
    {
        RemoteAgentPushClient::Seams seams;
        seams.randomNumber = [] { return 250u; };
        seams.watchdogIntervalMs = watchdogMs;
        client = std::make_unique<RemoteAgentPushClient>(environment.storage, environment.handler, seams);
        QObject::connect(client.get(), &RemoteAgentPushClient::OnServiceConnected, [this] { ++connectedSignals; });
        QObject::connect(
            client.get(), &RemoteAgentPushClient::OnServiceDisconnected, [this] { ++disconnectedSignals; });
    }

    CorStandin::PushHub &Push() { return environment.Standin().Push(); }

    // Connects and waits for CONNECTED.
    void ConnectFully()
    {
        client->Connect();
        // State 2 means the matching CONNECTED has arrived, 1 that the client is still connecting,
        // 0 that it has no connection. A failed ASSERT leaves only this helper, and the calling
        // test runs on.
        ASSERT_TRUE(WaitUntil([&] { return client->GetState() == 2; })) << environment.Log().Text();
    }

    // Calls the timer's slot by name, so no test has to sit through the real delay. Client and
    // test share a thread, so the slot runs before this returns and its result can be checked at
    // once.
    void FireReconnect() { ASSERT_TRUE(QMetaObject::invokeMethod(client.get(), "OnRetryReconnectTimeout")); }

    // Pop gives null while the queue is empty, so this polls until a request comes. The request is
    // taken out of the queue, and a second call waits for the next one.
    bool WaitForQueued(std::shared_ptr<VizoRuze::LQARequest> &request)
    {
        return WaitUntil([&] { return (request = client->GetRequestQueue()->Pop()) != nullptr; }, 10s);
    }

    // Declared before the client, so it is destroyed after it; the client is built on this
    // environment's storage and handler.
    CorTest::HandlerEnvironment environment;
    VizoRuze::SAMLConnection::Ptr saml;
    std::string site;
    std::unique_ptr<RemoteAgentPushClient> client;
    int connectedSignals = 0;
    int disconnectedSignals = 0;
};

} // namespace

TEST_F(PushClientTest, AnnouncesTheAgentOverTlsAndIsConnectedByTheMatchingAnswer)
{
    MakeClient();
    ConnectFully();
    EXPECT_EQ(connectedSignals, 1);
    const std::vector<CorStandin::PushFrame> frames = Push().Frames();
    ASSERT_EQ(frames.size(), 1u);
    const boost::json::object connect = ParseFrame(frames[0].payload);
    EXPECT_EQ(Text(connect.at("type")), "CONNECT");
    EXPECT_EQ(Text(connect.at("headers").at("site")), site);
    EXPECT_EQ(Text(connect.at("headers").at("agent")), "agent-1");
    EXPECT_EQ(Text(connect.at("headers").at("authentication")).rfind("Bearer ", 0), 0u);
    // The log's copy of the frame leaves the token out.
    const std::string token = Text(connect.at("headers").at("authentication")).substr(7);
    // An empty token would be found at position 0 of any text, so the search of the log below
    // would say nothing about a leak.
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(environment.Log().Text().find(token), std::string::npos);
    const auto opening = environment.Standin().WaitForRequest(
        [](const CorStandin::RecordedRequest &request) { return request.path == "/ws/push"; }, 1s);
    ASSERT_TRUE(opening.has_value());
    EXPECT_TRUE(opening->tls);
}

TEST_F(PushClientTest, ConnectedWithAWrongIdKeepsTheClientConnecting)
{
    CorStandin::PushScript script;
    script.connectedResponseTo = "someone-else";
    Push().SetScript(script);
    MakeClient();
    client->Connect();
    // State 1 is already true before the answer arrives, so it proves nothing by itself. The log
    // line shows that the wrong answer has been handled, and only then is the state worth
    // checking.
    ASSERT_TRUE(WaitUntil([&] {
        return environment.Log().Text().find("CONNECTED message has incorrect responseTo ID: someone-else") !=
            std::string::npos;
    }));
    EXPECT_EQ(client->GetState(), 1);
    EXPECT_EQ(connectedSignals, 0);
}

// The good frames are sent last on the same connection. When the first request popped is "good",
// the earlier frames have been handled and none of them was queued.
TEST_F(PushClientTest, QueuesDispatchesAndSurvivesEveryKindOfBadFrame)
{
    MakeClient();
    ConnectFully();
    // Each entry breaks one step of the handling: the parse, the type, the id, the body, the
    // attributes or the action. Some are well formed but carry a type or body that must not be
    // queued.
    const char *badFrames[] = {
        "not json",
        R"({"id":"x"})",
        R"({"type":"SEND","body":{"type":"DataServerDispatch","attrs":{"dispatch-action":"a"}}})",
        R"({"type":"SEND","id":"no-body"})",
        R"({"type":"SEND","id":"no-attrs","body":{"type":"DataServerDispatch"}})",
        R"({"type":"SEND","id":"attrs-not-object","body":{"type":"DataServerDispatch","attrs":"x"}})",
        R"({"type":"SEND","id":"no-action","body":{"type":"DataServerDispatch","attrs":{"a":"b"}}})",
        R"({"type":"SEND","id":"assigned","body":{"type":"DataSourceAssigned","attrs":{"dispatch-action":"a"}}})",
        R"({"type":"SEND","id":"other","body":{"type":"Other","attrs":{"dispatch-action":"a"}}})",
        R"({"type":"ERROR"})",
        R"({"type":"ERROR","headers":{"errorType":"T","errorMessage":"M"}})",
        R"({"type":"ACK"})",
        R"({"type":"ECHO"})",
        R"({"type":"WHAT"})",
        R"({"type":7})",
    };
    for (const char *frame : badFrames)
        Push().SendToAll(frame, false);
    Push().SendToAll("binary from the service", true);
    Push().SendToAll(R"({"type":"SEND","id":"good","frameSize":"4096","body":{"type":"DataServerDispatch",)"
                     R"("attrs":{"dispatch-action":"results.dat","n":1,"session-id":"s"}}})",
        false);
    Push().SendToAll(R"({"type":"SEND","id":"negative","frameSize":-5,"body":{"type":"DataServerDispatch",)"
                     R"("attrs":{"dispatch-action":"results.dat"}}})",
        false);

    std::shared_ptr<VizoRuze::LQARequest> request;
    ASSERT_TRUE(WaitForQueued(request));
    EXPECT_EQ(request->GetId(), TString(u"good"));
    // The frame size was sent as the string "4096" and is still read as a number. The negative
    // size in the next request becomes 0 instead of wrapping to a huge unsigned value.
    EXPECT_EQ(request->GetFrameSize(), 4096u);
    // Three attributes were sent, but n is a number and is dropped; dispatch-action and session-id
    // remain.
    EXPECT_EQ(request->GetAttributes().size(), 2u);
    ASSERT_TRUE(WaitForQueued(request));
    EXPECT_EQ(request->GetId(), TString(u"negative"));
    EXPECT_EQ(request->GetFrameSize(), 0u);
    EXPECT_EQ(client->GetRequestQueue()->Pop(), nullptr);
    EXPECT_EQ(client->GetState(), 2);
    // One opening in all shows that no bad frame cost the connection, which a silent reconnection
    // would otherwise hide.
    EXPECT_EQ(Push().Openings(), 1u);
    const std::string log = environment.Log().Text();
    EXPECT_NE(log.find("VELK ERROR message: (T) M"), std::string::npos);
    EXPECT_NE(log.find("Invalid VELK message type: WHAT"), std::string::npos);
    // A frame that does not parse is named by its length, never shown.
    EXPECT_NE(log.find("<push frame, 8 characters>"), std::string::npos) << log;
    EXPECT_EQ(log.find("not json"), std::string::npos);
}

TEST_F(PushClientTest, AnswersFromTheWorkerThreadArriveWholeOnTheSocket)
{
    MakeClient();
    ConnectFully();
    // Steps of 7 modulo 256 pass through every byte value, zero and newline included, so damage to
    // any kind of byte or a shift in position shows up.
    std::vector<char> bytes(200000);
    for (size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<char>(index * 7);
    std::thread worker([&] {
        client->SendDispatchResponse(TString(u"req-1"), TString(u"<r a=\"1\">\nx</r>"));
        client->SendQueryResultData(TString(u"req-2"), TString(u"<q/>"), bytes);
    });
    // This thread handles no events while it waits in join, so the send calls must return without
    // waiting for it. The frames go out later, when WaitUntil lets events run.
    worker.join();
    // Three frames: the CONNECT from the opening, then the two answers, which must keep the order
    // in which the worker sent them.
    ASSERT_TRUE(WaitUntil([&] { return Push().Frames().size() == 3; }));
    const std::vector<CorStandin::PushFrame> frames = Push().Frames();
    const boost::json::object response = ParseFrame(frames[1].payload);
    EXPECT_FALSE(frames[1].binary);
    EXPECT_EQ(Text(response.at("responseTo")), "req-1");
    EXPECT_EQ(Text(response.at("body").at("attrs").at("responseXml")), "<r a='1'>x</r>");
    ASSERT_TRUE(frames[2].binary);
    // The first empty line is the separator, because the JSON before it holds no raw newline.
    // Whatever the data contains comes after that.
    const size_t split = frames[2].payload.find("\n\n");
    ASSERT_NE(split, std::string::npos);
    EXPECT_EQ(Text(ParseFrame(frames[2].payload.substr(0, split)).at("responseTo")), "req-2");
    EXPECT_EQ(frames[2].payload.substr(split + 2), std::string(bytes.begin(), bytes.end()));
}

TEST_F(PushClientTest, RefusedOpeningsBackOffOnceEachAndAnAcceptedOneConnects)
{
    CorStandin::PushScript refused;
    refused.refuseStatus = 503;
    Push().SetScript(refused);
    MakeClient();
    client->Connect();
    for (const int expected : {1000, 2000, 4000}) {
        ASSERT_TRUE(WaitUntil([&] { return client->IsReconnectScheduled(); })) << environment.Log().Text();
        // An error then a disconnection for one failed opening: one delay, not two.
        QCoreApplication::processEvents();
        // Expects 1250, 2250 and 4250. Had the disconnection taken a delay of its own, the first
        // value would already be 2250.
        EXPECT_EQ(client->GetReconnectInterval(), expected + 250);
        FireReconnect();
    }
    Push().SetScript({});
    // The last reconnection began around the time the script changed, so it may still be refused
    // or may get through. In the first case one more round is fired by hand.
    ASSERT_TRUE(WaitUntil([&] { return client->IsReconnectScheduled() || client->GetState() == 2; }));
    if (client->GetState() != 2) {
        FireReconnect();
        ASSERT_TRUE(WaitUntil([&] { return client->GetState() == 2; }));
    }
    // A lost open connection starts the series again.
    Push().CloseAll(1001, "going away");
    ASSERT_TRUE(WaitUntil([&] { return client->IsReconnectScheduled(); }));
    // Back to 1250: after an open connection the wait starts from the first step, not from where
    // the refusals had brought it.
    EXPECT_EQ(client->GetReconnectInterval(), 1250);
    EXPECT_GE(disconnectedSignals, 1);
}

TEST_F(PushClientTest, ASocketErrorAndTheDisconnectionAfterItTakeOneDelayNotTwo)
{
    auto settings = VizoRuze::DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings();
    // A listener that closes every connection it accepts: each opening reports the socket's error
    // and then its disconnection. (A port where nothing listens reports the disconnection alone.)
    QTcpServer closing;
    ASSERT_TRUE(closing.listen(QHostAddress::LocalHost));
    // One signal can stand for several waiting connections, so the loop takes them until none is
    // left. deleteLater leaves each socket alive until its pending events are done.
    QObject::connect(&closing, &QTcpServer::newConnection, [&closing] {
        while (QTcpSocket *socket = closing.nextPendingConnection()) {
            socket->close();
            socket->deleteLater();
        }
    });
    settings->SetRemoteAgentPushServiceUrl(
        TString::fromUtf8("wss://127.0.0.1:" + std::to_string(closing.serverPort())));
    MakeClient();
    client->Connect();
    int attempt = 0;
    for (const int expected : {1000, 2000, 4000}) {
        ++attempt;
        // The error arms the timer, the disconnection that follows it must leave the timer alone.
        ASSERT_TRUE(WaitUntil([&] { return client->IsReconnectScheduled() && disconnectedSignals == attempt; }))
            << environment.Log().Text();
        EXPECT_EQ(client->GetReconnectInterval(), expected + 250);
        FireReconnect();
    }
    // The settings come from GetInstance() and not from the fixture, so the address of this local
    // listener is taken out again.
    settings->SetRemoteAgentPushServiceUrl(TString());
}

TEST_F(PushClientTest, AnOpeningThatIsNeverAnsweredEndsInAReconnection)
{
    CorStandin::PushScript silent;
    silent.refuseSilently = true;
    Push().SetScript(silent);
    // With a watchdog of 300 ms the silence is noticed well within the wait; with the default one
    // the wait would run out first.
    MakeClient(300);
    client->Connect();
    ASSERT_TRUE(WaitUntil([&] { return client->IsReconnectScheduled(); })) << environment.Log().Text();
    EXPECT_EQ(client->GetReconnectInterval(), 1250);
}

TEST_F(PushClientTest, EachWayAChannelDiesEndsInAReconnectionAfterAboutASecond)
{
    struct Case
    {
        const char *name;
        CorStandin::PushScript script;
        int watchdogMs; // short only where the watchdog is what must notice
        std::function<void(CorStandin::PushHub &)> action;
    };
    CorStandin::PushScript halfOpen;
    halfOpen.halfOpen = true;
    // The first two cases give no sign of the loss, so only the short watchdog can end them. In
    // the others the socket itself reports it, and the 60000 ms watchdog stays out of the way.
    const Case cases[] = {
        {"silent channel", {}, 400, [](CorStandin::PushHub &) {}},
        {"half-open socket", halfOpen, 400, [](CorStandin::PushHub &) {}},
        {"close frame", {}, 60000, [](CorStandin::PushHub &hub) { hub.CloseAll(4000, "scripted close"); }},
        {"abrupt close", {}, 60000, [](CorStandin::PushHub &hub) { hub.AbortAll(); }},
        {"oversize frame", {}, 60000,
            [](CorStandin::PushHub &hub) { hub.SendToAll(std::string(33u * 1024u * 1024u, 'x'), false); }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Push().SetScript(testCase.script);
        // The hub counts openings over the whole test, so each case compares with the count from
        // before its own connection.
        const size_t openings = Push().Openings();
        MakeClient(testCase.watchdogMs);
        RemoteAgentPushClient::ResetReconnectAttemptsForTesting();
        client->Connect();
        ASSERT_TRUE(WaitUntil([&] { return Push().Openings() >= openings + 1; }));
        // A half-open connection is not expected to reach state 2, so for that case the opening
        // seen by the service has to be enough.
        if (!testCase.script.halfOpen) {
            ASSERT_TRUE(WaitUntil([&] { return client->GetState() == 2; }));
        }
        testCase.action(Push());
        ASSERT_TRUE(WaitUntil([&] { return client->IsReconnectScheduled(); })) << environment.Log().Text();
        EXPECT_EQ(client->GetReconnectInterval(), 1250);
        EXPECT_EQ(client->GetState(), 0);
        client.reset();
    }
}

TEST_F(PushClientTest, PingsKeepAQuietConnectionUpPastTheWatchdog)
{
    CorStandin::PushScript pinging;
    pinging.pingInterval = 50ms;
    Push().SetScript(pinging);
    MakeClient(400);
    ConnectFully();
    // 1500 ms is more than three watchdog periods of 400 ms, and pings every 50 ms are the only
    // traffic in that time. Without them this is the silent channel that ends in a reconnection.
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    // Used as a sleep that keeps events running; the result does not matter. A plain sleep would
    // stop the client from handling the pings it is being tested on.
    WaitUntil([&] { return std::chrono::steady_clock::now() > until; }, 3s);
    EXPECT_EQ(client->GetState(), 2);
    EXPECT_FALSE(client->IsReconnectScheduled());
    EXPECT_EQ(Push().Openings(), 1u);
}

TEST_F(PushClientTest, NothingIsScheduledAfterDisconnectOrDestruction)
{
    MakeClient();
    ConnectFully();
    client->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return Push().OpenConnectionCount() == 0; }));
    // Lets a disconnection signal that is still queued reach the client, since that is what could
    // wrongly arm the timer after a wanted disconnect.
    QCoreApplication::processEvents();
    EXPECT_FALSE(client->IsReconnectScheduled());

    MakeClient();
    ConnectFully();
    client.reset();
    ASSERT_TRUE(WaitUntil([&] { return Push().OpenConnectionCount() == 0; }));
    // One opening for each ConnectFully. A third would mean that a disconnected or destroyed
    // client had connected again.
    EXPECT_EQ(Push().Openings(), 2u);
}

TEST_F(PushClientTest, AReconnectionThatFailsBeforeItsSocketOpensIsTriedAgain)
{
    MakeClient();
    ConnectFully();
    auto settings = VizoRuze::DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings();
    // A scheme the push channel refuses: the reconnection fails in its own steps.
    settings->SetRemoteAgentPushServiceUrl(TString::fromUtf8(environment.Standin().HttpsUrl("/")));
    // The URL was changed while the connection was open, which leaves it alone; the close makes
    // the next opening use the refused address.
    Push().CloseAll(1001, "going away");
    ASSERT_TRUE(WaitUntil([&] { return client->IsReconnectScheduled(); }));
    FireReconnect();
    EXPECT_TRUE(client->IsReconnectScheduled());
    // Again 1250 and not 2250: the delay after a lost open connection does not use up a step, so
    // the first failed attempt takes the same one.
    EXPECT_EQ(client->GetReconnectInterval(), 1250);

    // A failed Connect of the engine's own schedules nothing.
    MakeClient();
    // The new client has no timer armed, so this shows the difference between the two paths: a
    // direct Connect that fails leaves the retry to its caller.
    client->Connect();
    EXPECT_FALSE(client->IsReconnectScheduled());
    EXPECT_EQ(client->GetState(), 0);
    settings->SetRemoteAgentPushServiceUrl(TString());
}

TEST_F(PushClientTest, ConnectsThroughTheLoopbackProxyWithALogin)
{
    struct Case
    {
        const char *name;
        CorTest::LoopbackProxy::Kind kind;
        uint32_t protocol;
    };
    const Case cases[] = {
        {"http", CorTest::LoopbackProxy::Kind::HttpConnect, VizoRuze::ProxyServer::PROTOCOL_HTTP},
        {"socks5", CorTest::LoopbackProxy::Kind::Socks5, VizoRuze::ProxyServer::PROTOCOL_SOCKS5},
    };
    auto settings = VizoRuze::DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings();
    const std::shared_ptr<VizoRuze::ProxyServer> saved = settings->GetProxyServer();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CorTest::LoopbackProxy proxy(testCase.kind, "proxy-user", "proxy-pass");
        settings->SetProxyServer(std::make_shared<VizoRuze::ProxyServer>(TString(u"127.0.0.1"), proxy.Port(),
            testCase.protocol, TString(u"proxy-user"), VizoRuze::SecureString::MakeFromCopy(TString(u"proxy-pass"))));
        MakeClient();
        ConnectFully();
        const auto handshakes = proxy.Handshakes();
        ASSERT_FALSE(handshakes.empty());
        // Looks at the latest handshake, so earlier ones through the same proxy do not matter.
        EXPECT_EQ(handshakes.back().kind, testCase.kind);
        EXPECT_EQ(handshakes.back().userName, "proxy-user");
        EXPECT_TRUE(handshakes.back().accepted);
        // The proxy is local to the loop body while the client belongs to the fixture, so the
        // client has to go first or it would lose its connection when the proxy is destroyed.
        client.reset();
    }
    settings->SetProxyServer(saved);
}

TEST_F(PushClientTest, CaptureRecordsEveryDispatchedFrameAndEveryAnswerWhenSwitchedOn)
{
    AppOptions::Map saved = AppConfig::GetInstance().GetAppOptions();
    AppOptions::Map options = saved;
    options.SetOptionValue(TString(u"LQSCapture"), TString(u"push"));
    AppConfig::GetInstance().SetAppOptions(options);
    MakeClient();
    // The options are back in place before anything is sent, yet the capture below still records.
    // The client therefore takes the option when it is made, and setting it later would not do.
    AppConfig::GetInstance().SetAppOptions(saved);
    ConnectFully();
    Push().SendToAll(R"({"type":"SEND","id":"assigned","body":{"type":"DataSourceAssigned","attrs":{}}})", false);
    Push().SendToAll(
        R"({"type":"SEND","id":"d1","body":{"type":"DataServerDispatch","attrs":{"dispatch-action":"x"}}})", false);
    std::shared_ptr<VizoRuze::LQARequest> request;
    // The assigned frame was sent first and is not queued, so popping d1 also shows that the
    // assigned one has been handled.
    ASSERT_TRUE(WaitForQueued(request));
    client->SendDispatchResponse(TString(u"d1"), TString(u"<r/>"));
    // The file is read right after this, and records not yet written out would be missing from it.
    client->GetRequestCapture()->Flush();
    const std::string text = CorTest::ReadFile(client->GetRequestCapture()->GetPath().Utf8());
    EXPECT_NE(text.find(" assigned\n    request: "), std::string::npos) << text;
    EXPECT_NE(text.find(" d1\n    request: "), std::string::npos) << text;
    EXPECT_NE(text.find(" d1\n    response: "), std::string::npos) << text;
}

TEST_F(PushClientTest, OverASlowLinkRequestsAndAnswersArriveWhole)
{
    CorStandin::SlowLink link(environment.Standin().Port(), 512, 1ms);
    auto settings = VizoRuze::DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings();
    // The client connects to the link's port, so the CONNECT, the large dispatch and the answer
    // all pass through the slow link.
    settings->SetRemoteAgentPushServiceUrl(TString::fromUtf8("wss://127.0.0.1:" + std::to_string(link.Port())));
    MakeClient();
    ConnectFully();
    std::string attributes;
    // Each pair takes 15 to 21 characters, about 40 KB in all, so the request has to be put
    // together from many small pieces.
    for (int index = 0; index < 2000; ++index)
        attributes += ",\"k" + std::to_string(index) + "\":\"value " + std::to_string(index) + "\"";
    Push().SendToAll(R"({"type":"SEND","id":"big","body":{"type":"DataServerDispatch","attrs":{"dispatch-action":"x")" +
            attributes + "}}}",
        false);
    std::shared_ptr<VizoRuze::LQARequest> request;
    ASSERT_TRUE(WaitForQueued(request));
    // The 2000 numbered attributes plus dispatch-action. Checking the last one as well shows that
    // the end of the frame arrived.
    EXPECT_EQ(request->GetAttributes().size(), 2001u);
    EXPECT_EQ(request->GetAttributes().at(TString(u"k1999")), TString(u"value 1999"));

    const std::vector<char> bytes(60000, 'b');
    client->SendQueryResultData(TString(u"big"), TString(u"<q/>"), bytes);
    ASSERT_TRUE(WaitUntil([&] { return Push().Frames().size() == 2; }));
    const std::string payload = Push().Frames()[1].payload;
    EXPECT_EQ(payload.substr(payload.find("\n\n") + 2), std::string(bytes.begin(), bytes.end()));
    // The link is a local and would be destroyed before the fixture's client, so the client is let
    // go while the link still stands.
    client.reset();
    settings->SetRemoteAgentPushServiceUrl(TString());
}

TEST_F(PushClientTest, AServerItCannotVerifyIsNeverAnnouncedToAndIsTriedAgainLater)
{
    // Another stand-in: its certificate comes from a root of its own, which nothing here trusts.
    CorStandin::HostedStandin stranger;
    stranger.Start();
    auto settings = VizoRuze::DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings();
    settings->SetRemoteAgentPushServiceUrl(TString::fromUtf8("wss://127.0.0.1:" + std::to_string(stranger.Port())));
    MakeClient();
    client->Connect();
    ASSERT_TRUE(WaitUntil([&] { return client->IsReconnectScheduled(); })) << environment.Log().Text();
    EXPECT_EQ(client->GetState(), 0);
    EXPECT_EQ(stranger.Push().Openings(), 0u);
    // Not even the opening request arrived: the client gives up during the TLS handshake, before
    // it sends the token or the agent's name.
    EXPECT_EQ(stranger.RequestCount(), 0u);
    EXPECT_NE(environment.Log().Text().find("VELK websocket error type 13"), std::string::npos)
        << environment.Log().Text(); // QAbstractSocket::SslHandshakeFailedError
    client.reset();
    settings->SetRemoteAgentPushServiceUrl(TString());
}
