/*
 * Translates the engine's hub signals into JSON notifications and hands each to the sink. Three
 * constant tables pair signals of the same signature with their code, and the constructor connects
 * each row to a lambda that builds the message; signals that need their own members are connected
 * one by one. Failures and the downloaded list also ask the handler source for data, and a
 * DataSyncException there costs only the extra member, not the message. The connection state is
 * remembered on the way so that it can be asked for later.
 */
#include "tray/service/ServiceNotificationTable.h"

#include "platform/corsys/CorvaneException.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <boost/json/object.hpp>

namespace VizoRuze {

namespace {

using namespace ServicePipe;

// Marks a row whose message carries no error type. It cannot clash with a real one here, as the
// table's error types are 3, 5 and 27.
constexpr int32_t kNoErrorType = 0;

// Signals without arguments: the code and, for notification 9, the error type it carries.
struct PlainSignalRow
{
    void (ClientAdmin::*signal)();
    int32_t code;
    int32_t errorType;
};

constexpr PlainSignalRow kPlainSignalRows[] = {
    {&ClientAdmin::OnClientGotUnauthorized, kClientCannotWork, kClientUnauthorized},
    {&ClientAdmin::OnClientNotFound, kClientCannotWork, kClientNotFound},
    {&ClientAdmin::OnMissingAuthToken, kClientCannotWork, kClientMissingAuthToken},
    {&ClientAdmin::OnForceToQuitSyncClient, kForceToQuit, kNoErrorType},
};

// A data source's start or end; only a start hands on the engine's time.
struct UriSignalRow
{
    // The signal's signature must match exactly, since the rows are passed to connect as member
    // pointers. A signal with other arguments needs its own table or its own connect call.
    void (ClientAdmin::*signal)(TString, Time);
    int32_t code;
    bool sendsTime;
};

constexpr UriSignalRow kUriSignalRows[] = {
    {&ClientAdmin::OnDataSourceRefreshStarted, kRefreshStarted, true},
    {&ClientAdmin::OnDataSourceRefreshCompleted, kRefreshCompleted, false},
    {&ClientAdmin::OnDataSourceRemoteQueryStarted, kRemoteQueryStarted, true},
    {&ClientAdmin::OnDataSourceRemoteQueryCompleted, kRemoteQueryCompleted, false},
};

// A data source's failure: the error type, and the handler's error record when it holds one.
struct FailureSignalRow
{
    void (ClientAdmin::*signal)(TString, Time, int);
    int32_t code;
};

constexpr FailureSignalRow kFailureSignalRows[] = {
    {&ClientAdmin::OnDataSourceRefreshFailed, kRefreshFailed},
    {&ClientAdmin::OnDataSourceRemoteQueryFailed, kRemoteQueryFailed},
};

// Starts each message with its code; callers add further members to the returned object before
// turning it into text.
JsonHelper::Object NotificationObject(int32_t code)
{
    JsonHelper::Object message;
    JsonHelper::AddInt(message, TString(kNotificationKey), code);
    return message;
}

} // namespace

// Each connection names this table as its context object. Qt therefore drops the connections when
// the table is destroyed, and a signal emitted on another thread, such as one on which a refresh
// runs, is queued to the table's thread. The sink and m_clientConnectionUp are thus used on that
// one thread and need no lock.
ServiceNotificationTable::ServiceNotificationTable(ClientAdmin &hub, HandlerSource handler, Sink sink, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_sink(std::move(sink))
{
    for (const PlainSignalRow &row : kPlainSignalRows) {
        connect(&hub, row.signal, this, [this, row] {
            JsonHelper::Object message = NotificationObject(row.code);
            if (row.errorType != kNoErrorType)
                JsonHelper::AddInt(message, TString(kErrorTypeKey), row.errorType);
            m_sink(JsonHelper::ToString(message));
        });
    }
    for (const UriSignalRow &row : kUriSignalRows) {
        // The pointer refers to the lambda's own parameter and is valid only during the call. Null
        // tells SendUriNotification to leave the time out.
        connect(&hub, row.signal, this, [this, row](TString uri, Time time) {
            SendUriNotification(row.code, uri, row.sendsTime ? &time : nullptr);
        });
    }
    for (const FailureSignalRow &row : kFailureSignalRows) {
        connect(&hub, row.signal, this,
            [this, row](TString uri, Time, int errorType) { SendFailure(row.code, uri, errorType); });
    }
    // The state is stored before the message is sent, so whoever asks IsClientConnectionUp from
    // within the sink already gets the new value.
    connect(&hub, &ClientAdmin::OnClientConnectionUpdate, this, [this](bool state) {
        m_clientConnectionUp = state;
        m_sink(MakeNotification(state ? kClientConnectionUp : kClientConnectionDown));
    });
    connect(&hub, &ClientAdmin::OnInternetConnectionUpdate, this,
        [this](bool state) { m_sink(MakeInternetStateNotification(state)); });
    connect(&hub, &ClientAdmin::OnDataSourcesDownloadCompleted, this, &ServiceNotificationTable::SendDataSources);
    connect(&hub, &ClientAdmin::OnScheduledRefreshSkipped, this,
        [this](TString uri, Time, ScheduledRefreshSkippedReason reason) {
            JsonHelper::Object message = NotificationObject(kScheduledRefreshSkipped);
            JsonHelper::AddString(message, TString(kDataSourceUriKey), uri);
            JsonHelper::AddInt(message, TString(kSkippedReasonKey), static_cast<int32_t>(reason));
            m_sink(JsonHelper::ToString(message));
        });
}

ServiceNotificationTable::~ServiceNotificationTable() = default;

TString ServiceNotificationTable::MakeNotification(int32_t code)
{
    return JsonHelper::ToString(NotificationObject(code));
}

TString ServiceNotificationTable::MakeInternetStateNotification(bool connected)
{
    JsonHelper::Object message = NotificationObject(kInternetState);
    JsonHelper::AddInt(message, TString(kInternetStateKey), connected ? kInternetConnected : 0);
    return JsonHelper::ToString(message);
}

void ServiceNotificationTable::SendUriNotification(int32_t code, const TString &uri, const Time *startTime)
{
    JsonHelper::Object message = NotificationObject(code);
    JsonHelper::AddString(message, TString(kDataSourceUriKey), uri);
    // A special time, such as not-a-date-time or infinity, is no moment the tray could show; the
    // notification then goes out without the member.
    if (startTime && !startTime->is_special())
        JsonHelper::AddString(message, TString(kCreationTimeKey), TimeToString(*startTime));
    m_sink(JsonHelper::ToString(message));
}

// A refresh of data source U that fails with type 27 becomes code 4, the URI U and error type 27,
// followed by the error record if the handler has one.
void ServiceNotificationTable::SendFailure(int32_t code, const TString &uri, int errorType)
{
    JsonHelper::Object message = NotificationObject(code);
    JsonHelper::AddString(message, TString(kDataSourceUriKey), uri);
    JsonHelper::AddInt(message, TString(kErrorTypeKey), errorType);
    // The tray's handler mirrors this one's record: none here gives none there.
    try {
        // The handler is asked for anew at each failure and may be null. The local shared pointer
        // keeps it alive while its record is read.
        const std::shared_ptr<DataSourceHandler> handler = m_handler();
        if (const std::shared_ptr<DataSourceRefreshError> record = handler ? handler->GetRefreshError(uri) : nullptr) {
            // The record is written to its own object first, so a throw from ToJson leaves no
            // half-filled record in the message.
            JsonHelper::Object recordObject;
            record->ToJson(recordObject);
            JsonHelper::AddObject(message, TString(kRefreshErrorKey), recordObject);
        }
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(TString(u"The error record of ") + uri +
            u" cannot go to the tray; the failure is sent without it: " + exception.GetMessage());
    }
    m_sink(JsonHelper::ToString(message));
}

// The collection travels as a string that itself holds JSON, not as a nested object, so the reader
// has to parse it a second time. Without a handler or a collection the message still tells that
// the download ended, only without that member.
void ServiceNotificationTable::SendDataSources()
{
    JsonHelper::Object message = NotificationObject(kDataSourcesDownloaded);
    try {
        const std::shared_ptr<DataSourceHandler> handler = m_handler();
        if (const std::shared_ptr<DataSourceCollection> collection = handler ? handler->GetDataSources() : nullptr)
            JsonHelper::AddString(message, TString(kDataSourceCollectionKey), collection->ToJson());
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(
            TString(u"The data source list cannot go to the tray; it is told without it: ") + exception.GetMessage());
    }
    m_sink(JsonHelper::ToString(message));
}

} // namespace VizoRuze
