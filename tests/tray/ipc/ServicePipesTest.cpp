// The tray program's end of the service pipes over real local sockets of the test's own private
// folder, the test playing the service: requests out, frames back in any pieces, the notification
// pipe's connections, and peers that must be refused.
#include "tray/ipc/DataSyncClientIPC.h"
#include "tray/ipc/PrivateLocalSockets.h"
#include "tray/ipc/ServicePipeMessages.h"

#include "platform/os/PrivateSockets.h"
#include "sync/core/Logger.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/sync/hub/CoreApplication.h"

#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace VizoRuze;
using namespace std::chrono_literals;

namespace {

// The log's file name under Logger. SetUpTestSuite opens it and Log() finds it again by the same
// name, so both must use this constant.
const TString kServicePipesLog(u"service-pipes-test.txt");

// The service's side as the test plays it: the request pipe's server and its accepted connection.
class PipeStubService
{
public:
    // Listening starts in the constructor, so a stub made before ConnectToService is there to be
    // found. The result is only kept: a test that depends on it asks IsListening().
    explicit PipeStubService(const QString &name) { m_listening = ListenPrivately(m_server, name); }

    bool IsListening() const { return m_listening; }
    QLocalSocket *Accept()
    {
        // Both ends of the pipe live in this one thread, so the wait has to let events run. A
        // blocking wait here would also stop the tray's end from connecting.
        if (!CorTest::WaitUntil([this] { return m_server.hasPendingConnections(); }, 10s))
            return nullptr;
        // The socket is a child of m_server, which deletes it. Callers only borrow the pointer and
        // must not use it once the stub is gone.
        m_connection = m_server.nextPendingConnection();
        return m_connection;
    }
    void Write(const QByteArray &bytes)
    {
        // Accept() must have succeeded before, as m_connection is null until then.
        m_connection->write(bytes);
        m_connection->flush();
        // Returns once the bytes have left Qt's buffer, or after 5 s. Without this wait two pieces
        // of a frame could leave together and the split a test wants would be lost.
        CorTest::WaitUntil([this] { return m_connection->bytesToWrite() == 0; }, 5s);
    }
    // The requests received so far.
    std::vector<QString> Received()
    {
        // Each call takes what has arrived since the last one. A frame still incomplete stays in
        // m_reader and is finished by a later call, so this can be polled.
        m_reader.Append(m_connection->readAll());
        QString text;
        while (m_reader.TakeFrame(text))
            m_received.push_back(text);
        // The list grows over the stub's whole life: a second call returns the earlier requests
        // again, followed by the new ones.
        return m_received;
    }

private:
    QLocalServer m_server;
    QLocalSocket *m_connection = nullptr;
    DataStreamFrameReader m_reader{ServicePipe::MaxFrameBytes()};
    std::vector<QString> m_received;
    bool m_listening = false;
};

// What the tray's end told.
struct PipeSignals
{
    // Made right after the client and before ConnectToService or any connection to the
    // notification pipe, so that the first signal is counted too. The lambdas hold this object's
    // address, so a copy of it would not be updated.
    explicit PipeSignals(DataSyncClientIPC &pipes)
    {
        QObject::connect(&pipes, &DataSyncClientIPC::SvcChannelIsConnected, [this] { ++channelConnected; });
        QObject::connect(&pipes, &DataSyncClientIPC::SvcChannelIsDisconnected, [this] { ++channelDisconnected; });
        QObject::connect(&pipes, &DataSyncClientIPC::SvcChannelResponseReceived,
            [this](const TString &payload) { responses.push_back(payload.toUtf8()); });
        QObject::connect(
            &pipes, &DataSyncClientIPC::SvcNotificationPipeIsConnected, [this] { ++notificationConnected; });
        QObject::connect(
            &pipes, &DataSyncClientIPC::SvcNotificationPipeIsDisconnected, [this] { ++notificationDisconnected; });
    }

