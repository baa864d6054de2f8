#pragma once

#include "sync/connection/ConnectionPool.h"
#include "sync/core/Time.h"
#include "sync/livequery/LQARequestDispatcher.h"

#include <QAbstractSocket>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <vector>

class WorkgroupConnection;
template<class T>
class RefCntPtr;

namespace VizoRuze {

class ConnectionHandler;
class SecureStorage;

// Keeps the push channel to the hosted service open: announces the client, queues the live
// queries the service sends and sends their answers back. A watchdog reconnects a channel on
// which nothing was written for its interval; reconnections back off exponentially with a random
// spread. The client, its socket and its timers belong to the thread that made it, which runs a
// Qt event loop; the send operations may be called from any thread.
class RemoteAgentPushClient : public LQARequestDispatcher
{
    Q_OBJECT

public:
    struct Seams
    {
        std::function<uint32_t()> randomNumber; // QRandomGenerator when empty
        std::function<Time()> clock; // GetUtcNow when empty
        int watchdogIntervalMs = 60000;
    };
    // Supplies the definition of a data source for a new data-server session; the engine sets the
    // one that downloads it.
    using DefinitionSource = std::function<std::shared_ptr<DataSourceDefinition>(const TString &dataSourceUri)>;

    RemoteAgentPushClient(
        std::shared_ptr<SecureStorage> secureStorage, std::shared_ptr<ConnectionHandler> connectionHandler);
    RemoteAgentPushClient(std::shared_ptr<SecureStorage> secureStorage,
        std::shared_ptr<ConnectionHandler> connectionHandler, Seams seams);
    ~RemoteAgentPushClient() override;

    void Connect();
    void Disconnect();

    void SendDispatchResponse(const TString &requestId, const TString &responseXml) override;
    void SendQueryResultData(
        const TString &requestId, const TString &responseXml, const std::vector<char> &resultBytes) override;
    std::shared_ptr<DataSourceDefinition> GetDataSourceDefinition(const TString &dataSourceUri) override;
    void SetDefinitionSource(DefinitionSource source);

    RefCntPtr<WorkgroupConnection> AcquireConnection();

    int GetState() const { return m_state; }
    // The interval the reconnect timer was last armed with, and whether it is armed.
    int GetReconnectInterval() const { return m_reconnectTimer.interval(); }
    bool IsReconnectScheduled() const { return m_reconnectTimer.isActive(); }

    // The frame templates filled in; every argument is escaped as JSON text.
    static QString MakeConnectFrame(
        const TString &id, const TString &site, const TString &agent, const TString &authentication);
    static QString MakeDispatchResponseFrame(const TString &id, const TString &requestId, const TString &responseXml);
    static QByteArray MakeQueryResultFrame(
        const TString &id, const TString &requestId, const TString &responseXml, const std::vector<char> &resultBytes);
    // Escapes '"', '\' and control characters for a JSON string.
    static TString EscapeJsonText(const TString &text);
    // The answer as the service takes it: double quotes become apostrophes, line breaks go.
    static TString ReplaceForResponse(const TString &responseXml);

    // One text frame as the service sent it: logged and dropped when malformed, never raising.
    void HandleMessage(const TString &message);
    // The state after the socket opened and CONNECT went out under this id, without a socket, so
    // that the fuzz target reaches what the service answers an announced client.
    void AssumeAnnouncedForTesting(const TString &connectFrameId);

    int GetFirstReconnectDelay();
    int GetReconnectDelay();
    static void ResetReconnectAttemptsForTesting();

Q_SIGNALS:
    void OnServiceDisconnected();
    void OnServiceConnected();

private Q_SLOTS:
    void OnWebSocketConnected();
    void OnWebSocketDisconnected();
    void OnWebSocketError(QAbstractSocket::SocketError error);
    void OnWebSocketAboutToClose();
    void OnWebSocketStateChanged(QAbstractSocket::SocketState socketState);
    void OnWebSocketBytesWritten(qint64 bytes);
    void OnTextMessageReceived(const QString &message);
    void OnBinaryMessageReceived(const QByteArray &message);
    void OnRetryReconnectTimeout();
    void OnPingTimeout();

private:
    // False when a step failed (already logged).
    bool TryConnect();
    void Reconnect();
    void ConnectSocketSignals();
    void DisconnectSocketSignals();
    void CloseSocket();
    void HandleConnectedMessage(const boost::json::object &frame);
    void HandleErrorMessage(const boost::json::object &frame);
    void HandleSendMessage(const boost::json::object &frame, const TString &message);
    void SendTextFrame(const QString &frame, const QString &loggedFrame);
    void SendBinaryFrame(const QByteArray &frame, const QString &header);
    void ScheduleReconnect(int delay);
    uint32_t DrawRandom();
    TString NewFrameId() const;

    QWebSocket m_webSocket;
    QTimer m_reconnectTimer;
    QTimer m_pingTimer;
    std::shared_ptr<SecureStorage> m_secureStorage;
    TString m_siteUri;
    TString m_clientName;
    int m_state = 0;
    TString m_connectFrameId;
    std::shared_ptr<ConnectionHandler> m_connectionHandler;
    Time m_connectedAt;
    bool m_shuttingDown = false;
    bool m_connectRequested = false;
    ConnectionHandle m_heldConnection;
    std::vector<QMetaObject::Connection> m_socketConnections;
    Seams m_seams;
    DefinitionSource m_definitionSource;
};

} // namespace VizoRuze
