/*
 * Runs a JSON-over-WebSocket channel that reconnects by itself. TryConnect reads login and
 * settings, opens the socket and leaves the rest to signals: OnWebSocketConnected sends CONNECT,
 * HandleConnectedMessage accepts the matching answer, and SEND frames pass through
 * HandleSendMessage to Dispatch. m_state follows this: 0 closed, 1 opening or announced, 2
 * accepted. Closing, errors and the watchdog end in OnWebSocketDisconnected or OnWebSocketError,
 * which share one reconnect timer and leave it alone after Disconnect or during destruction.
 * Answers are built on the calling thread and sent on the socket's.
 */
#include "sync/livequery/RemoteAgentPushClient.h"

#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ProxyServer.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/connection/Connection.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Logger.h"
#include "sync/core/TextHelpers.h"
#include "sync/hosted/UriBuilder.h"
#include "sync/http/CertificateStoreSetting.h"
#include "sync/livequery/RequestCapture.h"
#include "sync/signin/ConnectionHandler.h"
#include "sync/storage/SecureStorage.h"

#include "platform/corcore/JsonParse.h"
#include "platform/corcore/TSslTrust.h"
#include "platform/corcore/TUUID.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <boost/json/object.hpp>

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace VizoRuze {
namespace {

const TString kPushClientSourceFile(u"modules/hosted/datasync/main/RemoteAgentPushClient");
// The placeholders take text already escaped by EscapeJsonText, since the quotes around them
// belong to the template.
const TString kConnectTemplate(u"{\"type\": \"CONNECT\",\"id\" : \"%1\",\"headers\" : {\"site\": \"%2\",\"agent\" : "
                               u"\"%3\",\"authentication\" : \"Bearer %4\"}}");
const TString kDispatchResponseTemplate(u"{\"type\": \"SEND\",\"id\" : \"%1\",\"responseTo\" : \"%2\",\"body\" : "
                                        u"{\"type\": \"DataServerDispatchResponse\",\"attrs\" : {\"responseXml\": "
                                        u"\"%3\"}}}");
// The two closing line feeds end the JSON header; the raw result bytes follow them in the same
// binary frame.
const TString kQueryResultTemplate(u"{\"type\":\"SEND\",\"id\": \"%1\",\"responseTo\": \"%2\",\"body\": {\"type\": "
                                   u"\"DataServerQueryResultData\",\"attrs\": {\"responseXml\": \"%3\"}}}\n\n");
constexpr int kFirstDelayMs = 1000;
constexpr int kMaxDelayMs = 60000;

// Touched on the sockets' thread only, shared by every client as the service expects one channel.
int g_reconnectAttempts = 0;

void LogPushClientDetail(const TString &text)
{
    Logger::LogDetail(LogDetail::Detail, text);
}

void RegisterSocketMetaTypes()
{
    // The initializer of a function-local static runs once, so later clients skip the
    // registration. Qt needs such types registered to carry them through queued signal
    // connections.
    static const bool registered = [] {
        qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
        qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
        return true;
    }();
    (void)registered;
}

QNetworkProxy MakeProxy(const ProxyServer &proxy)
{
    // The server name may be a URL or a bare host. A bare name parses as a path with an empty
    // host, so the text itself is used; with a scheme and slashes in front, the host part is
    // taken. The port comes from its own setting in both cases.
    const QUrl proxyUrl(proxy.GetServerName().toQString(), QUrl::TolerantMode);
    QString host = proxyUrl.host(QUrl::FullyDecoded);
    if (host.isEmpty())
        host = proxy.GetServerName().toQString();
    const QNetworkProxy::ProxyType type =
        proxy.GetProtocol() == ProxyServer::PROTOCOL_SOCKS5 ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    // Qt keeps its own shared copy of the password, which cannot be wiped.
    return QNetworkProxy(type, host, static_cast<quint16>(proxy.GetServerPort()), proxy.GetUserName().toQString(),
        proxy.GetUserPassword().Get().toQString());
}

[[noreturn]] void RaisePushClientLogic(const char16_t *expression)
{
    ThrowLogicException(kPushClientSourceFile, 0, TString(expression));
}

} // namespace

// Default seams select the real random generator and clock and the 60000 ms watchdog.
RemoteAgentPushClient::RemoteAgentPushClient(
    std::shared_ptr<SecureStorage> secureStorage, std::shared_ptr<ConnectionHandler> connectionHandler)
    : RemoteAgentPushClient(std::move(secureStorage), std::move(connectionHandler), Seams())
{ }

RemoteAgentPushClient::RemoteAgentPushClient(
    std::shared_ptr<SecureStorage> secureStorage, std::shared_ptr<ConnectionHandler> connectionHandler, Seams seams)
    : m_webSocket(QString(), QWebSocketProtocol::VersionLatest, nullptr)
    , m_secureStorage(std::move(secureStorage))
    , m_connectionHandler(std::move(connectionHandler))
    , m_connectedAt(Time(boost::date_time::not_a_date_time))
    , m_seams(std::move(seams))
{
    RegisterSocketMetaTypes();
    m_webSocket.setMaxAllowedIncomingMessageSize(CorJson::kMaxJsonTextBytes);
    m_webSocket.setMaxAllowedIncomingFrameSize(CorJson::kMaxJsonTextBytes);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RemoteAgentPushClient::OnRetryReconnectTimeout);
    connect(&m_pingTimer, &QTimer::timeout, this, &RemoteAgentPushClient::OnPingTimeout);
}