    // Counts, not flags: a test can tell a second connection from the first, and a signal told
    // twice from one told once.
    int channelConnected = 0;
    int channelDisconnected = 0;
    int notificationConnected = 0;
    int notificationDisconnected = 0;
    std::vector<std::string> responses;
};

// Code 2 gives {"ipc-notification": 2}. The responses are compared with this text character by
// character, the blank after the colon included, so the tray has to hand a message on as it came.
std::string NotificationFrameText(int code)
{
    return "{\"ipc-notification\": " + std::to_string(code) + "}";
}

// The same text as it travels: a 4-byte length, then the encoded text. The cuts the tests make
// count from the start of that length.
QByteArray NotificationFrame(int code)
{
    return EncodeDataStreamFrame(QString::fromStdString(NotificationFrameText(code)));
}

// gtest builds this fixture anew for each test, so every test has its own folder for the sockets,
// and the one pipe name can serve them all without a socket file of one test reaching the next.
class ServicePipes : public ::testing::Test
{
protected:
    // Local sockets and timers need an application object, so it comes first. The static makes the
    // logger start once per process, even when the suite is repeated.
    static void SetUpTestSuite()
    {
        CorTest::CoreApplication();
        static const bool initialised = [] {
            Logger::Init(kServicePipesLog, TString(), TString());
            return true;
        }();
        (void)initialised;
    }

    // The log is opened once for all tests here, so it may hold lines of earlier ones. Finding a
    // text proves something only if no other test causes it.
    static std::string Log() { return CorTest::ReadOpenLogFile(Logger::GetLogFilePath(kServicePipesLog).StdPath()); }

    // A connection to the notification pipe, as the service makes one.
    std::unique_ptr<QLocalSocket> ConnectNotification(DataSyncClientIPC &pipes)
    {
        // The caller owns the socket, and letting it go closes the connection. Being connected at
        // this end does not mean that the tray has dealt with it yet, so tests wait for
        // notificationConnected afterwards.
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(PrivateSocketPath(pipes.GetNotificationPipeName()));
        EXPECT_TRUE(socket->waitForConnected(3000)) << socket->errorString().toStdString();
        return socket;
    }

