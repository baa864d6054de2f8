/*
 * Keeps two local-socket links between the tray program and the service. m_socket goes out to the
 * service's pipe, while m_notifServer waits for the service to connect back and m_notifSocket
 * holds the current such connection. The Send methods end in SendRequest, which writes one frame;
 * arriving bytes pass through a separate frame reader for each link, and the text of the request
 * link's frames is handed on as signals. A link counts as connected only after its peer has passed
 * the user check. The rest is driven by socket signals, which the constructor connects before
 * ConnectToService can be called.
 */
#include "tray/ipc/DataSyncClientIPC.h"

#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "tray/ipc/PrivateLocalSockets.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <QLocalServer>

#include <vector>

namespace VizoRuze {

namespace {

constexpr int kConnectMilliseconds = 1000;

// The name fills %1 and, in the overload below, the number fills %2.
TString PipeText(const char16_t *format, const QString &name)
{
    return TFormatString(format).arg(TString::fromQString(name)).str();
}

TString PipeText(const char16_t *format, const QString &name, int number)
{
    return TFormatString(format).arg(TString::fromQString(name)).arg(number).str();
}

} // namespace

// The notification pipe is set up first, so it is already listening when a service reached through
// ConnectToService wants to connect back.
DataSyncClientIPC::DataSyncClientIPC(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
    , m_notifPipeName(serverName + TString(ServicePipe::kNotificationPipeSuffix).toQString())
    , m_responseFrames(ServicePipe::MaxFrameBytes())
    , m_notifFrames(ServicePipe::MaxFrameBytes())
{
    CreateNotificationPipe();
    connect(&m_socket, &QLocalSocket::readyRead, this, &DataSyncClientIPC::ServerResponseReady);
    connect(&m_socket, &QLocalSocket::connected, this, &DataSyncClientIPC::ServerConnected);
    connect(&m_socket, &QLocalSocket::disconnected, this, &DataSyncClientIPC::ServerDisconnected);
    connect(&m_socket, &QLocalSocket::errorOccurred, this, &DataSyncClientIPC::ServerError);
    connect(&m_socket, &QLocalSocket::stateChanged, this, &DataSyncClientIPC::ServerStateChanged);
}

DataSyncClientIPC::~DataSyncClientIPC()
{
    // No slot of a half-destroyed object runs for the closing itself.
    m_socket.disconnect(this);
    m_socket.close();
    // The socket is not deleted here: it is a child of m_notifServer, itself a child of this
    // object, so QObject's destructor deletes both.
    if (m_notifSocket)
        m_notifSocket->disconnect(this);
}

void DataSyncClientIPC::CreateNotificationPipe()
{
    Logger::LogInfo(TFormatString(u"Sync Client %1: creating pipe %2 for service")
                        .arg(TString::fromQString(m_serverName))
                        .arg(TString::fromQString(m_notifPipeName))
                        .str());
    m_notifServer = new QLocalServer(this);
    // Limits the connections that wait to be taken, not those already taken;
    // NewClientPipeConnection is what keeps a single link.
    m_notifServer->setMaxPendingConnections(1);
    connect(m_notifServer, &QLocalServer::newConnection, this, &DataSyncClientIPC::NewClientPipeConnection);
    // A failed listen is logged and not fatal: the request pipe does not depend on it, but no
    // notification link can then come up.
    if (!ListenPrivately(*m_notifServer, m_notifPipeName)) {
        Logger::LogError(TFormatString(u"Sync Client %1: pipe %2 cannot listen: %3")
                             .arg(TString::fromQString(m_serverName))
                             .arg(TString::fromQString(m_notifPipeName))
                             .arg(TString::fromQString(m_notifServer->errorString()))
                             .str());
        return;
    }
    Logger::LogInfo(TFormatString(u"Sync Client %1: pipe %2 created")
                        .arg(TString::fromQString(m_serverName))
                        .arg(TString::fromQString(m_notifPipeName))
                        .str());
}

// The slots run directly in this thread, so when the connection succeeds in time, ServerConnected
// has already checked the peer before this method returns. Callers can ask IsConnected right
// afterwards.
void DataSyncClientIPC::ConnectToService()
{
    Logger::LogInfo(PipeText(u"Connecting to Service %1", m_serverName));
    m_socket.connectToServer(PrivateSocketPath(m_serverName), QIODevice::ReadWrite);
    m_socket.waitForConnected(kConnectMilliseconds);
}

// The socket reaches its connected state before ServerConnected has looked at the peer. Without
// m_peerAccepted a request could go out to a process that was not checked yet.
bool DataSyncClientIPC::IsConnected() const
{
    return m_socket.isValid() && m_socket.state() == QLocalSocket::ConnectedState && m_peerAccepted;
}

// True means that the socket took the whole frame, not that the service has read it. An answer
// comes later, through SvcChannelResponseReceived.
bool DataSyncClientIPC::SendRequest(const TString &jsonText)
{
    if (!IsConnected())
        return false;
    const QByteArray frame = EncodeDataStreamFrame(jsonText.toQString());
    const bool written = m_socket.write(frame) == frame.size();
    m_socket.flush();
    return written;
}

bool DataSyncClientIPC::SendGetStateRequest()
{
    return SendRequest(ServicePipe::MakeRequest(ServicePipe::kGetStateRequest));
}

bool DataSyncClientIPC::SendDownloadDataSourcesRequest()
{
    return SendRequest(ServicePipe::MakeRequest(ServicePipe::kDownloadDataSourcesRequest));
}

// The timeout goes into the message; no timer is started here for it.
bool DataSyncClientIPC::SendRefreshDataSourceRequest(const TString &uri, int32_t refreshType, const Duration &timeout)
{
    return SendRequest(ServicePipe::MakeRefreshRequest(uri, refreshType, timeout));
}

void DataSyncClientIPC::ServerConnected()
{
    // The pipe's name is predictable: whoever listens there must be this user, or requests and
    // answers would go to and come from another user's process.
    if (!PeerIsThisUser(m_socket)) {
        Logger::LogWarning(
            PipeText(u"Service %1: the request pipe is served by another user; disconnected", m_serverName));
        // m_peerAccepted is still false, so if this leads to ServerDisconnected, no end is
        // reported for a link that was never announced.
        m_socket.abort();
        return;
    }
    // Set before the signal, so that a receiver can send its first request from its own slot. The
    // reader is emptied so that half a frame from an earlier connection is not joined to the new
    // bytes.
    m_peerAccepted = true;
    m_responseFrames.Reset();
    Logger::LogInfo(PipeText(u"Connected to Service %1", m_serverName));
    Q_EMIT SvcChannelIsConnected();
}

void DataSyncClientIPC::ServerDisconnected()
{
    // The flag is copied and cleared before the close: should closing the socket run this slot
    // again, the second run reports nothing.
    const bool wasAccepted = m_peerAccepted;
    m_peerAccepted = false;
    m_socket.close();
    m_responseFrames.Reset();
    if (!wasAccepted)
        return;
    Logger::LogInfo(PipeText(u"Service %1 is disconnected", m_serverName));
    Q_EMIT SvcChannelIsDisconnected();
}

// Only logs. The state of a lost link is cleaned up in ServerDisconnected, and a failed attempt
// leaves m_peerAccepted false.
void DataSyncClientIPC::ServerError(QLocalSocket::LocalSocketError socketError)
{
    Logger::LogInfo(PipeText(u"Service %1: Socket error: %2", m_serverName, static_cast<int>(socketError)));
}

void DataSyncClientIPC::ServerStateChanged(QLocalSocket::LocalSocketState state)
{
    Logger::LogInfo(PipeText(u"Service %1: Socket changed state: %2", m_serverName, static_cast<int>(state)));
}

void DataSyncClientIPC::ServerResponseReady()
{
    if (!m_peerAccepted)
        return;
    std::vector<QString> frames;
    // The frames are collected before any is emitted, so a receiver that causes a reconnect cannot
    // disturb the reader in mid-loop. Two good frames followed by a refused one are both still
    // delivered, and then the connection is dropped.
    const bool refused = TakeSocketFrames(m_socket, m_responseFrames, m_serverName, frames);
    for (const QString &frame : frames)
        Q_EMIT SvcChannelResponseReceived(TString::fromQString(frame));
    if (refused)
        m_socket.abort();
}

void DataSyncClientIPC::NewClientPipeConnection()
{
    Logger::LogInfo(PipeText(u"Sync Client %1: New connection is coming", m_serverName));
    // The new connection is checked before it replaces the service's link: one that is dropped
    // leaves the working link in place (replacing it first lost the link to a refused peer).
    QLocalSocket *next = m_notifServer->nextPendingConnection();
    if (!next || !next->isValid()) {
        if (next) {
            next->abort();
            next->deleteLater();
        }
        Logger::LogWarning(PipeText(u"Service %1: Failed to connect to client", m_notifPipeName));
        return;
    }
    if (!PeerIsThisUser(*next)) {
        Logger::LogWarning(PipeText(u"Sync Client %1: a connection of another user to the notification pipe was "
                                    u"dropped",
            m_serverName));
        next->abort();
        next->deleteLater();
        return;
    }
    // Receivers get SvcNotificationPipeIsConnected again after a replacement, without
    // SvcNotificationPipeIsDisconnected in between, so the two signals need not alternate.
    if (m_notifSocket) {
        // Replaced, not lost: the old connection's end does not tell that the service stopped.
        m_notifSocket->disconnect(this);
        m_notifSocket->abort();
        ForgetNotificationSocket();
    }
    m_notifSocket = next;
    m_notifFrames.Reset();
    connect(m_notifSocket, &QLocalSocket::readyRead, this, &DataSyncClientIPC::PipeRequestReady);
    connect(m_notifSocket, &QLocalSocket::disconnected, this, &DataSyncClientIPC::SvcNotificationPipeDisconnected);
    connect(m_notifSocket, &QLocalSocket::errorOccurred, this, &DataSyncClientIPC::SvcNotificationPipeError);
    connect(m_notifSocket, &QLocalSocket::stateChanged, this, &DataSyncClientIPC::PipeStateChanged);
    Q_EMIT SvcNotificationPipeIsConnected();
}

void DataSyncClientIPC::PipeRequestReady()
{
    Logger::LogInfo(PipeText(u"Sync Client %1: Service request ready", m_serverName));
    if (!m_notifSocket)
        return;
    // The service sends nothing here that the tray uses: what arrives is read and dropped.
    std::vector<QString> frames;
    // The abort can run SvcNotificationPipeDisconnected, which sets m_notifSocket to null, so the
    // pointer must not be used after it.
    if (TakeSocketFrames(*m_notifSocket, m_notifFrames, m_notifPipeName, frames))
        m_notifSocket->abort();
}

void DataSyncClientIPC::SvcNotificationPipeDisconnected()
{
    Logger::LogInfo(PipeText(u"Sync Client %1: Client is disconnected", m_serverName));
    if (!m_notifSocket)
        return;
    // Disconnected first, so that closing does not call back into this object. The socket is
    // forgotten before the signal, so receivers already see IsNotificationPipeConnected return
    // false.
    m_notifSocket->disconnect(this);
    m_notifSocket->close();
    ForgetNotificationSocket();
    Q_EMIT SvcNotificationPipeIsDisconnected();
}

void DataSyncClientIPC::SvcNotificationPipeError(QLocalSocket::LocalSocketError socketError)
{
    Logger::LogInfo(PipeText(u"Sync Client %1: Socket error: %2", m_serverName, static_cast<int>(socketError)));
}

void DataSyncClientIPC::PipeStateChanged(QLocalSocket::LocalSocketState state)
{
    Logger::LogInfo(PipeText(u"Sync Client %1: Socket changed state: %2", m_serverName, static_cast<int>(state)));
}

// Needs a non-null m_notifSocket, which both callers check. Deletion is deferred because this can
// run inside a signal of that very socket, which must outlive its own emission.
void DataSyncClientIPC::ForgetNotificationSocket()
{
    m_notifSocket->deleteLater();
    m_notifSocket = nullptr;
    m_notifFrames.Reset();
}

} // namespace VizoRuze