RemoteAgentPushClient::~RemoteAgentPushClient()
{
    // Set first, because closing the socket can run OnWebSocketDisconnected, which must not arm a
    // reconnection now. The signals are cut last, so nothing the socket emits while the members
    // are destroyed reaches a slot.
    m_shuttingDown = true;
    Disconnect();
    DisconnectSocketSignals();
}

void RemoteAgentPushClient::Connect()
{
    (void)TryConnect();
}

// A failing check throws into the catch blocks below and becomes false. Nothing may escape, as
// Reconnect calls this from a timer slot and Qt does not support exceptions leaving one. True
// means that the opening has begun, not that the service has answered.
bool RemoteAgentPushClient::TryConnect()
{
    try {
        ConnectionHandle connection;
        m_connectionHandler->AcquireConnectionWithDefaultTimeout(connection);
        if (!connection)
            RaisePushClientLogic(u"connection != nullptr");
        // Held until CONNECT has been answered, as OnWebSocketConnected takes the token from it.
        m_heldConnection = std::move(connection);
        if (m_connectionHandler->GetAuthorizationType() != AuthorizationData::AUTHORIZATION_TOKENS)
            RaisePushClientLogic(
                u"m_connectionHandler->GetAuthorizationType() == AuthorizationData::TYPE::AUTHORIZATION_TOKENS");
        // From here on a lost or failed channel may be retried; Disconnect clears this again.
        m_connectRequested = true;

        const SecureStorage::LoginPtr login = m_secureStorage->LoadClientLoginInformation();
        if (!login)
            RaisePushClientLogic(u"login != nullptr");
        m_siteUri = login->GetSiteUri();
        m_clientName = login->GetClientName();

        const std::shared_ptr<ServiceConnectionSettings> settings =
            DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings();
        QUrl url(UriBuilder::RemoveTrailingEqualsSign(settings->GetRemoteAgentPushServiceUrl()).toQString(),
            QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))
            RaisePushClientLogic(u"url.scheme() == \"ws\" || url.scheme() == \"wss\"");
        // "ws" sends the token in clear: only to this machine.
        if (scheme == QLatin1String("ws") && !UriBuilder::IsLoopbackHost(TString::fromQString(url.host())))
            RaisePushClientLogic(u"url.scheme() != \"ws\" || IsLoopbackHost(url.host())");
        // With wss, a host without a port becomes host:443; a port given in the setting is kept.
        // The path set below replaces whatever path the setting had.
        if (url.port() == -1 && scheme == QLatin1String("wss")) {
            LogPushClientDetail(TString(u"No port specified for VELK URL and URL scheme is wss, forcing port 443"));
            url.setPort(443);
        }
        url.setPath(QStringLiteral("/ws/push"));
        LogPushClientDetail(
            TFormatString(TString(u"Connecting to VELK socket: %1")).arg(TString::fromQString(url.toString())));

        // Setting NoProxy explicitly keeps the socket from falling back to the application-wide
        // proxy that Qt would otherwise apply.
        const std::shared_ptr<ProxyServer> proxy = settings->GetProxyServer();
        if (proxy && !proxy->GetServerName().isEmpty())
            m_webSocket.setProxy(MakeProxy(*proxy));
        else
            m_webSocket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        m_webSocket.setSslConfiguration(MakeTrustedSslConfiguration(ConfiguredCertificateStoreNames()));

        // The old signals are cut before abort, or its disconnected signal would run
        // OnWebSocketDisconnected and arm another reconnection while this one is opening. They are
        // joined again before open, so that early errors are seen.
        DisconnectSocketSignals();
        if (m_webSocket.state() != QAbstractSocket::UnconnectedState)
            m_webSocket.abort();
        ConnectSocketSignals();
        LogPushClientDetail(
            TFormatString(TString(u"Opening VELK websocket to: %1")).arg(TString::fromQString(url.toString())));
        // Set before open, since OnWebSocketError schedules a retry in state 1 alone.
        m_state = 1;
        m_webSocket.open(QNetworkRequest(url));
        // The watchdog also covers the opening: a handshake that is never answered would
        // otherwise leave the channel connecting for ever.
        m_pingTimer.start(m_seams.watchdogIntervalMs);
        return true;
    } catch (const CorvaneException &exception) {
        LogPushClientDetail(TFormatString(TString(u"RemoteAgentPushClient failed to connect to VELK server: %1"))
                                .arg(exception.GetConcatenatedMessages()));
    } catch (const DataSyncException &exception) {
        LogPushClientDetail(TFormatString(TString(u"RemoteAgentPushClient failed to connect to VELK server: %1"))
                                .arg(exception.GetMessage()));
    } catch (...) {
        LogPushClientDetail(TString(u"RemoteAgentPushClient failed to connect to VELK server: unknown error"));
    }
    return false;
}

