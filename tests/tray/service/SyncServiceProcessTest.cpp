// The sync service program CorSyncSvc as a real process of this user, started and stopped through
// the service controller in a temporary home, with the tray's end of the pipes in this process and
// the hosted-service stand-in behind the service's engine.
#include "tests/tray/service/ServiceProcessHome.h"

#include "platform/os/InternetState.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/PrivateSockets.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Time.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tray/ipc/DataStreamFrames.h"
#include "tray/ipc/DataSyncClientIPC.h"
#include "tray/ipc/PrivateLocalSockets.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/json/object.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace VizoRuze;
using namespace std::chrono_literals;

namespace {

namespace Pipe = ServicePipe;

// One message from the service as the tray reads it.
struct ServiceMessage
{
    int32_t code = 0;
    JsonHelper::Object members;
};

ServiceMessage ReadServiceMessage(const TString &payload)
{
    ServiceMessage message;
    if (JsonHelper::TryParseObject(payload, message.members))
        JsonHelper::TryGetInt(message.members, TString(Pipe::kNotificationKey), message.code);
    return message;
}

TString MemberText(const ServiceMessage &message, const char16_t *key)
{
    TString text;
    JsonHelper::TryGetString(message.members, TString(key), text);
    return text;
}

int32_t MemberNumber(const ServiceMessage &message, const char16_t *key)
{
    int32_t number = -1;
    JsonHelper::TryGetInt(message.members, TString(key), number);
    return number;
}

// A refresh request with the members given after its kind, as one frame.
QByteArray RefreshFrame(const std::string &members)
{
    return EncodeDataStreamFrame(
        QString::fromStdString(R"({"ipc-client-request": "ipc-client-refresh-datasource", )" + members + "}"));
}

// The tray's end of both pipes and what arrived on them.
class TrayEnd
{
public:
    explicit TrayEnd(const QString &requestPipeName) : m_pipes(requestPipeName)
    {
        QObject::connect(&m_pipes, &DataSyncClientIPC::SvcNotificationPipeIsConnected, [this] { ++alive; });
        QObject::connect(&m_pipes, &DataSyncClientIPC::SvcNotificationPipeIsDisconnected, [this] { ++gone; });
        QObject::connect(&m_pipes, &DataSyncClientIPC::SvcChannelIsDisconnected, [this] { ++channelClosed; });
        QObject::connect(&m_pipes, &DataSyncClientIPC::SvcChannelResponseReceived,
            [this](const TString &payload) { messages.push_back(ReadServiceMessage(payload)); });
    }

    // Waits for the service's link on the notification pipe, then connects the request pipe.
    bool ConnectWhenAlive()
    {
        if (!CorTest::WaitUntil([this] { return alive > 0; }, 60s))
            return false;
        return CorTest::WaitUntil(
            [this] {
                if (!m_pipes.IsConnected())
                    m_pipes.ConnectToService();
                return m_pipes.IsConnected();
            },
            20s);
    }

