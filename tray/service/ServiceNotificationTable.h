#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/Time.h"

#include <QObject>

#include <functional>
#include <memory>

namespace VizoRuze {

class ClientAdmin;
class DataSourceHandler;

// The one table from the engine's hub signals to the service's notifications 2 to 14: each signal
// the hub emits becomes one message for the tray, with the members the tray's proxy reads. It also
// keeps the last client connection state the hub told, which answers "get state".
class ServiceNotificationTable : public QObject
{
    Q_OBJECT

public:
    using Sink = std::function<void(const TString &jsonText)>;
    using HandlerSource = std::function<std::shared_ptr<DataSourceHandler>()>;

    // The handler gives the error records of failures and the downloaded list; the sink writes
    // each message to the tray.
    ServiceNotificationTable(ClientAdmin &hub, HandlerSource handler, Sink sink, QObject *parent = nullptr);
    ~ServiceNotificationTable() override;

    // False until the hub has told a connection to the hosted service that is up.
    bool IsClientConnectionUp() const { return m_clientConnectionUp; }

    // {"ipc-notification": code}: the handshake's answer and the codes without members.
    static TString MakeNotification(int32_t code);
    // Notification 8 for the state.
    static TString MakeInternetStateNotification(bool connected);

private:
    void SendUriNotification(int32_t code, const TString &uri, const Time *startTime);
    void SendFailure(int32_t code, const TString &uri, int errorType);
    void SendDataSources();

    HandlerSource m_handler;
    Sink m_sink;
    bool m_clientConnectionUp = false;
};

} // namespace VizoRuze