void RemoteAgentPushClient::Disconnect()
{
    m_heldConnection.reset();
    // Cleared before the socket closes, so that the disconnect handling this sets off does not arm
    // the timer again.
    m_connectRequested = false;
    CloseSocket();
}

void RemoteAgentPushClient::CloseSocket()
{
    m_reconnectTimer.stop();
    m_pingTimer.stop();
    m_webSocket.close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void RemoteAgentPushClient::ConnectSocketSignals()
{
    // Keeping the handles lets DisconnectSocketSignals cut exactly these. A non-empty list also
    // tells OnWebSocketDisconnected that this socket session has not been wound up yet.
    m_socketConnections = {
        connect(&m_webSocket, &QWebSocket::connected, this, &RemoteAgentPushClient::OnWebSocketConnected),
        connect(&m_webSocket, &QWebSocket::disconnected, this, &RemoteAgentPushClient::OnWebSocketDisconnected),
        connect(&m_webSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &RemoteAgentPushClient::OnWebSocketError),
        connect(&m_webSocket, &QWebSocket::aboutToClose, this, &RemoteAgentPushClient::OnWebSocketAboutToClose),
        connect(&m_webSocket, &QWebSocket::stateChanged, this, &RemoteAgentPushClient::OnWebSocketStateChanged),
        connect(&m_webSocket, &QWebSocket::bytesWritten, this, &RemoteAgentPushClient::OnWebSocketBytesWritten),
        connect(&m_webSocket, &QWebSocket::textMessageReceived, this, &RemoteAgentPushClient::OnTextMessageReceived),
        connect(
            &m_webSocket, &QWebSocket::binaryMessageReceived, this, &RemoteAgentPushClient::OnBinaryMessageReceived),
    };
}

void RemoteAgentPushClient::DisconnectSocketSignals()
{
    for (const QMetaObject::Connection &connection : m_socketConnections)
        disconnect(connection);
    m_socketConnections.clear();
}

void RemoteAgentPushClient::OnWebSocketConnected()
{
    Logger::LogInfo(TString(u"VELK socket connected"));
    m_pingTimer.start(m_seams.watchdogIntervalMs);
    // Shows that this attempt did open; OnWebSocketDisconnected checks whether it is set, not its
    // value.
    m_connectedAt = m_seams.clock ? m_seams.clock() : GetUtcNow();
    m_connectFrameId = NewFrameId();
    // Without a login or authorization the frame still goes out, with an empty token after "Bearer
    // ".
    TString authentication;
    if (m_heldConnection) {
        const ClientLoginInformation::Ptr login = m_heldConnection->GetClientLoginInformation();
        if (login && login->GetAuthorization())
            authentication = login->GetAuthorization()->GetAuthorizationValue();
    }
    SendTextFrame(MakeConnectFrame(m_connectFrameId, m_siteUri, m_clientName, authentication),
        MakeConnectFrame(m_connectFrameId, m_siteUri, m_clientName, TString()));
}

void RemoteAgentPushClient::OnWebSocketBytesWritten(qint64 bytes)
{
    Logger::LogDebug(TFormatString(TString(u"VELK socket OnWebSocketBytesWritten: %1")).arg(bytes));
    // Written bytes are the sign of life; the handlers of received messages do not restart the
    // watchdog. With the default interval, a write at 50 s moves the timeout to 110 s.
    m_pingTimer.start(m_seams.watchdogIntervalMs);
}

void RemoteAgentPushClient::OnWebSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    Logger::LogInfo(TFormatString(TString(u"VELK socket state changed: %1")).arg(static_cast<int>(socketState)));
}