    // The first message of the code that arrives after the given position (waiting for it).
    std::optional<ServiceMessage> WaitForCode(int32_t code, size_t from = 0, std::chrono::milliseconds timeout = 60s)
    {
        std::optional<ServiceMessage> found;
        CorTest::WaitUntil(
            [&] {
                for (size_t index = from; index < messages.size(); ++index) {
                    if (messages[index].code == code) {
                        found = messages[index];
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    // The answer to "get state" from the position on: a client connection state (6 or 7) and the
    // Internet state right after it.
    std::optional<std::pair<int32_t, int32_t>> WaitForStateAnswer(size_t from)
    {
        std::optional<std::pair<int32_t, int32_t>> answer;
        CorTest::WaitUntil(
            [&] {
                for (size_t index = from; index + 1 < messages.size(); ++index) {
                    const int32_t code = messages[index].code;
                    if ((code == Pipe::kClientConnectionUp || code == Pipe::kClientConnectionDown) &&
                        messages[index + 1].code == Pipe::kInternetState) {
                        answer.emplace(code, MemberNumber(messages[index + 1], Pipe::kInternetStateKey));
                        return true;
                    }
                }
                return false;
            },
            60s);
        return answer;
    }

    // The codes from the position on that are among the given ones (the hub's own events, such as
    // the list the scheduler downloads or the connection states, come when they come).
    std::vector<int32_t> CodesAmong(size_t from, const std::vector<int32_t> &wanted) const
    {
        std::vector<int32_t> codes;
        for (size_t index = from; index < messages.size(); ++index) {
            if (std::find(wanted.begin(), wanted.end(), messages[index].code) != wanted.end())
                codes.push_back(messages[index].code);
        }
        return codes;
    }

    DataSyncClientIPC &Pipes() { return m_pipes; }

    int alive = 0;
    int gone = 0;
    int channelClosed = 0;
    std::vector<ServiceMessage> messages;

private:
    DataSyncClientIPC m_pipes;
};

class SyncServiceProcess : public ::testing::Test
{
protected:
    bool WaitForLog(const std::string &text, std::chrono::milliseconds timeout = 20s)
    {
        return CorTest::WaitUntil([&] { return home.ServiceLog().find(text) != std::string::npos; }, timeout);
    }

    CorTest::ServiceProcessHome home;
};

TEST_F(SyncServiceProcess, AnswersTheHandshakeAndGetStateAndRunsARefreshAgainstTheStandin)
{
    TrayEnd tray(home.RequestPipeName());
    ASSERT_TRUE(home.Controller().Start()) << home.Controller().GetLastErrorCode();
    ASSERT_TRUE(tray.ConnectWhenAlive()) << home.ServiceLog();

    size_t mark = tray.messages.size();
    ASSERT_TRUE(tray.Pipes().SendRequest(Pipe::MakeRequest(Pipe::kHandshakeRequest)));
    ASSERT_TRUE((tray.WaitForCode(Pipe::kHandshakeAnswered, mark)).has_value()) << home.ServiceLog();
    EXPECT_EQ(tray.CodesAmong(mark, {Pipe::kHandshakeAnswered}), std::vector<int32_t>{Pipe::kHandshakeAnswered});

    // "get state": the client connection's state, then the Internet state as this machine has it.
    mark = tray.messages.size();
    ASSERT_TRUE(tray.Pipes().SendGetStateRequest());
    const auto state = tray.WaitForStateAnswer(mark);
    ASSERT_TRUE(state.has_value());
    unsigned long flags = 0;
    EXPECT_EQ(state->second == Pipe::kInternetConnected, Os::InternetGetConnectedState(&flags, 0));
    EXPECT_EQ(state->second == Pipe::kInternetConnected || state->second == 0, true) << state->second;

    mark = tray.messages.size();
    const TString uri = TString::fromUtf8(CorTest::ServiceProcessHome::kTextDataSource);
    ASSERT_TRUE(tray.Pipes().SendRefreshDataSourceRequest(uri, 0, boost::posix_time::minutes(15)));
    const std::optional<ServiceMessage> started = tray.WaitForCode(Pipe::kRefreshStarted, mark);
    ASSERT_TRUE(started.has_value()) << home.ServiceLog();
    EXPECT_EQ(MemberText(*started, Pipe::kDataSourceUriKey), uri);
    EXPECT_NO_THROW(TimeFromString(MemberText(*started, Pipe::kCreationTimeKey)));
    const std::optional<ServiceMessage> completed = tray.WaitForCode(Pipe::kRefreshCompleted, mark);
    ASSERT_TRUE(completed.has_value()) << home.ServiceLog();
    EXPECT_EQ(MemberText(*completed, Pipe::kDataSourceUriKey), uri);
    EXPECT_EQ(tray.CodesAmong(mark, {Pipe::kRefreshStarted, Pipe::kRefreshCompleted, Pipe::kRefreshFailed}),
        (std::vector<int32_t>{Pipe::kRefreshStarted, Pipe::kRefreshCompleted}));
    // The refresh really ran: the stand-in holds the extract the service's engine uploaded.
    const std::vector<CorStandin::PublishedExtract> extracts = home.Standin().Model().PublishedExtracts();
    ASSERT_EQ(extracts.size(), 1u);
    EXPECT_EQ(extracts[0].dataSourceUri, CorTest::ServiceProcessHome::kTextDataSource);
    EXPECT_FALSE(extracts[0].bytes.empty());

    // After replies from the service the client connection is up.
    mark = tray.messages.size();
    ASSERT_TRUE(tray.Pipes().SendGetStateRequest());
    const auto stateAfter = tray.WaitForStateAnswer(mark);
    ASSERT_TRUE(stateAfter.has_value());
    EXPECT_EQ(stateAfter->first, Pipe::kClientConnectionUp);
}

// The service manager polls a stop ten times 200 ms apart: the service has gone by then, and the
// tray saw both pipes close.
TEST_F(SyncServiceProcess, StopsOnSigtermWithinTheControllersPollsAndClosesBothPipes)
{
    TrayEnd tray(home.RequestPipeName());
    ASSERT_TRUE(home.Controller().Start());
    ASSERT_TRUE(tray.ConnectWhenAlive()) << home.ServiceLog();
    ASSERT_TRUE(tray.Pipes().SendRequest(Pipe::MakeRequest(Pipe::kHandshakeRequest)));
    ASSERT_TRUE((tray.WaitForCode(Pipe::kHandshakeAnswered)).has_value());
    const uint32_t processId = home.ServicePid();
    ASSERT_NE(processId, 0u);

    home.Controller().Stop();
    EXPECT_FALSE(home.Controller().IsRunning()) << "still running after the controller's polls";
    EXPECT_EQ(home.ServicePid(), 0u);
    EXPECT_TRUE(CorTest::WaitUntil([&] { return tray.gone == 1 && tray.channelClosed == 1; }, 10s));
    EXPECT_TRUE(WaitForLog("Service: stopping on signal 15"));
    EXPECT_EQ(home.ServiceLog().find("did not end in time"), std::string::npos) << "cut short, not stopped";
}

// A killed service leaves its sockets behind: the tray sees both pipes close, and the next start
// listens on the request pipe's name again.
TEST_F(SyncServiceProcess, AKilledServiceClosesBothPipesAndTheNextStartServesAgain)
{
    TrayEnd tray(home.RequestPipeName());
    ASSERT_TRUE(home.Controller().Start());
    ASSERT_TRUE(tray.ConnectWhenAlive()) << home.ServiceLog();
    const uint32_t processId = home.ServicePid();
    ASSERT_NE(processId, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(processId), SIGKILL), 0);
    ASSERT_TRUE(CorTest::WaitUntil([&] { return tray.gone == 1 && tray.channelClosed == 1; }, 10s));
    EXPECT_FALSE(tray.Pipes().IsConnected());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return !home.Controller().IsRunning(); }, 10s));

    ASSERT_TRUE(home.Controller().Start()) << home.Controller().GetLastErrorCode();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return tray.alive == 2; }, 60s)) << home.ServiceLog();
    ASSERT_TRUE(tray.ConnectWhenAlive());
    const size_t mark = tray.messages.size();
    ASSERT_TRUE(tray.Pipes().SendRequest(Pipe::MakeRequest(Pipe::kHandshakeRequest)));
    EXPECT_TRUE((tray.WaitForCode(Pipe::kHandshakeAnswered, mark)).has_value());
}