    // Must be declared before m_eventFolder, whose value is made from its path. Destruction runs
    // the other way round, so the variable is restored before the folder object goes.
    CorTest::TempDir m_events;
    CorTest::ScopedEnv m_eventFolder{"CORSYNC_EVENT_DIR", (m_events.Path().StdPath() / "events").c_str()};
    // The request pipe's name, and the stem of the notification pipe's, which adds the suffix
    // -svcNotifPipe.
    const QString m_name = QStringLiteral("Corvane Online sync service-{pipes-test}");
};

TEST_F(ServicePipes, RequestsGoOutAsFramesAndEveryReplyComesBackInWhateverPiecesItArrives)
{
    // The service listens first because ConnectToService finds nothing otherwise, as the test of a
    // pipe that is down shows.
    PipeStubService service(m_name);
    ASSERT_TRUE(service.IsListening());
    DataSyncClientIPC pipes(m_name);
    PipeSignals told(pipes);
    pipes.ConnectToService();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return pipes.IsConnected(); }, 10s));
    EXPECT_EQ(told.channelConnected, 1);
    ASSERT_NE(service.Accept(), nullptr);

    // The four requests go out without waiting for a reply to any, so the stub may get them in one
    // read and has to part them by their lengths.
    EXPECT_TRUE(pipes.SendRequest(ServicePipe::MakeRequest(ServicePipe::kHandshakeRequest)));
    EXPECT_TRUE(pipes.SendGetStateRequest());
    EXPECT_TRUE(pipes.SendDownloadDataSourcesRequest());
    EXPECT_TRUE(pipes.SendRefreshDataSourceRequest(TString(u"corvane://s/7"), 0, boost::posix_time::minutes(15)));
    // The condition itself does the reading: each Received() takes in what has come.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return service.Received().size() == 4; }, 10s));
    const std::vector<QString> requests = service.Received();
    // The expected texts come from the same builders the requests do, so this checks that each
    // call sends the right kind, whole and in order, not the wording of a request.
    EXPECT_EQ(requests[0], ServicePipe::MakeRequest(ServicePipe::kHandshakeRequest).toQString());
    EXPECT_EQ(requests[1], ServicePipe::MakeRequest(ServicePipe::kGetStateRequest).toQString());
    EXPECT_EQ(requests[2], ServicePipe::MakeRequest(ServicePipe::kDownloadDataSourcesRequest).toQString());
    EXPECT_EQ(requests[3],
        ServicePipe::MakeRefreshRequest(TString(u"corvane://s/7"), 0, boost::posix_time::minutes(15)).toQString());

    const QByteArray two = NotificationFrame(2);
    const QByteArray three = NotificationFrame(3);
    // The cuts fall in different places. left(9) is the 4 length bytes and 5 bytes of text,
    // left(2) is half of the length itself, and left(5) after a whole frame is the next length and
    // a single byte.
    const struct
    {
        const char *name;
        std::vector<QByteArray> writes;
        std::vector<std::string> responses;
    } cases[] = {
        {"two frames in one write", {two + three}, {NotificationFrameText(2), NotificationFrameText(3)}},
        {"one frame in two writes", {two.left(9), two.mid(9)}, {NotificationFrameText(2)}},
        {"the length split", {three.left(2), three.mid(2)}, {NotificationFrameText(3)}},
        {"a frame and a half, then the rest", {two + three.left(5), three.mid(5)},
            {NotificationFrameText(2), NotificationFrameText(3)}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Forgets the previous row's responses, which would otherwise satisfy the wait at once.
        told.responses.clear();
        for (const QByteArray &piece : row.writes) {
            service.Write(piece);
            // Lets the tray read this piece before the next is written. Otherwise both could be
            // read together and the reader would never hold a partial frame.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // At least as many, not exactly as many: a surplus response then shows in the comparison
        // below instead of as a timeout.
        EXPECT_TRUE(CorTest::WaitUntil([&] { return told.responses.size() >= row.responses.size(); }, 10s));
        EXPECT_EQ(told.responses, row.responses);
    }
    // No row's pieces were taken for a broken frame, which would have dropped the pipe.
    EXPECT_EQ(told.channelDisconnected, 0);
}

// A part of a frame waits in the buffer while the GUI thread goes on; the service's end then tells
// the disconnect and the part is never taken for a message.
TEST_F(ServicePipes, AFrameCutByTheServicesEndYieldsNothingAndTellsTheDisconnect)
{
    PipeStubService service(m_name);
    DataSyncClientIPC pipes(m_name);
    PipeSignals told(pipes);
    pipes.ConnectToService();
    QLocalSocket *connection = service.Accept();
    ASSERT_NE(connection, nullptr);
    // Shows whether the thread is free. At 10 ms a tick, three ticks take about 30 ms, while a
    // reader blocking for a second would hold them back beyond the 900 ms allowed.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    // The 4 length bytes and the first 8 bytes of text: the reader knows how much is to come and
    // has to keep what it has.
    service.Write(NotificationFrame(3).left(12));
    // The reader used to wait up to a second for the rest, holding the GUI thread.
    EXPECT_TRUE(CorTest::WaitUntil([&] { return ticks >= 3; }, 900ms));
    EXPECT_TRUE(told.responses.empty());
    connection->disconnectFromServer();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.channelDisconnected == 1; }, 10s));
    EXPECT_TRUE(told.responses.empty());
    EXPECT_FALSE(pipes.IsConnected());
    // After the service's end a request is turned down by its return value, not queued for a later
    // connection.
    EXPECT_FALSE(pipes.SendGetStateRequest());
}

TEST_F(ServicePipes, AnOversizeLengthDropsThePipeWithALogLineAfterTheFramesBeforeIt)
{
    // 0x04000002 is 67108866, two bytes more than the limit of 67108864. The size is given because
    // the bytes hold zeros, at which a plain C string would end after the first byte.
    const QByteArray oversize("\x04\x00\x00\x02", 4);
    {
        PipeStubService service(m_name);
        DataSyncClientIPC pipes(m_name);
        PipeSignals told(pipes);
        pipes.ConnectToService();
        ASSERT_NE(service.Accept(), nullptr);
        // Only 64 bytes follow a length that promises over 67 million, so the drop must come from
        // the length alone. The good frame in front must still be delivered, although all three
        // may arrive in one read.
        service.Write(NotificationFrame(6) + oversize + QByteArray(64, 'x'));
        ASSERT_TRUE(CorTest::WaitUntil([&] { return told.channelDisconnected == 1; }, 10s));
        EXPECT_EQ(told.responses, std::vector<std::string>{NotificationFrameText(6)});
        EXPECT_FALSE(pipes.IsConnected());
    }
    {
        // The block above has ended its client, so this one can listen under the same notification
        // pipe name. No request server is needed here.
        DataSyncClientIPC pipes(m_name);
        PipeSignals told(pipes);
        std::unique_ptr<QLocalSocket> notification = ConnectNotification(pipes);
        ASSERT_TRUE(CorTest::WaitUntil([&] { return told.notificationConnected == 1; }, 10s));
        notification->write(NotificationFrame(1) + oversize);
        notification->flush();
        ASSERT_TRUE(CorTest::WaitUntil([&] { return told.notificationDisconnected == 1; }, 10s));
    }
    const std::string log = Log();
    const std::string line = "a message of 67108866 bytes is beyond the limit of 67108864 bytes or not text; the "
                             "connection is dropped";
    // The colon right after the name keeps the two searches apart: the notification pipe's line
    // has its suffix there and cannot pass for the request pipe's.
    EXPECT_NE(log.find("Pipe " + m_name.toStdString() + ": " + line), std::string::npos) << log;
    EXPECT_NE(log.find("Pipe " + m_name.toStdString() + "-svcNotifPipe: " + line), std::string::npos) << log;
}

