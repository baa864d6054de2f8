// The messages the sync service sends the tray (JSON texts separated by NUL bytes, in order, on a
// fresh hub with no task busy), through the tray's reactions. A message without a code of the
// table or without the member its code requires changes nothing. Any other emits at most the one
// hub signal of its code, carrying the message's URI and required value; a completion is told only
// for a task the tray holds busy; a start leaves its task busy and an end leaves it idle; only a
// failure stores an error record, only a told completion of a refresh clears one, and only a list
// that was read replaces the tray's list.
#include "fuzz/FuzzTarget.h"

#include "sync/core/JsonHelper.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/refresh/IDataSourceHandler.h"
#include "tray/ipc/ServicePipeMessages.h"
#include "tray/shell/ServiceNotificationReactions.h"

#include <boost/json/object.hpp>

#include <QObject>

#include <string>
#include <vector>

using namespace VizoRuze;

namespace {

// One emission as HubSignalRecorder stores it, flattened to one shape so that CheckNotification
// can compare signals of differing signatures. Fields that a signal has no argument for keep
// neutral values.
struct HubSignal
{
    // The label given at the connect call in HubSignalRecorder, not the Qt signal's name. It has
    // to match the text in kNotificationRows or ClientFailureSignal letter for letter.
    std::string name;
    TString uri;
    // Stays false for a signal without a time argument, so the check for a real time passes for
    // those.
    bool timeIsSpecial = false;
    // The error type or skip reason as an integer, 1 or 0 for a signal with a bool, and 0 where
    // the signal has no number.
    int value = 0;
};

// What the reactions may ask of the engine's handler: storing and clearing error records. Anything
// else is noted (a throw would be taken for a failed reaction and swallowed).
class RecordingDataSourceHandler final : public IDataSourceHandler
{
public:
    // Parallel to uris: Note appends to both, so entry i of one belongs to entry i of the other,
    // and the order is that of the calls.
    std::vector<std::string> calls;
    std::vector<TString> uris;

    void ClearRefreshError(const TString &uri) override { Note("clear", uri); }
    // The error record itself is dropped; what gets checked is that one was stored and for which
    // URI.
    void SetRefreshError(const TString &uri, std::shared_ptr<DataSourceRefreshError>) override { Note("set", uri); }