// A raw connection to the request pipe: frames in any pieces are read whole; what is no request
// is ignored and the connection stays; an oversize length drops the connection, logged.
TEST_F(SyncServiceProcess, ReadsSplitAndJoinedFramesIgnoresWhatIsNoRequestAndDropsAnOversizeLength)
{
    TrayEnd tray(home.RequestPipeName());
    ASSERT_TRUE(home.Controller().Start());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return tray.alive > 0; }, 60s)) << home.ServiceLog();

    QLocalSocket raw;
    raw.connectToServer(PrivateSocketPath(home.RequestPipeName()));
    ASSERT_TRUE(raw.waitForConnected(5000)) << raw.errorString().toStdString();
    DataStreamFrameReader replies(Pipe::MaxFrameBytes());
    std::vector<int32_t> answered;
    const auto readReplies = [&] {
        replies.Append(raw.readAll());
        QString text;
        while (replies.TakeFrame(text)) {
            // Only the handshake's answers and refreshes count: the hub's own events come when they come.
            const int32_t code = ReadServiceMessage(TString::fromQString(text)).code;
            if (code == Pipe::kHandshakeAnswered || code == Pipe::kRefreshStarted)
                answered.push_back(code);
        }
    };
    const auto write = [&](const QByteArray &bytes) {
        raw.write(bytes);
        raw.flush();
        CorTest::WaitUntil([&] { return raw.bytesToWrite() == 0; }, 5s);
    };
    const QByteArray handshake = EncodeDataStreamFrame(Pipe::MakeRequest(Pipe::kHandshakeRequest).toQString());
    const auto frame = [](const char *text) { return EncodeDataStreamFrame(QString::fromUtf8(text)); };
    const struct
    {
        const char *name;
        std::vector<QByteArray> writes;
        std::vector<int32_t> answers;
    } cases[] = {
        {"a handshake split inside its length and its text",
            {handshake.left(2), handshake.mid(2, 9), handshake.mid(11)}, {Pipe::kHandshakeAnswered}},
        {"two handshakes in one write", {handshake + handshake}, {Pipe::kHandshakeAnswered, Pipe::kHandshakeAnswered}},
        {"not JSON, an array, no kind, an unknown kind, then a handshake",
            {frame("not json") + frame("[1, 2]") + frame("{\"other\": 1}") +
                frame("{\"ipc-client-request\": \"ipc-client-reboot\"}") + handshake},
            {Pipe::kHandshakeAnswered}},
        {"refreshes the engine would take for others, then a handshake",
            {RefreshFrame(R"("ipc-dataSourceUri": "", "ipc-refesh-type": 0)") +
                RefreshFrame(R"("ipc-dataSourceUri": "sales-text", "ipc-refesh-type": 7)") +
                RefreshFrame(R"("ipc-dataSourceUri": "sales-text", "ipc-refesh-type": "full")") +
                RefreshFrame(R"("ipc-dataSourceUri": "sales-text")") +
                RefreshFrame(
                    R"("ipc-dataSourceUri": "sales-text", "ipc-refesh-type": 0, "ipc-time-duration": "soon")") +
                RefreshFrame(
                    R"("ipc-dataSourceUri": "sales-text", "ipc-refesh-type": 0, "ipc-time-duration": "-00:00:01")") +
                handshake},
            {Pipe::kHandshakeAnswered}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        answered.clear();
        for (const QByteArray &piece : row.writes)
            write(piece);
        EXPECT_TRUE(CorTest::WaitUntil(
            [&] {
                readReplies();
                return answered.size() >= row.answers.size();
            },
            20s));
        EXPECT_EQ(answered, row.answers);
    }
    // No refresh was started by the refused requests.
    EXPECT_TRUE(home.Standin().Model().PublishedExtracts().empty());

    write(QByteArray("\x04\x00\x00\x02", 4) + QByteArray(16, 'x'));
    EXPECT_TRUE(CorTest::WaitUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 10s));
    EXPECT_TRUE(WaitForLog("a message of 67108866 bytes is beyond the limit of 67108864 bytes or not text; the "
                           "connection is dropped"));
    // The service goes on serving others.
    ASSERT_TRUE(tray.ConnectWhenAlive());
    const size_t mark = tray.messages.size();
    ASSERT_TRUE(tray.Pipes().SendRequest(Pipe::MakeRequest(Pipe::kHandshakeRequest)));
    EXPECT_TRUE((tray.WaitForCode(Pipe::kHandshakeAnswered, mark)).has_value());
}