// Whatever the service writes on the notification pipe is read and dropped; only its connection
// counts, and the newest replaces the one before without telling a stop.
TEST_F(ServicePipes, ANewNotificationConnectionReplacesTheOldOneAndOnlyItsEndTellsAStop)
{
    // The client listens on the notification pipe from its construction on. ConnectToService
    // concerns the request pipe only and is not called here.
    DataSyncClientIPC pipes(m_name);
    PipeSignals told(pipes);
    std::unique_ptr<QLocalSocket> first = ConnectNotification(pipes);
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.notificationConnected == 1; }, 10s));
    first->write(NotificationFrame(1));
    first->flush();
    // The first connection is still open here, so its closing below is the tray's doing.
    std::unique_ptr<QLocalSocket> second = ConnectNotification(pipes);
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.notificationConnected == 2; }, 10s));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return first->state() == QLocalSocket::UnconnectedState; }, 10s))
        << "the replaced connection is closed";
    // The replacement is told as a second connect only. A stop told for the old socket would make
    // the service look gone while its new connection is up.
    EXPECT_EQ(told.notificationDisconnected, 0);
    second->write(NotificationFrame(1));
    second->flush();
    // Nothing signals that bytes were dropped, so the tray just gets some time to read them before
    // the checks.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(told.responses.empty()) << "nothing of the notification pipe is a response";
    EXPECT_TRUE(pipes.IsNotificationPipeConnected());
    second->disconnectFromServer();
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.notificationDisconnected == 1; }, 10s));
    EXPECT_FALSE(pipes.IsNotificationPipeConnected());
}

TEST_F(ServicePipes, ListensOnANotificationPipeNameLeftByADeadInstance)
{
    // bind() creates the socket file but not its folder, and no client of this test has run yet to
    // make one.
    ASSERT_TRUE(Os::PrivateSockets::EnsurePrivateFolder((m_events.Path().StdPath() / "events").string()));
    // Has to be exactly the path the client will listen on, so it is built from the same name,
    // suffix and function.
    const std::string stale =
        PrivateSocketPath(m_name + TString(ServicePipe::kNotificationPipeSuffix).toQString()).toStdString();
    // A socket bound and never removed, as a crashed tray leaves it.
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed, and strncpy below leaves out the last byte, so the path always ends with a zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    ::close(dead);
    // Closing the descriptor left the file in place, and a plain bind to that path would fail with
    // the address in use. The client has to clear it before it can listen.
    DataSyncClientIPC pipes(m_name);
    PipeSignals told(pipes);
    // Nobody listens on the dead socket, so a connection to it would be refused: success here
    // means that the client has taken the path over.
    std::unique_ptr<QLocalSocket> notification = ConnectNotification(pipes);
    EXPECT_TRUE(CorTest::WaitUntil([&] { return told.notificationConnected == 1; }, 10s));
}

TEST_F(ServicePipes, ARequestWhileThePipeIsDownWritesNothingAndReportsNothing)
{
    DataSyncClientIPC pipes(m_name);
    PipeSignals told(pipes);
    // There is no server yet. The failed attempt must leave both counters at 0: a pipe that never
    // was up is not told as disconnected.
    pipes.ConnectToService();
    EXPECT_FALSE(pipes.IsConnected());
    EXPECT_FALSE(pipes.SendRefreshDataSourceRequest(TString(u"corvane://s/1"), 0, boost::posix_time::minutes(15)));
    // A server that turns up later is not joined by itself during these 50 ms, and the next
    // request does not connect either.
    PipeStubService service(m_name);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(pipes.SendGetStateRequest());
    EXPECT_EQ(told.channelConnected, 0);
    EXPECT_EQ(told.channelDisconnected, 0);
}

