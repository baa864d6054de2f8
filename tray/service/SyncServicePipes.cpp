/*
 * Serves the request pipe and keeps a client link to the tray's notification pipe. Accepted
 * request connections live in m_connections, each with its own frame reader; their frames leave
 * through RequestReceived, and both replies and broadcasts are written back to these connections.
 * The notification socket carries no messages: it is only connected, checked and, when lost, tried
 * again by a timer. Listen comes first, then StartNotificationLink, and Close ends both for good.
 * Socket signals can run these methods from within one another, so members are checked again after
 * calls that may emit.
 */
#include "tray/service/SyncServicePipes.h"

#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "tray/ipc/DataStreamFrames.h"
#include "tray/ipc/PrivateLocalSockets.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <vector>

namespace VizoRuze {

namespace {

// The pause between attempts to reach the notification pipe: about one a second while there is no
// link.
constexpr int kNotificationRetryMilliseconds = 1000;

TString ServicePipeText(const char16_t *format, const QString &name)
{
    return TFormatString(format).arg(TString::fromQString(name)).str();
}

// True means that the socket took the whole frame into its buffer, not that the tray has read it.
// The flush passes on what it can without blocking.
bool WriteFrame(QLocalSocket &socket, const TString &jsonText)
{
    const QByteArray frame = EncodeDataStreamFrame(jsonText.toQString());
    const bool written = socket.write(frame) == frame.size();
    socket.flush();
    return written;
}

} // namespace

// The notification pipe's name is derived from the request pipe's: "abc" gives "abc-svcNotifPipe".
// Both sides have to use the same base name to meet.
SyncServicePipes::SyncServicePipes(const QString &requestPipeName, QObject *parent)
    : QObject(parent)
    , m_requestPipeName(requestPipeName)
    , m_notificationPipeName(requestPipeName + TString(ServicePipe::kNotificationPipeSuffix).toQString())
{
    m_retryTimer.setInterval(kNotificationRetryMilliseconds);
    connect(&m_retryTimer, &QTimer::timeout, this, &SyncServicePipes::TryNotificationLink);
}

SyncServicePipes::~SyncServicePipes()
{
    Close();
}

bool SyncServicePipes::Listen()
{
    m_server = new QLocalServer(this);
    // Connected before listening starts, so that no early connection goes unannounced.
    connect(m_server, &QLocalServer::newConnection, this, &SyncServicePipes::AcceptConnections);
    if (!ListenPrivately(*m_server, m_requestPipeName)) {
        Logger::LogError(TFormatString(u"Service %1: the request pipe cannot listen: %2")
                             .arg(TString::fromQString(m_requestPipeName))
                             .arg(TString::fromQString(m_server->errorString()))
                             .str());
        return false;
    }
    Logger::LogInfo(ServicePipeText(u"Service %1: listening on the request pipe", m_requestPipeName));
    return true;
}

void SyncServicePipes::StartNotificationLink()
{
    // The timer starts before the first attempt because that attempt may succeed within the call.
    // OnNotificationConnected then stops the timer; started afterwards, it would go on ticking
    // beside a working link.
    m_retryTimer.start();
    TryNotificationLink();
}

void SyncServicePipes::Close()
{
    if (m_closed)
        return;
    // Set first, so that anything that runs during the teardown sees the pipes as closed and opens
    // no new link.
    m_closed = true;
    m_retryTimer.stop();
    if (m_server)
        m_server->close();
    for (auto &entry : m_connections) {
        // The signals are cut before the abort, which would otherwise emit disconnected and let
        // ForgetConnection erase from the map while this loop walks it. Deletion is deferred
        // because Close may be called from a slot that one of these sockets has triggered.
        entry.first->disconnect(this);
        entry.first->abort();
        entry.first->deleteLater();
    }
    m_connections.clear();
    if (m_notificationSocket) {
        m_notificationSocket->disconnect(this);
        m_notificationSocket->abort();
        m_notificationSocket->deleteLater();
        m_notificationSocket = nullptr;
    }
    m_notificationAccepted = false;
}

bool SyncServicePipes::Reply(QLocalSocket *connection, const TString &jsonText)
{
    // The map is searched by address before the pointer is used: a connection that has gone is no
    // longer in it, and its object may already be deleted.
    if (!connection || m_connections.count(connection) == 0 || connection->state() != QLocalSocket::ConnectedState)
        return false;
    return WriteFrame(*connection, jsonText);
}

// Goes to each connected request connection, not to the notification pipe. With no tray connected
// the message is lost, as nothing is kept for later.
void SyncServicePipes::Broadcast(const TString &jsonText)
{
    for (auto &entry : m_connections) {
        if (entry.first->state() == QLocalSocket::ConnectedState)
            WriteFrame(*entry.first, jsonText);
    }
}

void SyncServicePipes::AcceptConnections()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time. A
    // refused connection is skipped with continue and does not hold up those behind it.
    while (QLocalSocket *connection = m_server->nextPendingConnection()) {
        // The pipe's name is predictable: a process of another user that reached the socket would
        // otherwise start refreshes and read every notification.
        if (m_closed || !PeerIsThisUser(*connection)) {
            if (!m_closed)
                Logger::LogWarning(ServicePipeText(
                    u"Service %1: a connection of another user to the request pipe was dropped", m_requestPipeName));
            connection->abort();
            connection->deleteLater();
            continue;
        }
        // Tested before the insertion, so the map never holds more than kMaxRequestConnections
        // entries.
        if (m_connections.size() >= kMaxRequestConnections) {
            Logger::LogWarning(TFormatString(u"Service %1: a request connection was refused: %2 are open, the most "
                                             u"it serves at once")
                                   .arg(TString::fromQString(m_requestPipeName))
                                   .arg(static_cast<int>(m_connections.size()))
                                   .str());
            connection->abort();
            connection->deleteLater();
            continue;
        }
        Logger::LogInfo(ServicePipeText(u"Service %1: the tray connected to the request pipe", m_requestPipeName));
        // The reader belongs to one connection because a frame can arrive in pieces, and the bytes
        // of two connections must not mix. The entry must exist before ReadRequests is called,
        // which ignores sockets it does not find.
        m_connections.emplace(connection, std::make_unique<DataStreamFrameReader>(ServicePipe::MaxFrameBytes()));
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] { ReadRequests(connection); });
        connect(connection, &QLocalSocket::disconnected, this, [this, connection] { ForgetConnection(connection); });
        // Bytes that came with the connection are read at once.
        ReadRequests(connection);
    }
}