void RemoteAgentPushClient::OnWebSocketAboutToClose()
{
    // Treats the coming close as done, so winding up need not wait for the closing handshake. The
    // disconnected signal that follows is no longer connected and does nothing here.
    OnWebSocketDisconnected();
}

void RemoteAgentPushClient::OnWebSocketDisconnected()
{
    // The first of the closing socket's signals does the work; the others find nothing connected.
    if (m_socketConnections.empty())
        return;
    Logger::LogInfo(TString(u"VELK socket disconnected"));
    Logger::LogError(TFormatString(TString(u"VELK websocket disconnected error type %1 with message: %2"))
                         .arg(static_cast<int>(m_webSocket.error()))
                         .arg(QuotedForLog(TString::fromQString(m_webSocket.errorString()))));
    // Signals and state are settled before OnServiceDisconnected is emitted, so a directly
    // connected slot reads state 0.
    DisconnectSocketSignals();
    m_state = 0;
    Q_EMIT OnServiceDisconnected();
    m_pingTimer.stop();
    if (m_shuttingDown || !m_connectRequested)
        return;
    // A failed opening reported its error first and armed the timer: one delay per attempt.
    if (m_reconnectTimer.isActive())
        return;
    // A channel that had opened gets the short first delay and starts the back-off over. Clearing
    // the time makes the next attempt, should it fail to open, take the growing delay instead.
    if (!m_connectedAt.is_not_a_date_time()) {
        m_connectedAt = Time(boost::date_time::not_a_date_time);
        ScheduleReconnect(GetFirstReconnectDelay());
        return;
    }
    ScheduleReconnect(GetReconnectDelay());
}

