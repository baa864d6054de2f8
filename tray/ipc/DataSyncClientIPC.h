#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/Time.h"
#include "tray/ipc/DataStreamFrames.h"

#include <QLocalSocket>
#include <QObject>
#include <QString>

#include <cstdint>

class QLocalServer;

namespace VizoRuze {

// The tray program's end of both service pipes: the request pipe it connects to (requests out,
// replies and notifications in) and the notification pipe it listens on (the service's connection
// there tells that it is alive). It knows nothing of what the messages mean.
//
// Both pipes are this user's only: the sockets live in the user's private folder, the notification
// server accepts only the user, and a peer of another uid is dropped on either pipe. Every whole
// frame that arrives is read at once, a part waits in the socket's buffer for the rest, and nothing
// here waits for data on the GUI thread. A frame whose length passes twice the JSON text limit drops
// the connection.
class DataSyncClientIPC : public QObject
{
    Q_OBJECT

public:
    explicit DataSyncClientIPC(const QString &serverName, QObject *parent = nullptr);
    ~DataSyncClientIPC() override;

    // Connects the request pipe, waiting at most a second; the socket's signals tell the outcome.
    void ConnectToService();
    bool IsConnected() const;
    // False, and nothing written, while the request pipe is not connected.
    bool SendRequest(const TString &jsonText);
    bool SendGetStateRequest();
    bool SendDownloadDataSourcesRequest();
    bool SendRefreshDataSourceRequest(const TString &uri, int32_t refreshType, const Duration &timeout);

    const QString &GetServerName() const { return m_serverName; }
    const QString &GetNotificationPipeName() const { return m_notifPipeName; }
    bool IsNotificationPipeConnected() const { return m_notifSocket != nullptr; }

Q_SIGNALS:
    void SvcChannelIsConnected();
    void SvcChannelIsDisconnected();
    void SvcChannelResponseReceived(TString payload);
    void SvcNotificationPipeIsConnected();
    void SvcNotificationPipeIsDisconnected();

public Q_SLOTS:
    void ServerConnected();
    void ServerDisconnected();
    void ServerError(QLocalSocket::LocalSocketError socketError);
    void ServerStateChanged(QLocalSocket::LocalSocketState state);
    void ServerResponseReady();
    void SvcNotificationPipeDisconnected();
    void SvcNotificationPipeError(QLocalSocket::LocalSocketError socketError);
    void PipeStateChanged(QLocalSocket::LocalSocketState state);
    void PipeRequestReady();
    void NewClientPipeConnection();

private:
    void CreateNotificationPipe();
    void ForgetNotificationSocket();

    QString m_serverName;
    QLocalSocket m_socket;
    QString m_notifPipeName;
    QLocalServer *m_notifServer = nullptr;
    QLocalSocket *m_notifSocket = nullptr;
    DataStreamFrameReader m_responseFrames;
    DataStreamFrameReader m_notifFrames;
    // The request pipe's server was found to run as this user.
    bool m_peerAccepted = false;
};

} // namespace VizoRuze
