/*
 * Turns the sync service's notifications into signals and task states of the tray's ClientAdmin
 * object. A message is first read: its code selects a row of a table, and the row names the
 * integer member that must be present. The row's function then reacts with a context that refers
 * to the message, the hub, the data source handler and the caller's data source list. Refreshes
 * and remote queries each have a task state, set to false at the start and to true at the end, and
 * a completion counts only while its task is busy.
 */
#include "tray/shell/ServiceNotificationReactions.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/core/Time.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/IDataSourceHandler.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <boost/json/object.hpp>

#include <exception>
#include <stdexcept>

namespace VizoRuze {

namespace {

// The caller's text says what becomes of the rest: a lost error record lets the failure go on,
// while an unreadable list or an unknown error type drops the notification.
void LogDroppedNotificationPart(const ServiceNotificationContext &context, int32_t code, const TString &why)
{
    Logger::LogWarning(
        TString(u"Service notification ") + TString::number(code) + u" for \"" + context.uri + u"\": " + why);
}

// The service's start time of the operation; now when it is absent or cannot be read.
Time NotifiedStartTime(const ServiceNotificationContext &context)
{
    TString text;
    if (!JsonHelper::TryGetString(context.message, TString(ServicePipe::kCreationTimeKey), text))
        return GetUtcNow();
    try {
        const Time time = TimeFromString(text);
        // A text may also be read without an exception as a special value, such as an infinity,
        // which is no usable start time.
        return time.is_special() ? GetUtcNow() : time;
    } catch (const std::exception &) {
        return GetUtcNow();
    }
}

// The error record of a failure, or none when the member is absent or its reader rejects it: the
// failure itself is still signalled.
std::shared_ptr<DataSourceRefreshError> NotifiedErrorRecord(const ServiceNotificationContext &context, int32_t code)
{
    const TString key(ServicePipe::kRefreshErrorKey);
    // An absent record is normal and gives no log line; one of the wrong type does.
    if (!context.message.contains(key.toUtf8()))
        return nullptr;
    JsonHelper::Object recordObject;
    if (!JsonHelper::TryGetObject(context.message, key, recordObject)) {
        LogDroppedNotificationPart(
            context, code, TString(u"the error record is not an object; the failure goes on without it"));
        return nullptr;
    }
    try {
        auto record = std::make_shared<DataSourceRefreshError>();
        record->FromJson(recordObject);
        // Returned only after FromJson has finished, so a record read halfway never reaches the
        // handler.
        return record;
    } catch (const DataSyncException &exception) {
        LogDroppedNotificationPart(context, code,
            TString(u"the error record cannot be read (") + exception.GetMessage() +
                u"); the failure goes on without it");
    } catch (const std::exception &exception) {
        LogDroppedNotificationPart(context, code,
            TString(u"the error record cannot be read (") + TString::fromUtf8(exception.what()) +
                u"); the failure goes on without it");
    }
    return nullptr;
}

// A missing record is passed on as null, so the handler is called for each failure, with details
// or without. With no handler the record is dropped.
void StoreNotifiedErrorRecord(const ServiceNotificationContext &context, int32_t code)
{
    std::shared_ptr<DataSourceRefreshError> record = NotifiedErrorRecord(context, code);
    if (context.handler)
        context.handler->SetRefreshError(context.uri, std::move(record));
}

// The signal goes out before the task state changes, so a slot that is connected directly still
// sees the earlier state.
void ReactToRefreshStarted(ServiceNotificationContext &context)
{
    Q_EMIT context.hub.OnDataSourceRefreshStarted(context.uri, NotifiedStartTime(context));
    ClientAdmin::SetTaskState(ClientTask::Refresh, false);
}

void ReactToRefreshCompleted(ServiceNotificationContext &context)
{
    // A completion without its start leaves the tray's own task alone.
    if (!ClientAdmin::IsTaskBusy(ClientTask::Refresh))
        return;
    Q_EMIT context.hub.OnDataSourceRefreshCompleted(context.uri, GetUtcNow());
    // The stored error goes only after the signal, and only for a completion that was accepted
    // above.
    if (context.handler)
        context.handler->ClearRefreshError(context.uri);
    ClientAdmin::SetTaskState(ClientTask::Refresh, true);
}

void ReactToRefreshFailed(ServiceNotificationContext &context)
{
    // Stored before the signal, so that a directly connected slot that asks the handler about this
    // failure comes after the record was handed over.
    StoreNotifiedErrorRecord(context, ServicePipe::kRefreshFailed);
    Q_EMIT context.hub.OnDataSourceRefreshFailed(context.uri, GetUtcNow(), context.requiredValue);
    ClientAdmin::SetTaskState(ClientTask::Refresh, true);
}

// The list comes as a string that holds JSON of its own, not as a nested object. A message without
// that string changes nothing and sends no signal.
void ReactToDataSourcesDownloaded(ServiceNotificationContext &context)
{
    TString text;
    if (!JsonHelper::TryGetString(context.message, TString(ServicePipe::kDataSourceCollectionKey), text))
        return;
    try {
        // Assigned only when the whole text could be read: a DataSyncException leaves the caller's
        // previous list in place. The signal follows the assignment, so its slots find the new
        // list.
        context.dataSources = DataSourceCollection::FromJson(text);
    } catch (const DataSyncException &exception) {
        LogDroppedNotificationPart(context, ServicePipe::kDataSourcesDownloaded,
            TString(u"the data source list cannot be read (") + exception.GetMessage() + u"); dropped");
        return;
    }
    Q_EMIT context.hub.OnDataSourcesDownloadCompleted();
}

void ReactToClientConnectionUp(ServiceNotificationContext &context)
{
    Q_EMIT context.hub.OnClientConnectionUpdate(true);
}

void ReactToClientConnectionDown(ServiceNotificationContext &context)
{
    Q_EMIT context.hub.OnClientConnectionUpdate(false);
}

void ReactToInternetState(ServiceNotificationContext &context)
{
    // Only 1 means connected; 0, 2 or another number is signalled as no connection.
    Q_EMIT context.hub.OnInternetConnectionUpdate(context.requiredValue == 1);
}

// The required integer picks one of three signals; no task state changes here, and an unknown
// value is logged rather than mapped to one of them.
void ReactToClientCannotWork(ServiceNotificationContext &context)
{
    switch (context.requiredValue) {
    case ServicePipe::kClientUnauthorized:
        Q_EMIT context.hub.OnClientGotUnauthorized();
        return;
    case ServicePipe::kClientNotFound:
        Q_EMIT context.hub.OnClientNotFound();
        return;
    case ServicePipe::kClientMissingAuthToken:
        Q_EMIT context.hub.OnMissingAuthToken();
        return;
    default:
        LogDroppedNotificationPart(context, ServicePipe::kClientCannotWork,
            TString(u"unknown error type ") + TString::number(context.requiredValue) + u"; dropped");
    }
}

void ReactToForceToQuit(ServiceNotificationContext &context)
{
    Q_EMIT context.hub.OnForceToQuitSyncClient();
}

void ReactToRemoteQueryStarted(ServiceNotificationContext &context)
{
    Q_EMIT context.hub.OnDataSourceRemoteQueryStarted(context.uri, NotifiedStartTime(context));
    // A remote query has a task state of its own, so the end of a refresh does not end it.
    ClientAdmin::SetTaskState(ClientTask::RemoteQuery, false);
}

void ReactToRemoteQueryCompleted(ServiceNotificationContext &context)
{
    if (!ClientAdmin::IsTaskBusy(ClientTask::RemoteQuery))
        return;
    Q_EMIT context.hub.OnDataSourceRemoteQueryCompleted(context.uri, GetUtcNow());
    ClientAdmin::SetTaskState(ClientTask::RemoteQuery, true);
}

// Unlike the completion, a failure is signalled even when no start was seen.
void ReactToRemoteQueryFailed(ServiceNotificationContext &context)
{
    StoreNotifiedErrorRecord(context, ServicePipe::kRemoteQueryFailed);
    Q_EMIT context.hub.OnDataSourceRemoteQueryFailed(context.uri, GetUtcNow(), context.requiredValue);
    ClientAdmin::SetTaskState(ClientTask::RemoteQuery, true);
}

void ReactToScheduledRefreshSkipped(ServiceNotificationContext &context)
{
    // The time signalled is that of receipt, not one taken from the message.
    Q_EMIT context.hub.OnScheduledRefreshSkipped(
        context.uri, GetUtcNow(), static_cast<ScheduledRefreshSkippedReason>(context.requiredValue));
    ClientAdmin::SetTaskState(ClientTask::Refresh, true);
}

// A new code needs a row here and a reaction function. Each code must stand only once, since the
// lookup takes the first match. A null key means that the reaction gets 0 as its required value;
// with a key such as kErrorTypeKey, a message without that integer is dropped before the reaction
// runs.
constexpr ServiceNotificationReaction kServiceNotificationReactions[] = {
    {ServicePipe::kRefreshStarted, nullptr, ReactToRefreshStarted},
    {ServicePipe::kRefreshCompleted, nullptr, ReactToRefreshCompleted},
    {ServicePipe::kRefreshFailed, ServicePipe::kErrorTypeKey, ReactToRefreshFailed},
    {ServicePipe::kDataSourcesDownloaded, nullptr, ReactToDataSourcesDownloaded},
    {ServicePipe::kClientConnectionUp, nullptr, ReactToClientConnectionUp},
    {ServicePipe::kClientConnectionDown, nullptr, ReactToClientConnectionDown},
    {ServicePipe::kInternetState, ServicePipe::kInternetStateKey, ReactToInternetState},
    {ServicePipe::kClientCannotWork, ServicePipe::kErrorTypeKey, ReactToClientCannotWork},
    {ServicePipe::kForceToQuit, nullptr, ReactToForceToQuit},
    {ServicePipe::kRemoteQueryStarted, nullptr, ReactToRemoteQueryStarted},
    {ServicePipe::kRemoteQueryCompleted, nullptr, ReactToRemoteQueryCompleted},
    {ServicePipe::kRemoteQueryFailed, ServicePipe::kErrorTypeKey, ReactToRemoteQueryFailed},
    {ServicePipe::kScheduledRefreshSkipped, ServicePipe::kSkippedReasonKey, ReactToScheduledRefreshSkipped},
};

} // namespace

// The pointer leads into the constant table and stays valid as long as the program runs.
const ServiceNotificationReaction *FindServiceNotificationReaction(int32_t code)
{
    for (const ServiceNotificationReaction &reaction : kServiceNotificationReactions) {
        if (reaction.code == code)
            return &reaction;
    }
    return nullptr;
}

// The outputs count only when this returns true: on a false return the code may already have been
// written while the data source still holds the caller's old text.
bool ReadServiceNotification(const JsonHelper::Object &message, int32_t &code, TString &uri, int32_t &requiredValue)
{
    if (!ServicePipe::TryGetWireInt(message, ServicePipe::kNotificationKey, code))
        return false;
    const ServiceNotificationReaction *reaction = FindServiceNotificationReaction(code);
    if (!reaction)
        return false;
    requiredValue = 0;
    if (reaction->requiredKey && !ServicePipe::TryGetWireInt(message, reaction->requiredKey, requiredValue))
        return false;
    uri.clear();
    // The result is ignored because the data source is optional; the clear above keeps an earlier
    // message's text from standing in for it.
    JsonHelper::TryGetString(message, TString(ServicePipe::kDataSourceUriKey), uri);
    return true;
}

void ReactToServiceNotification(int32_t code, const JsonHelper::Object &message, const TString &uri,
    int32_t requiredValue, IDataSourceHandler *handler, std::shared_ptr<DataSourceCollection> &dataSources)
{
    const ServiceNotificationReaction *reaction = FindServiceNotificationReaction(code);
    // Holding the shared pointer keeps the hub alive until the reaction has returned, even if a
    // slot lets go of the instance.
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    if (!reaction || !hub)
        return;
    // A reaction that fails must not leave the pipe's slot.
    try {
        // The context holds references into this call's arguments, so a reaction must not keep it
        // for later.
        ServiceNotificationContext context{message, uri, requiredValue, *hub, handler, dataSources};
        reaction->react(context);
    } catch (const std::exception &exception) {
        Logger::LogWarning(TString(u"Service notification ") + TString::number(code) + u" could not be handled: " +
            TString::fromUtf8(exception.what()));
    }
}

// A message that cannot be read is dropped here without a log line.
void DispatchServiceNotification(
    const JsonHelper::Object &message, IDataSourceHandler *handler, std::shared_ptr<DataSourceCollection> &dataSources)
{
    int32_t code = 0;
    TString uri;
    int32_t requiredValue = 0;
    if (ReadServiceNotification(message, code, uri, requiredValue))
        ReactToServiceNotification(code, message, uri, requiredValue, handler, dataSources);
}

} // namespace VizoRuze