void RemoteAgentPushClient::OnWebSocketError(QAbstractSocket::SocketError error)
{
    Logger::LogError(TFormatString(TString(u"VELK websocket error type %1 with message: %2"))
                         .arg(static_cast<int>(error))
                         .arg(QuotedForLog(TString::fromQString(m_webSocket.errorString()))));
    // In state 2 the error belongs to an accepted channel, whose closing is handled in
    // OnWebSocketDisconnected. An armed timer is left as it is, so several errors of one attempt
    // count once in the back-off.
    if (m_state != 1 || m_shuttingDown || !m_connectRequested || m_reconnectTimer.isActive())
        return;
    Logger::LogError(TString(u"VELK websocket will be reconnected later"));
    ScheduleReconnect(GetReconnectDelay());
}

void RemoteAgentPushClient::OnPingTimeout()
{
    Logger::LogInfo(TString(u"VELK websocket Ping is timed out. Triggering to reconnect."));
    m_heldConnection.reset();
    CloseSocket();
    // Called directly because a dead peer may never complete the close. If closing already ran it
    // through aboutToClose, the emptied signal list makes this call return at once. CloseSocket
    // has stopped the reconnect timer, so an older wait cannot suppress the retry.
    OnWebSocketDisconnected();
}

void RemoteAgentPushClient::OnRetryReconnectTimeout()
{
    Logger::LogError(TString(u"VELK websocket will be reconnected now"));
    m_reconnectTimer.stop();
    Reconnect();
}

void RemoteAgentPushClient::Reconnect()
{
    Logger::LogInfo(TString(u"Reconnecting to VELK socket"));
    // A reconnection that fails before its socket opens would otherwise end the channel for good.
    if (!TryConnect() && m_connectRequested && !m_shuttingDown)
        ScheduleReconnect(GetReconnectDelay());
}

void RemoteAgentPushClient::ScheduleReconnect(int delay)
{
    m_reconnectTimer.setInterval(delay);
    m_reconnectTimer.start();
}

uint32_t RemoteAgentPushClient::DrawRandom()
{
    return m_seams.randomNumber ? m_seams.randomNumber() : QRandomGenerator::global()->generate();
}

int RemoteAgentPushClient::GetFirstReconnectDelay()
{
    // With the counter at 0, the next failed attempt begins at 1000 ms again. A draw of 2345 gives
    // 1000 + 345 = 1345 ms here.
    g_reconnectAttempts = 0;
    return kFirstDelayMs + static_cast<int>(DrawRandom() % 1000);
}

int RemoteAgentPushClient::GetReconnectDelay()
{
    // Counting before use makes attempts 1 to 6 give 1000, 2000, 4000, 8000, 16000 and 32000 ms,
    // and 60000 from the seventh. Up to 999 ms come on top, so the result can reach 60999, a
    // little over kMaxDelayMs.
    const int attempt = ++g_reconnectAttempts;
    // 1000 << 6 already passes the cap; shifting further would overflow.
    const int base = attempt > 6 ? kMaxDelayMs : std::min(kFirstDelayMs << (attempt - 1), kMaxDelayMs);
    return base + static_cast<int>(DrawRandom() % 1000);
}

void RemoteAgentPushClient::ResetReconnectAttemptsForTesting()
{
    g_reconnectAttempts = 0;
}

void RemoteAgentPushClient::OnTextMessageReceived(const QString &message)
{
    HandleMessage(TString::fromQString(message));
}

void RemoteAgentPushClient::OnBinaryMessageReceived(const QByteArray &message)
{
    Logger::LogError(TFormatString(TString(u"Unsupported binary VELK message of %1 bytes")).arg(message.size()));
}

