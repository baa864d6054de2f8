#include "tools/hosted-standin/HostedStandin.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUrl>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <string>

using namespace std::chrono_literals;

namespace {

// QCoreApplication keeps references to argc and argv, so these are static. The object is created
// on the first call, shared by the tests and not deleted.
QCoreApplication &Application()
{
    static int argc = 1;
    static char name[] = "standin-push-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = new QCoreApplication(argc, argv);
    return *application;
}

// Processes Qt events between checks and gives up after 30 seconds. The condition is tested before
// the deadline, so one that already holds succeeds without any event processing.
bool WaitUntil(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A plain WebSocket client on loopback, collecting what the stand-in sends.
struct Client
{
    explicit Client(unsigned short port)
    {
        // Both handlers are connected before open(), so no message or disconnect can slip past
        // them.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
            [this](const QString &text) { messages.push_back(text.toStdString()); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        socket.open(QUrl(QString("ws://127.0.0.1:%1/ws/push").arg(port)));
    }

    QWebSocket socket;
    std::vector<std::string> messages;
    bool closed = false;
};

// Builds the CONNECT frame as JSON text. The id "c-1" is fixed because a successful answer must
// repeat it in responseTo.
std::string Connect(const std::string &token, const std::string &site, const std::string &agent)
{
    boost::json::object headers{{"site", site}, {"agent", agent}, {"authentication", "Bearer " + token}};
    return boost::json::serialize(boost::json::object{{"type", "CONNECT"}, {"id", "c-1"}, {"headers", headers}});
}

class HostedStandinPush : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object has to exist before a test creates its first socket and pumps
        // events.
        Application();
        port = standin.Start();
        standin.Model().RegisterAgent({"site-a", "agent-1", "UTC", "device", "ann"});
        CorStandin::Identity identity;
        identity.userName = "ann";
        identity.siteUri = "site-a";
        // The token belongs to ann on site-a, so a CONNECT naming another site must fail although
        // the token itself is known.
        token = standin.Model().IssueTokenSet(identity, "device", "auth").accessToken;
    }

    CorStandin::HostedStandin standin;
    unsigned short port = 0;
    std::string token;
};

} // namespace

TEST_F(HostedStandinPush, AnswersConnectForAKnownTokenSiteAndAgentElseErrorsAndCloses)
{
    struct Case
    {
        const char *name;
        std::string frame;
        const char *answerType;
        bool closes;
    };
    // Each failing row changes one value of the first row, so an ERROR can be traced to the token,
    // the site or the agent.
    const Case cases[] = {
        {"known", Connect(token, "site-a", "agent-1"), "CONNECTED", false},
        {"unknown token", Connect("forged", "site-a", "agent-1"), "ERROR", true},
        {"other site", Connect(token, "site-b", "agent-1"), "ERROR", true},
        {"unknown agent", Connect(token, "site-a", "agent-9"), "ERROR", true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new connection for each row, since an ERROR answer ends the connection.
        Client client(port);
        ASSERT_TRUE(WaitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));
        client.socket.sendTextMessage(QString::fromStdString(testCase.frame));
        ASSERT_TRUE(WaitUntil([&] { return !client.messages.empty(); }));
        const boost::json::object answer = boost::json::parse(client.messages.front()).as_object();
        EXPECT_EQ(answer.at("type").as_string(), testCase.answerType);
        if (!testCase.closes) {
            EXPECT_EQ(answer.at("responseTo").as_string(), "c-1");
            continue;
        }
        EXPECT_TRUE(answer.at("headers").as_object().contains("errorMessage"));
        EXPECT_TRUE(WaitUntil([&] { return client.closed; }));
    }
}

TEST_F(HostedStandinPush, RecordsEveryFrameAndSendsWhatTheTestScripts)
{
    Client client(port);
    // Both ends: a message sent before the client saw the handshake's answer would be dropped.
    ASSERT_TRUE(WaitUntil([&] {
        return standin.Push().OpenConnectionCount() == 1 && client.socket.state() == QAbstractSocket::ConnectedState;
    }));
    client.socket.sendTextMessage("text frame");
    // The length is given because the payload starts with a zero byte: one zero plus the six
    // letters of "binary" make 7.
    client.socket.sendBinaryMessage(QByteArray("\0binary", 7));
    ASSERT_TRUE(WaitUntil([&] { return standin.Push().Frames().size() == 2; }));
    const auto frames = standin.Push().Frames();
    EXPECT_FALSE(frames[0].binary);
    EXPECT_EQ(frames[0].payload, "text frame");
    EXPECT_TRUE(frames[1].binary);
    EXPECT_EQ(frames[1].payload, std::string("\0binary", 7));

    standin.Push().SendToAll("{not json", false);
    ASSERT_TRUE(WaitUntil([&] { return client.messages.size() == 1; }));
    EXPECT_EQ(client.messages[0], "{not json");

    // 4001 lies in the 4000 to 4999 range that WebSocket leaves to applications.
    standin.Push().CloseAll(4001, "scripted");
    ASSERT_TRUE(WaitUntil([&] { return client.closed; }));
    EXPECT_EQ(client.socket.closeCode(), 4001);
    EXPECT_EQ(client.socket.closeReason().toStdString(), "scripted");
}

TEST_F(HostedStandinPush, RefusesOpeningsWithAStatusOrNoAnswerAsScripted)
{
    CorStandin::PushScript refused;
    refused.refuseStatus = 403;
    standin.Push().SetScript(refused);
    Client client(port);
    // UnknownSocketError is what error() returns before anything has failed, so a different value
    // means the opening was refused.
    ASSERT_TRUE(
        WaitUntil([&] { return client.closed || client.socket.error() != QAbstractSocket::UnknownSocketError; }));
    EXPECT_NE(client.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(standin.Push().Openings(), 0u);
    // A refused opening does not count in Openings(), but its HTTP request is still recorded.
    const auto opening = standin.WaitForRequest(
        [](const CorStandin::RecordedRequest &request) { return request.path == "/ws/push"; }, 1s);
    EXPECT_TRUE(opening.has_value());

    CorStandin::PushScript silent;
    silent.refuseSilently = true;
    standin.Push().SetScript(silent);
    Client waiting(port);
    // The refused opening was the first request, so the second one shows that the silent opening
    // has arrived.
    ASSERT_TRUE(WaitUntil([&] { return standin.RequestCount() >= 2; }));
    const auto until = std::chrono::steady_clock::now() + 300ms;
    // Used as a pause that keeps pumping events for 300 ms, so an answer sent in that time would
    // move the socket out of ConnectingState.
    WaitUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(waiting.socket.state(), QAbstractSocket::ConnectingState);
}
