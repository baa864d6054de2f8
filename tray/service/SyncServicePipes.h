#pragma once

#include "platform/corsys/TString.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <map>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace VizoRuze {

class DataStreamFrameReader;

// The sync service's end of both pipes: it listens on the request pipe (the tray connects there
// and sends requests; replies and notifications go back on the same connection), and it stays
// connected to the tray's notification pipe while it runs, so that the tray knows it is alive.
//
// Both pipes are this user's only, as on the tray's end: the request pipe lives in the user's
// private folder with the user-only access option, and a peer of another uid is dropped on either
// pipe. Frames arrive in any pieces (the tray's frame reader); a length past the limit drops that
// connection with a log line. Each connection may hold a partial frame of up to that limit, so the
// request pipe serves a few connections at once (the tray needs one or two) and refuses one beyond
// them with a log line.
class SyncServicePipes : public QObject
{
    Q_OBJECT

public:
    static constexpr std::size_t kMaxRequestConnections = 4;

    explicit SyncServicePipes(const QString &requestPipeName, QObject *parent = nullptr);
    ~SyncServicePipes() override;

    // Listens on the request pipe; false, logged, when it cannot.
    bool Listen();
    // Connects to the notification pipe now and again every retry interval while it is not
    // connected (the tray may start after the service, or restart).
    void StartNotificationLink();
    // Closes every connection and stops listening and retrying: the tray sees the service stop.
    void Close();

    // Writes the message to one connection; false when it is gone.
    bool Reply(QLocalSocket *connection, const TString &jsonText);
    // Writes the message to every accepted request connection.
    void Broadcast(const TString &jsonText);

    bool IsNotificationLinkUp() const { return m_notificationSocket != nullptr && m_notificationAccepted; }
    const QString &GetRequestPipeName() const { return m_requestPipeName; }
    const QString &GetNotificationPipeName() const { return m_notificationPipeName; }

    // Test seam: the wait between two attempts on the notification pipe (1000 ms).
    void SetRetryIntervalForTesting(int milliseconds) { m_retryTimer.setInterval(milliseconds); }

Q_SIGNALS:
    // One request's JSON text, with the connection it came on (for the reply).
    void RequestReceived(QLocalSocket *connection, TString jsonText);

private:
    void AcceptConnections();
    void ReadRequests(QLocalSocket *connection);
    void ForgetConnection(QLocalSocket *connection);
    void TryNotificationLink();
    void OnNotificationConnected();
    void OnNotificationDisconnected();
    void OnNotificationReadable();

    QString m_requestPipeName;
    QString m_notificationPipeName;
    QLocalServer *m_server = nullptr;
    std::map<QLocalSocket *, std::unique_ptr<DataStreamFrameReader>> m_connections;
    QLocalSocket *m_notificationSocket = nullptr;
    bool m_notificationAccepted = false;
    QTimer m_retryTimer;
    bool m_closed = false;
};

} // namespace VizoRuze