void RemoteAgentPushClient::HandleMessage(const TString &message)
{
    // Routes a parsed frame by its type. Unusable frames leave the connection and m_state alone,
    // so one bad message does not cost the channel.
    boost::json::object frame;
    try {
        // The frame may carry secrets (inline connections, keychains): only its length is named.
        JsonHelper::ParseObject(message, frame, JsonHelper::RedactedArgument(TString(u"push frame"), message.size()));
    } catch (const DataSyncException &exception) {
        Logger::LogError(TFormatString(TString(u"Failed to parse message: %1")).arg(exception.GetMessage()));
        return;
    } catch (...) {
        Logger::LogError(TFormatString(TString(u"Failed to parse message of %1 characters"))
                             .arg(static_cast<long long>(message.size())));
        return;
    }
    TString type;
    if (!JsonHelper::TryGetString(frame, TString(u"type"), type)) {
        Logger::LogError(TString(u"Failed to get VELK message type"));
        return;
    }
    if (type == u"ACK")
        return;
    if (type == u"ERROR")
        return HandleErrorMessage(frame);
    if (type == u"CONNECTED")
        return HandleConnectedMessage(frame);
    if (type == u"SEND")
        return HandleSendMessage(frame, message);
    // Known types without handling here are logged as information, unknown ones as errors.
    if (type == u"ECHO" || type == u"CONNECT") {
        Logger::LogInfo(TFormatString(TString(u"Unsupported VELK message type: %1")).arg(QuotedForLog(type)));
        return;
    }
    Logger::LogError(TFormatString(TString(u"Invalid VELK message type: %1")).arg(QuotedForLog(type)));
}

void RemoteAgentPushClient::AssumeAnnouncedForTesting(const TString &connectFrameId)
{
    m_state = 1;
    m_connectFrameId = connectFrameId;
}

void RemoteAgentPushClient::HandleConnectedMessage(const boost::json::object &frame)
{
    TString responseTo;
    if (!JsonHelper::TryGetString(frame, TString(u"responseTo"), responseTo)) {
        Logger::LogError(TString(u"CONNECTED message is missing responseTo ID"));
        return;
    }
    // Only the answer to the CONNECT this connection sent counts: before one, no id matches.
    if (m_state != 1 || m_connectFrameId.isEmpty() || responseTo != m_connectFrameId) {
        Logger::LogError(TFormatString(TString(u"CONNECTED message has incorrect responseTo ID: %1 instead of %2"))
                             .arg(QuotedForLog(responseTo))
                             .arg(m_connectFrameId));
        return;
    }
    // A repeated CONNECTED is refused from now on, as the check above asks for state 1.
    m_state = 2;
    m_heldConnection.reset();
    Q_EMIT OnServiceConnected();
}

void RemoteAgentPushClient::HandleErrorMessage(const boost::json::object &frame)
{
    boost::json::object headers;
    TString errorType;
    TString errorMessage;
    // Without headers, type and text together, a general line is logged instead. An ERROR frame
    // changes neither state nor timers; if the service also closes the socket, the closing signals
    // handle that.
    if (!JsonHelper::TryGetObject(frame, TString(u"headers"), headers) ||
        !JsonHelper::TryGetString(headers, TString(u"errorType"), errorType) ||
        !JsonHelper::TryGetString(headers, TString(u"errorMessage"), errorMessage)) {
        Logger::LogError(TString(u"ERROR message is missing header"));
        return;
    }
    Logger::LogError(TFormatString(TString(u"VELK ERROR message: (%1) %2"))
                         .arg(QuotedForLog(errorType))
                         .arg(QuotedForLog(errorMessage)));
}