// The pipes' names are predictable: a process of another user (here with CAP_DAC_OVERRIDE, past
// the private folder) that connects to the request pipe or listens on the notification pipe is
// dropped by the service.
TEST_F(SyncServiceProcess, APeerOfAnotherUserIsRefusedOnEitherPipe)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to drop a helper to another user (CI runs as root)";
    ASSERT_TRUE(Os::PrivateSockets::EnsurePrivateFolder(Os::NamedEvent::GetBaseFolder()));
    const QString notificationPath =
        PrivateSocketPath(home.RequestPipeName() + TString(Pipe::kNotificationPipeSuffix).toQString());
    QProcess fakeTray;
    fakeTray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fakeTray.start(QString::fromStdString(CorTest::FromProgramFolder(COR_FOREIGN_PEER_PROGRAM)),
        {notificationPath, QStringLiteral("1"), QStringLiteral("listen")});
    ASSERT_TRUE(fakeTray.waitForStarted(5000));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return QFile::exists(notificationPath); }, 10s));
    ASSERT_TRUE(home.Controller().Start());
    ASSERT_TRUE(WaitForLog("the notification pipe is served by another user; disconnected", 60s)) << home.ServiceLog();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return fakeTray.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(fakeTray.exitCode(), 0) << "it served the notification pipe";

    QProcess intruder;
    intruder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    intruder.start(QString::fromStdString(CorTest::FromProgramFolder(COR_FOREIGN_PEER_PROGRAM)),
        {PrivateSocketPath(home.RequestPipeName()), QStringLiteral("1")});
    ASSERT_TRUE(intruder.waitForStarted(5000));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return intruder.state() == QProcess::NotRunning; }, 20s));
    // The service may drop it before its frame goes out (the helper then exits 2): the log line
    // below tells that it reached the pipe and was refused.
    EXPECT_TRUE(WaitForLog("a connection of another user to the request pipe was dropped"));
    EXPECT_EQ(home.ServiceLog().find("the tray connected to the request pipe"), std::string::npos);

    // The user's own tray is served once it listens.
    TrayEnd tray(home.RequestPipeName());
    ASSERT_TRUE(tray.ConnectWhenAlive()) << home.ServiceLog();
    ASSERT_TRUE(tray.Pipes().SendRequest(Pipe::MakeRequest(Pipe::kHandshakeRequest)));
    EXPECT_TRUE((tray.WaitForCode(Pipe::kHandshakeAnswered)).has_value());
}