    void DownloadDataSources(const DownloadCallback &) override { Other(); }
    CollectionPtr DownloadDataSources() override { return Other<CollectionPtr>(); }
    CollectionPtr GetDataSources() override { return Other<CollectionPtr>(); }
    void RemoveDataSource(const TString &) override { Other(); }
    void AddDataSource(const TString &) override { Other(); }
    void SaveDataSourceCredentials(const TString &, Credentials) override { Other(); }
    Credentials LoadDataSourceCredentials(const TString &, bool) override { return Other<Credentials>(); }
    bool HasDataSourceCredentials(const TString &) override { return Other<bool>(); }
    void DeleteDataSourceCredentials(const TString &) override { Other(); }
    bool TestConnection(const TString &, CredentialsByConnection) override { return Other<bool>(); }
    bool TestConnection(const TString &, Credentials) override { return Other<bool>(); }
    TString GetConnectionTestRefusal() override { return Other<TString>(); }
    TPath GetFilePath(const TString &, const DataConnectionID &) override { return Other<TPath>(); }
    TPath GetFilePath(const TString &) override { return Other<TPath>(); }
    void SetDataSourceFilePath(const TString &, const TPath &) override { Other(); }
    TString GetDataSourceId(const TString &, const TString &) override { return Other<TString>(); }
    TString GetWebUrl(const Duration &) override { return Other<TString>(); }
    TString GetWebUrl(const TString &, const Duration &) override { return Other<TString>(); }
    TPath GetConfiguredFilePath(const TString &, const DataConnectionID &) override { return Other<TPath>(); }
    void SetConnectionFilePath(const TString &, const DataConnectionID &, const TPath &) override { Other(); }
    Credentials LoadConnectionCredentials(const TString &, const DataConnectionID &, bool) override
    {
        return Other<Credentials>();
    }
    void SaveConnectionCredentials(const TString &, const DataConnectionID &, Credentials) override { Other(); }
    bool UsesWindowsAuthentication(const TString &) override { return Other<bool>(); }
    bool IsFileBased(const TString &) override { return Other<bool>(); }
    void DeleteConnectionCredentials(const TString &, const DataConnectionID &) override { Other(); }
    std::shared_ptr<DataSourceRefreshError> GetRefreshError(const TString &) override
    {
        return Other<std::shared_ptr<DataSourceRefreshError>>();
    }
    std::shared_ptr<DataSourceDefinition> GetDefinition(const TString &) override
    {
        return Other<std::shared_ptr<DataSourceDefinition>>();
    }
    void ResetDefinitionFlags(const TString &) override { Other(); }
    uint64_t RefreshDataSourceForced(const TString &, uint32_t, const Duration &) override { return Other<uint64_t>(); }

private:
    void Note(const char *call, const TString &uri)
    {
        calls.push_back(call);
        uris.push_back(uri);
    }
    // Records a call no message is expected to make. The label "other" is never in
    // CheckNotification's expected calls, so the message fails there, after the dispatch has
    // returned. The caller meanwhile gets a value-initialised result: a null pointer, false, 0 or
    // an empty object; for void the return is simply empty.
    template<class Result = void>
    Result Other()
    {
        Note("other", TString());
        return Result();
    }
};

// Every hub signal a reaction may emit, as it was emitted.
class HubSignalRecorder
{
public:
    // The connections are made without a context object, so Qt runs the lambdas directly inside
    // the emit and a signal is recorded before the dispatch returns. For the same reason nothing
    // disconnects them when the recorder goes away: they hold its address, so it has to stay in
    // place for as long as the hub can emit.
    explicit HubSignalRecorder(ClientAdmin &hub)
    {
        // Each of these three helpers takes a label and returns the slot for one signature. The
        // label is captured as a bare pointer, which is sound because string literals are passed.
        const auto timed = [this](const char *name) {
            return [this, name](TString uri, Time time) { Add({name, uri, time.is_special(), 0}); };
        };
        const auto failed = [this](const char *name) {
            return [this, name](TString uri, Time time, int type) { Add({name, uri, time.is_special(), type}); };
        };
        const auto plain = [this](const char *name) { return [this, name] { Add({name, TString(), false, 0}); }; };
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshStarted, timed("refresh started"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshCompleted, timed("refresh completed"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshFailed, failed("refresh failed"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRemoteQueryStarted, timed("live query started"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRemoteQueryCompleted, timed("live query completed"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourceRemoteQueryFailed, failed("live query failed"));
        // The reason is stored as its integer so that it can be compared with the number read from
        // the message.
        QObject::connect(&hub, &ClientAdmin::OnScheduledRefreshSkipped,
            [this](TString uri, Time time, ScheduledRefreshSkippedReason reason) {
                Add({"refresh skipped", uri, time.is_special(), static_cast<int>(reason)});
            });
        QObject::connect(&hub, &ClientAdmin::OnClientConnectionUpdate, [this](bool up) {
            Add({"client connection", TString(), false, up ? 1 : 0});
        });
        QObject::connect(&hub, &ClientAdmin::OnInternetConnectionUpdate, [this](bool up) {
            Add({"internet", TString(), false, up ? 1 : 0});
        });
        QObject::connect(&hub, &ClientAdmin::OnClientGotUnauthorized, plain("unauthorized"));
        QObject::connect(&hub, &ClientAdmin::OnClientNotFound, plain("client not found"));
        QObject::connect(&hub, &ClientAdmin::OnMissingAuthToken, plain("missing token"));
        QObject::connect(&hub, &ClientAdmin::OnForceToQuitSyncClient, plain("quit"));
        QObject::connect(&hub, &ClientAdmin::OnDataSourcesDownloadCompleted, plain("list downloaded"));
    }

    // Hands over what was recorded and leaves the list empty, so the next call returns only what
    // was emitted since this one.
    std::vector<HubSignal> Take() { return std::exchange(m_signals, {}); }

private:
    void Add(HubSignal emitted) { m_signals.push_back(std::move(emitted)); }

    std::vector<HubSignal> m_signals;
};

// What a row's message does to its task. IdleWhenTold is for completions: their signal is due only
// if the task was busy before the message, and the task has to be idle afterwards either way.
enum class TaskEffect { None, Busy, Idle, IdleWhenTold };

// The expected outcome of one notification code, against which CheckNotification measures what the
// reactions did.
struct NotificationRow
{
    int32_t code;
    // The member that must hold a readable integer; null where the code alone is enough.
    const char16_t *requiredKey;
    // Null where the required value picks the signal.
    const char *signal;
    // When false, the URI of the emitted signal is not compared.
    bool carriesUri;
    // The hub task whose busy state the message may change, or -1 for none; a negative value must
    // not reach IsTaskBusy.
    int task;
    TaskEffect effect;
};

// The tray's side of the service pipe, as the service's sender table has it.
constexpr NotificationRow kNotificationRows[] = {
    {ServicePipe::kRefreshStarted, nullptr, "refresh started", true, ClientTask::Refresh, TaskEffect::Busy},
    {ServicePipe::kRefreshCompleted, nullptr, "refresh completed", true, ClientTask::Refresh, TaskEffect::IdleWhenTold},
    {ServicePipe::kRefreshFailed, ServicePipe::kErrorTypeKey, "refresh failed", true, ClientTask::Refresh,
        TaskEffect::Idle},
    {ServicePipe::kDataSourcesDownloaded, nullptr, "list downloaded", false, -1, TaskEffect::None},
    {ServicePipe::kClientConnectionUp, nullptr, "client connection", false, -1, TaskEffect::None},
    {ServicePipe::kClientConnectionDown, nullptr, "client connection", false, -1, TaskEffect::None},
    {ServicePipe::kInternetState, ServicePipe::kInternetStateKey, "internet", false, -1, TaskEffect::None},
    {ServicePipe::kClientCannotWork, ServicePipe::kErrorTypeKey, nullptr, false, -1, TaskEffect::None},
    {ServicePipe::kForceToQuit, nullptr, "quit", false, -1, TaskEffect::None},
    {ServicePipe::kRemoteQueryStarted, nullptr, "live query started", true, ClientTask::RemoteQuery, TaskEffect::Busy},
    {ServicePipe::kRemoteQueryCompleted, nullptr, "live query completed", true, ClientTask::RemoteQuery,
        TaskEffect::IdleWhenTold},
    {ServicePipe::kRemoteQueryFailed, ServicePipe::kErrorTypeKey, "live query failed", true, ClientTask::RemoteQuery,
        TaskEffect::Idle},
    {ServicePipe::kScheduledRefreshSkipped, ServicePipe::kSkippedReasonKey, "refresh skipped", true,
        ClientTask::Refresh, TaskEffect::Idle},
};

// Null means the message must have no effect, whether its code is unreadable, not in the table, or
// lacks its required member. requiredValue is not written for a row without a required key, so
// callers set it to 0 first. The returned pointer refers to the constant table and stays valid.
const NotificationRow *FindNotificationRow(const JsonHelper::Object &message, int32_t &requiredValue)
{
    int32_t code = 0;
    if (!ServicePipe::TryGetWireInt(message, ServicePipe::kNotificationKey, code))
        return nullptr;
    for (const NotificationRow &row : kNotificationRows) {
        if (row.code != code)
            continue;
        // The matching row decides: a refresh failure without a readable error type ends the
        // search with null instead of trying further rows.
        if (row.requiredKey && !ServicePipe::TryGetWireInt(message, row.requiredKey, requiredValue))
            return nullptr;
        return &row;
    }
    return nullptr;
}

// Picks the label for the one row whose signal is null. Null for any other type means that no
// signal is due, although the message itself is well formed.
const char *ClientFailureSignal(int32_t type)
{
    switch (type) {
    case ServicePipe::kClientUnauthorized:
        return "unauthorized";
    case ServicePipe::kClientNotFound:
        return "client not found";
    case ServicePipe::kClientMissingAuthToken:
        return "missing token";
    default:
        return nullptr;
    }
}

// Created once per process and kept by the static pointer, so the reference outlives every run.
// Task states therefore carry over from one input to the next until the target resets them.
ClientAdmin &FuzzHub()
{
    static const std::shared_ptr<ClientAdmin> hub = [] {
        ClientAdmin::ResetInstanceForTesting();
        return ClientAdmin::CreateInstance(nullptr);
    }();
    return *hub;
}

// Works out from the table what one message should have caused and compares it with what was seen.
// It has to run after the dispatch of that message and before the next one, because it reads the
// tasks' present state from the hub, while busyBefore has to be taken ahead of the dispatch.
void CheckNotification(const JsonHelper::Object &message, const std::vector<HubSignal> &emitted,
    const RecordingDataSourceHandler &handler, bool busyBefore, bool listReplaced)
{
    int32_t requiredValue = 0;
    const NotificationRow *row = FindNotificationRow(message, requiredValue);
    if (!row) {
        CorFuzz::Check(emitted.empty() && handler.calls.empty() && !listReplaced,
            "a message without a code of the table or its required member changed something");
        return;
    }
    CorFuzz::Check(emitted.size() <= 1, "a message emitted more than one hub signal");
    // For the row without a signal, requiredValue selects it: kClientNotFound gives "client not
    // found", an unlisted type gives null.
    const char *signal = row->signal ? row->signal : ClientFailureSignal(requiredValue);
    // Whether a signal is due. By default it is when the row or the value names one; a completion
    // depends on the task having been busy, and the list message on whether a new list was
    // actually put in place.
    bool told = signal != nullptr;
    if (row->effect == TaskEffect::IdleWhenTold)
        told = busyBefore;
    if (row->code == ServicePipe::kDataSourcesDownloaded)
        told = listReplaced;
    CorFuzz::Check(emitted.size() == (told ? 1u : 0u), "a message's hub signal is missing or was not due");
    // For the list code told already equals listReplaced, so this constrains the other codes:
    // there the right side is false, and the list must be the same object as before.
    CorFuzz::Check(listReplaced == (row->code == ServicePipe::kDataSourcesDownloaded && told),
        "the tray's list was replaced by a message that carries none");
    if (!emitted.empty()) {
        const HubSignal &hubSignal = emitted.front();
        // Where a signal is due, signal is not null: completions and the list message name theirs
        // in the table, and for the rest told is that very test.
        CorFuzz::Check(hubSignal.name == signal, "a message emitted another code's hub signal");
        TString uri;
        JsonHelper::TryGetString(message, TString(ServicePipe::kDataSourceUriKey), uri);
        CorFuzz::Check(!row->carriesUri || hubSignal.uri == uri, "a hub signal carries another URI");
        CorFuzz::Check(!hubSignal.timeIsSpecial, "a hub signal carries no real time");
        if (row->code == ServicePipe::kClientConnectionUp || row->code == ServicePipe::kClientConnectionDown)
            CorFuzz::Check(hubSignal.value == (row->code == ServicePipe::kClientConnectionUp ? 1 : 0),
                "the client connection was told the other way");
        // Only kInternetConnected may be told as true; any other integer has to arrive as false.
        if (row->code == ServicePipe::kInternetState)
            CorFuzz::Check(hubSignal.value == (requiredValue == ServicePipe::kInternetConnected ? 1 : 0),
                "the internet state was told the other way");
        // Leaves the failures and the skipped refresh, whose number is passed on unchanged: an
        // error type of 7 must arrive as 7. The internet state is reduced to 1 or 0, and the row
        // without a signal uses its value up in choosing one.
        if (row->requiredKey && row->signal && row->code != ServicePipe::kInternetState)
            CorFuzz::Check(hubSignal.value == requiredValue, "a hub signal carries another value than the message");
    }
    const bool stores = row->code == ServicePipe::kRefreshFailed || row->code == ServicePipe::kRemoteQueryFailed;
    // Completing a live query clears nothing; neither does a refresh completion that found its
    // task idle.
    const bool clears = row->code == ServicePipe::kRefreshCompleted && told;
    // Holds at most one call, as one code cannot both store and clear. Comparing the whole list
    // also catches a repeated call or one noted as "other".
    std::vector<std::string> expectedCalls;
    if (stores || clears)
        expectedCalls.push_back(stores ? "set" : "clear");
    CorFuzz::Check(handler.calls == expectedCalls, "the handler was asked for another thing than the message's");
    if (row->task < 0)
        return;
    const bool busyAfter = ClientAdmin::IsTaskBusy(row->task);
    if (row->effect == TaskEffect::Busy)
        CorFuzz::Check(busyAfter, "a start left its task idle");
    if (row->effect == TaskEffect::Idle || (row->effect == TaskEffect::IdleWhenTold && told))
        CorFuzz::Check(!busyAfter, "an end left its task busy");
    // Not told means the task was idle before, so it has to be idle still.
    if (row->effect == TaskEffect::IdleWhenTold && !told)
        CorFuzz::Check(!busyAfter, "a completion that was not told made its task busy");
}

} // namespace

// Feeds the messages one at a time and checks each before the next, while task states and the list
// carry on from message to message. A start followed by two completions for the same task thus
// expects a signal for the first completion and none for the second.
COR_FUZZ_TARGET(service_notifications)
{
    ClientAdmin &hub = FuzzHub();
    // Static because the hub keeps the connections for the life of the process: a recorder per run
    // would leave lambdas pointing at destroyed ones.
    static HubSignalRecorder recorder(hub);
    // Without this reset, whether a completion is told would depend on the previous input, and a
    // failing input would not reproduce alone.
    for (const int task : {ClientTask::Refresh, ClientTask::RemoteQuery})
        ClientAdmin::SetTaskState(task, true);
    // Discards anything emitted by the resets or left from an earlier run, which would otherwise
    // be counted against the first message.
    recorder.Take();
    std::shared_ptr<DataSourceCollection> dataSources = std::make_shared<DataSourceCollection>();
    for (const std::string_view piece : CorFuzz::SplitAtNul(data, size)) {
        JsonHelper::Object message;
        if (!JsonHelper::TryParseObjectUtf8(piece, message))
            continue;
        int32_t requiredValue = 0;
        const NotificationRow *row = FindNotificationRow(message, requiredValue);
        // Read before the dispatch, which may change it. The order of the tests keeps a null row
        // and a task of -1 away from the calls behind them.
        const bool busyBefore = row && row->task >= 0 && ClientAdmin::IsTaskBusy(row->task);
        // Holding a reference keeps the old list alive, so a new one cannot be allocated at its
        // address and the pointer comparison below reliably shows a replacement.
        const std::shared_ptr<DataSourceCollection> listBefore = dataSources;
        // New for each message, so its calls are those of this message alone.
        RecordingDataSourceHandler handler;
        DispatchServiceNotification(message, &handler, dataSources);
        CorFuzz::Check(dataSources != nullptr, "a message left the tray without a list");
        CheckNotification(message, recorder.Take(), handler, busyBefore, dataSources != listBefore);
        // Each recorded call must concern the URI in the message; for a message that asked nothing
        // of the handler the loop does not run.
        for (size_t index = 0; index < handler.uris.size(); ++index) {
            TString uri;
            JsonHelper::TryGetString(message, TString(ServicePipe::kDataSourceUriKey), uri);
            CorFuzz::Check(handler.uris[index] == uri, "the handler was asked about another data source");
        }
    }
}