void RemoteAgentPushClient::HandleSendMessage(const boost::json::object &frame, const TString &message)
{
    // The frame's own id identifies the request to Dispatch and to the capture; the whole message
    // text is handed along for the capture alone.
    TString id;
    if (!JsonHelper::TryGetString(frame, TString(u"id"), id)) {
        Logger::LogError(TString(u"SEND message has no message ID"));
        return;
    }
    boost::json::object body;
    TString bodyType;
    boost::json::object attributes;
    if (!JsonHelper::TryGetObject(frame, TString(u"body"), body) ||
        !JsonHelper::TryGetString(body, TString(u"type"), bodyType) ||
        !JsonHelper::TryGetObject(body, TString(u"attrs"), attributes)) {
        Logger::LogError(TString(u"SEND message has no body"));
        return;
    }
    const std::shared_ptr<RequestCapture> capture = GetRequestCapture();
    // An assignment is captured but neither dispatched nor answered.
    if (bodyType == u"DataSourceAssigned") {
        Logger::LogDebug(TString(u"SEND message with body type DataSourceAssigned received"));
        if (capture)
            capture->CaptureRequest(id, message);
        return;
    }
    if (bodyType != u"DataServerDispatch") {
        Logger::LogError(
            TFormatString(TString(u"SEND message has unsupported body type: %1")).arg(QuotedForLog(bodyType)));
        return;
    }
    Logger::LogDebug(TString(u"SEND message with body type DataServerDispatch received"));
    if (capture)
        capture->CaptureRequest(id, message);
    // Missing, mistyped or negative: 0, the data server's default limit.
    int32_t frameSize = 0;
    // Read from the frame itself, beside id and body, not from attrs. 4096 passes through as 4096
    // and -1 becomes 0; without the check the cast below would turn -1 into 4294967295.
    if (!JsonHelper::TryGetInt(frame, TString(u"frameSize"), frameSize) || frameSize < 0)
        frameSize = 0;
    Dispatch(id, body, attributes, static_cast<uint32_t>(frameSize));
}

TString RemoteAgentPushClient::EscapeJsonText(const TString &text)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    TString escaped;
    escaped.reserve(text.size());
    for (const char16_t unit : text) {
        if (unit == u'"' || unit == u'\\') {
            escaped.push_back(u'\\');
            escaped.push_back(unit);
        } else if (unit < 0x20) {
            escaped += u"\\u00";
            escaped.push_back(kDigits[unit >> 4]);
            escaped.push_back(kDigits[unit & 0x0F]);
        } else {
            escaped.push_back(unit);
        }
    }
    return escaped;
}

TString RemoteAgentPushClient::ReplaceForResponse(const TString &responseXml)
{
    TString replaced;
    replaced.reserve(responseXml.size());
    for (const char16_t unit : responseXml) {
        // An attribute b="1" followed by a line break becomes b='1' with nothing after it. Tabs
        // and other control characters stay, for EscapeJsonText to handle.
        if (unit == u'\n' || unit == u'\r')
            continue;
        replaced.push_back(unit == u'"' ? u'\'' : unit);
    }
    return replaced;
}

QString RemoteAgentPushClient::MakeConnectFrame(
    const TString &id, const TString &site, const TString &agent, const TString &authentication)
{
    return TFormatString(kConnectTemplate)
        .arg(EscapeJsonText(id))
        .arg(EscapeJsonText(site))
        .arg(EscapeJsonText(agent))
        .arg(EscapeJsonText(authentication))
        .str()
        .toQString();
}

QString RemoteAgentPushClient::MakeDispatchResponseFrame(
    const TString &id, const TString &requestId, const TString &responseXml)
{
    return TFormatString(kDispatchResponseTemplate)
        .arg(EscapeJsonText(id))
        .arg(EscapeJsonText(requestId))
        .arg(EscapeJsonText(ReplaceForResponse(responseXml)))
        .str()
        .toQString();
}

QByteArray RemoteAgentPushClient::MakeQueryResultFrame(
    const TString &id, const TString &requestId, const TString &responseXml, const std::vector<char> &resultBytes)
{
    const TString header = TFormatString(kQueryResultTemplate)
                               .arg(EscapeJsonText(id))
                               .arg(EscapeJsonText(requestId))
                               .arg(EscapeJsonText(ReplaceForResponse(responseXml)));
    // Escaping leaves no raw line feed in the filled-in values, so the first double line feed in
    // the frame ends the header. The result bytes follow it unescaped; an empty result leaves the
    // header alone.
    QByteArray frame = QByteArray::fromStdString(header.toUtf8());
    frame.append(resultBytes.data(), static_cast<int>(resultBytes.size()));
    return frame;
}