// A connection of the user holds a frame buffer of up to the frame cap: the request pipe takes a few
// at once (the tray needs one or two), refuses one beyond them with a log line, and takes one
// again when another has gone.
TEST_F(SyncServiceProcess, RefusesARequestConnectionBeyondTheFewItServesAtOnceAndLogsIt)
{
    TrayEnd tray(home.RequestPipeName());
    ASSERT_TRUE(home.Controller().Start());
    ASSERT_TRUE(CorTest::WaitUntil([&] { return tray.alive > 0; }, 60s)) << home.ServiceLog();
    const QByteArray handshake = EncodeDataStreamFrame(Pipe::MakeRequest(Pipe::kHandshakeRequest).toQString());
    // Whether the service answers the handshake on the connection.
    const auto answers = [&](QLocalSocket &socket) {
        socket.write(handshake);
        socket.flush();
        DataStreamFrameReader replies(Pipe::MaxFrameBytes());
        return CorTest::WaitUntil(
                   [&] {
                       replies.Append(socket.readAll());
                       QString text;
                       while (replies.TakeFrame(text)) {
                           if (ReadServiceMessage(TString::fromQString(text)).code == Pipe::kHandshakeAnswered)
                               return true;
                       }
                       return socket.state() != QLocalSocket::ConnectedState;
                   },
                   20s) &&
            socket.state() == QLocalSocket::ConnectedState;
    };
    std::vector<std::unique_ptr<QLocalSocket>> held;
    for (int index = 0; index < 4; ++index) {
        held.push_back(std::make_unique<QLocalSocket>());
        held.back()->connectToServer(PrivateSocketPath(home.RequestPipeName()));
        ASSERT_TRUE(held.back()->waitForConnected(5000));
        ASSERT_TRUE(answers(*held.back())) << "connection " << index + 1 << " is not served";
    }
    QLocalSocket beyond;
    beyond.connectToServer(PrivateSocketPath(home.RequestPipeName()));
    beyond.waitForConnected(5000);
    EXPECT_TRUE(CorTest::WaitUntil([&] { return beyond.state() == QLocalSocket::UnconnectedState; }, 10s))
        << "a fifth connection is held";
    EXPECT_TRUE(WaitForLog("a request connection was refused: 4 are open")) << home.ServiceLog();

    held.front()->disconnectFromServer();
    held.erase(held.begin());
    ASSERT_TRUE(CorTest::WaitUntil(
        [&] { return home.ServiceLog().find("a request connection closed") != std::string::npos; }, 10s));
    QLocalSocket again;
    again.connectToServer(PrivateSocketPath(home.RequestPipeName()));
    ASSERT_TRUE(again.waitForConnected(5000));
    EXPECT_TRUE(answers(again)) << "a connection after one closed is not served";
}

} // namespace