void SyncServicePipes::ReadRequests(QLocalSocket *connection)
{
    const auto found = m_connections.find(connection);
    if (found == m_connections.end())
        return;
    std::vector<QString> frames;
    // The iterator is used only here, before the first emit: a slot may erase the entry and with
    // it the reader. The frames are in a local vector and outlast that.
    const bool refused = TakeSocketFrames(*connection, *found->second, m_requestPipeName, frames);
    for (const QString &frame : frames) {
        Q_EMIT RequestReceived(connection, TString::fromQString(frame));
        // A reply's slot may have closed the pipes.
        if (m_connections.count(connection) == 0)
            return;
    }
    // The abort leads to the disconnected signal, through which ForgetConnection removes the
    // entry.
    if (refused)
        connection->abort();
}

void SyncServicePipes::ForgetConnection(QLocalSocket *connection)
{
    // Erasing first makes a second call for the same socket harmless, as it finds nothing and
    // returns.
    if (m_connections.erase(connection) == 0)
        return;
    Logger::LogInfo(ServicePipeText(u"Service %1: a request connection closed", m_requestPipeName));
    connection->disconnect(this);
    // Deferred, since this runs inside a signal of the very socket that is to go.
    connection->deleteLater();
}

void SyncServicePipes::TryNotificationLink()
{
    // A socket that exists is either linked or still connecting, so a timer tick in the meantime
    // starts no second one.
    if (m_closed || m_notificationSocket)
        return;
    m_notificationSocket = new QLocalSocket(this);
    connect(m_notificationSocket, &QLocalSocket::connected, this, &SyncServicePipes::OnNotificationConnected);
    connect(m_notificationSocket, &QLocalSocket::disconnected, this, &SyncServicePipes::OnNotificationDisconnected);
    connect(m_notificationSocket, &QLocalSocket::readyRead, this, &SyncServicePipes::OnNotificationReadable);
    connect(m_notificationSocket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        // Nobody listens yet (or the tray went): the next attempt comes with the timer.
        if (m_notificationSocket && m_notificationSocket->state() == QLocalSocket::UnconnectedState &&
            !m_notificationAccepted)
            OnNotificationDisconnected();
    });
    // Comes after the signal connections because it may emit connected or errorOccurred before it
    // returns. By then m_notificationSocket can be null again, so nothing may use it after this
    // call.
    m_notificationSocket->connectToServer(PrivateSocketPath(m_notificationPipeName), QIODevice::ReadWrite);
}

void SyncServicePipes::OnNotificationConnected()
{
    if (!m_notificationSocket)
        return;
    // The tray listens there; a server of another user would learn that the service runs and
    // could pose as the tray.
    if (!PeerIsThisUser(*m_notificationSocket)) {
        Logger::LogWarning(ServicePipeText(
            u"Service %1: the notification pipe is served by another user; disconnected", m_notificationPipeName));
        // Disconnected before the abort, so OnNotificationDisconnected does not run for a link
        // that was never accepted. The timer is still going at this point and brings the next
        // attempt.
        m_notificationSocket->disconnect(this);
        m_notificationSocket->abort();
        m_notificationSocket->deleteLater();
        m_notificationSocket = nullptr;
        return;
    }
    m_notificationAccepted = true;
    m_retryTimer.stop();
    Logger::LogInfo(ServicePipeText(u"Service %1: connected to the notification pipe", m_notificationPipeName));
}

// Ends both a failed attempt and a lost link. An error and a disconnect may each lead here for the
// same socket; the second call finds a null pointer and returns.
void SyncServicePipes::OnNotificationDisconnected()
{
    if (!m_notificationSocket)
        return;
    // Only an accepted link is logged as closed, otherwise each failed attempt would add a line
    // every second.
    if (m_notificationAccepted)
        Logger::LogInfo(ServicePipeText(u"Service %1: the notification pipe closed", m_notificationPipeName));
    m_notificationSocket->disconnect(this);
    m_notificationSocket->deleteLater();
    m_notificationSocket = nullptr;
    m_notificationAccepted = false;
    // After a failed attempt the timer is usually still running, and start would begin its
    // interval afresh. After a lost link it is stopped and has to be started again.
    if (!m_closed && !m_retryTimer.isActive())
        m_retryTimer.start();
}

void SyncServicePipes::OnNotificationReadable()
{
    // The tray sends nothing here; whatever arrives is dropped unread.
    if (m_notificationSocket)
        m_notificationSocket->readAll();
}

} // namespace VizoRuze