TString RemoteAgentPushClient::NewFrameId() const
{
    return TUUID::CreateUUID().ToString(0);
}

// On the owning thread the send happens at once; from another it is queued, with the frame
// captured by value because the caller's string may be gone by then. Callers learn nothing of the
// outcome.
void RemoteAgentPushClient::SendTextFrame(const QString &frame, const QString &loggedFrame)
{
    // Logged on the calling thread. loggedFrame may differ from frame, which keeps the token of
    // CONNECT out of the log.
    Logger::LogInfo(TString::fromQString(loggedFrame));
    // The socket is the owning thread's: a call from the worker is carried there.
    QMetaObject::invokeMethod(this, [this, frame] { m_webSocket.sendTextMessage(frame); });
}

void RemoteAgentPushClient::SendBinaryFrame(const QByteArray &frame, const QString &header)
{
    Logger::LogInfo(TString::fromQString(header));
    QMetaObject::invokeMethod(this, [this, frame] { m_webSocket.sendBinaryMessage(frame); });
}

void RemoteAgentPushClient::SendDispatchResponse(const TString &requestId, const TString &responseXml)
{
    const QString frame = MakeDispatchResponseFrame(NewFrameId(), requestId, responseXml);
    SendTextFrame(frame, frame);
    // The capture gets the text as it reads after decoding the JSON: replaced but not escaped.
    if (const std::shared_ptr<RequestCapture> capture = GetRequestCapture())
        capture->CaptureResponse(requestId, ReplaceForResponse(responseXml));
}

void RemoteAgentPushClient::SendQueryResultData(
    const TString &requestId, const TString &responseXml, const std::vector<char> &resultBytes)
{
    // Drawn once, because the frame and the logged header are built separately and have to name
    // the same message.
    const TString id = NewFrameId();
    const QByteArray frame = MakeQueryResultFrame(id, requestId, responseXml, resultBytes);
    SendBinaryFrame(frame,
        TFormatString(kQueryResultTemplate)
            .arg(EscapeJsonText(id))
            .arg(EscapeJsonText(requestId))
            .arg(EscapeJsonText(ReplaceForResponse(responseXml)))
            .str()
            .toQString());
    if (const std::shared_ptr<RequestCapture> capture = GetRequestCapture())
        capture->CaptureResponseData(requestId, ReplaceForResponse(responseXml), resultBytes);
}

void RemoteAgentPushClient::SetDefinitionSource(DefinitionSource source)
{
    // To be set before another thread asks for definitions, as the member is replaced and read
    // without a lock.
    m_definitionSource = std::move(source);
}

std::shared_ptr<DataSourceDefinition> RemoteAgentPushClient::GetDataSourceDefinition(const TString &dataSourceUri)
{
    // Calling an empty std::function would raise std::bad_function_call; this check names the
    // reason instead. The source's result, null included, is passed on as it is.
    if (!m_definitionSource)
        throw CorvaneException(TString(u"RemoteAgentPushClient: no data source definition download is installed"));
    return m_definitionSource(dataSourceUri);
}

RefCntPtr<WorkgroupConnection> RemoteAgentPushClient::AcquireConnection()
{
    Logger::LogInfo(TString(u"RemoteAgentPushClient: Acauiring workgroup connection"));
    // A handle of its own, separate from m_heldConnection, so the channel's reconnections do not
    // touch it. It ends on return, while the returned reference goes to the caller. A missing
    // connection raises to the caller, unlike in TryConnect.
    ConnectionHandle connection;
    m_connectionHandler->AcquireConnectionWithDefaultTimeout(connection);
    if (!connection)
        RaisePushClientLogic(u"connection != nullptr");
    return connection->GetWorkgroupConnection();
}

} // namespace VizoRuze