// The helper, dropped to another user, connects to the tray's notification pipe once and ends.
void RunForeignNotificationPeer(const DataSyncClientIPC &pipes)
{
    QProcess intruder;
    intruder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    intruder.start(QString::fromStdString(CorTest::FromProgramFolder(COR_FOREIGN_PEER_PROGRAM)),
        {PrivateSocketPath(pipes.GetNotificationPipeName()), QStringLiteral("1")});
    ASSERT_TRUE(intruder.waitForStarted(5000));
    // waitForFinished would block this thread, and with it the tray's end, which has to run to
    // drop the peer.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return intruder.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(intruder.exitCode(), 0) << "it reached the notification pipe";
}

// The pipes' names are predictable: a process of another user that reaches either socket (here with
// CAP_DAC_OVERRIDE, past the private folder and the server's access option) is dropped and heard
// by nobody.
TEST_F(ServicePipes, APeerOfAnotherUserIsRefusedOnEitherPipe)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to drop a helper to another user (CI runs as root)";
    DataSyncClientIPC pipes(m_name);
    PipeSignals told(pipes);
    // A failed ASSERT in the helper function leaves only that function, so the caller has to check
    // for it to stop as well.
    ASSERT_NO_FATAL_FAILURE(RunForeignNotificationPeer(pipes));
    EXPECT_EQ(told.notificationConnected, 0);
    EXPECT_FALSE(pipes.IsNotificationPipeConnected());

    // The roles are turned round: now the helper listens on the request pipe's path and the tray
    // is the one that connects.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString requestPath = PrivateSocketPath(m_name);
    server.start(QString::fromStdString(CorTest::FromProgramFolder(COR_FOREIGN_PEER_PROGRAM)),
        {requestPath, QStringLiteral("1"), QStringLiteral("listen")});
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(CorTest::WaitUntil(
        [&] {
            // Tried again on each poll, because a started process need not be listening yet. A
            // refusal raises no connected signal, so the log line tells when the tray has met the
            // foreign server.
            pipes.ConnectToService();
            return Log().find("served by another user") != std::string::npos;
        },
        20s));
    ASSERT_TRUE(CorTest::WaitUntil([&] { return server.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(server.exitCode(), 0) << "it served the request pipe";
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(pipes.IsConnected());
    EXPECT_EQ(told.channelConnected, 0);
    EXPECT_TRUE(told.responses.empty()) << "the intruder's frame was not read";
    EXPECT_FALSE(pipes.SendGetStateRequest());
    const std::string log = Log();
    EXPECT_NE(log.find("a connection of another user to the notification pipe was dropped"), std::string::npos);
    EXPECT_NE(log.find("the request pipe is served by another user; disconnected"), std::string::npos);
}

// Whoever connects to the notification pipe is checked before the service's link goes: a process
// of another user (here with CAP_DAC_OVERRIDE) that connects while the service is linked is
// dropped, and the service's link stays, without a stop told.
TEST_F(ServicePipes, AConnectionOfAnotherUserToTheNotificationPipeLeavesTheServicesLinkInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to drop a helper to another user (CI runs as root)";
    DataSyncClientIPC pipes(m_name);
    PipeSignals told(pipes);
    // This connection is made by the test's own process, thus by the tray's user, and is accepted
    // as the service's.
    std::unique_ptr<QLocalSocket> service = ConnectNotification(pipes);
    ASSERT_TRUE(CorTest::WaitUntil([&] { return told.notificationConnected == 1; }, 10s));

    ASSERT_NO_FATAL_FAILURE(RunForeignNotificationPeer(pipes));
    // Gives a wrongly cut link time to show at the service's end before its state is checked.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_EQ(service->state(), QLocalSocket::ConnectedState) << "the service's link was cut";
    EXPECT_TRUE(pipes.IsNotificationPipeConnected());
    EXPECT_EQ(told.notificationConnected, 1);
    EXPECT_EQ(told.notificationDisconnected, 0);
    // It is still the link that tells the stop.
    service->disconnectFromServer();
    EXPECT_TRUE(CorTest::WaitUntil([&] { return told.notificationDisconnected == 1; }, 10s));
}

} // namespace
