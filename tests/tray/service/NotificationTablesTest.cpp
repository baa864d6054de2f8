/*
 * Checks that the service's notification sender and the tray's reactions agree on the messages
 * between them, with no pipe or second process. A test emits a signal on the process's one hub
 * while a ServiceNotificationTable listens and turns it into a message text. The sender is then
 * destroyed, and ReactAsTheTray parses the text, finds the reaction to its code and runs it on the
 * same hub. HubSignalLog writes down both rounds, so what the service emitted can be compared with
 * what the tray emits. The order matters: a sender still alive during the reaction would send the
 * tray's signals again.
 */
#include "sync/core/JsonHelper.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ScheduledRefreshSkippedReason.h"
#include "sync/records/DataSourceCollection.h"
#include "tray/ipc/ServicePipeMessages.h"
#include "tray/service/ServiceNotificationTable.h"
#include "tray/shell/ServiceNotificationReactions.h"

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VizoRuze;

// Task numbers as ClientAdmin::SetTaskState takes them. The tests hold the first busy for a
// refresh completion and the second for a live query completion.
constexpr int kRefreshTask = 0;
constexpr int kLiveQueryTask = 4;

// Every hub signal the two tables speak of, written down as it was emitted: a start keeps its time
// (the service's time crosses the pipe), the other signals their URI and values only (the tray
// signals them at its own now).
class HubSignalLog
{
public:
    explicit HubSignalLog(ClientAdmin &hub)
    {
        const auto uriAndTime = [this](const char *name) {
            return [this, name](TString uri, Time time) {
                Add(name, uri.toStdString() + "@" + TimeToString(time).toStdString());
            };
        };
        // The time is accepted, as the signal has it, but left out of the entry: the two rounds
        // would differ in it although nothing is wrong.
        const auto uriOnly = [this](const char *name) {
            return [this, name](TString uri, Time) { Add(name, uri.toStdString()); };
        };
        const auto failure = [this](const char *name) {
            return [this, name](TString uri, Time, int errorType) {
                Add(name, uri.toStdString() + " type " + std::to_string(errorType));
            };
        };
        // Signals without values still leave an entry, such as "quit: ", so a missing or doubled
        // one shows.
        const auto plain = [this](const char *name) { return [this, name] { Add(name, ""); }; };
        // The connections are kept for the destructor. A hub signal without a line here goes
        // unseen by the tests.
        m_connections = {
            QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshStarted, uriAndTime("refresh started")),
            QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshCompleted, uriOnly("refresh completed")),
            QObject::connect(&hub, &ClientAdmin::OnDataSourceRefreshFailed, failure("refresh failed")),
            QObject::connect(&hub, &ClientAdmin::OnDataSourceRemoteQueryStarted, uriAndTime("live query started")),
            QObject::connect(&hub, &ClientAdmin::OnDataSourceRemoteQueryCompleted, uriOnly("live query completed")),
            QObject::connect(&hub, &ClientAdmin::OnDataSourceRemoteQueryFailed, failure("live query failed")),
            QObject::connect(&hub, &ClientAdmin::OnClientConnectionUpdate,
                [this](bool state) { Add("client connection", state ? "up" : "down"); }),
            QObject::connect(&hub, &ClientAdmin::OnInternetConnectionUpdate,
                [this](bool state) { Add("internet", state ? "up" : "down"); }),
            QObject::connect(&hub, &ClientAdmin::OnClientGotUnauthorized, plain("unauthorized")),
            QObject::connect(&hub, &ClientAdmin::OnClientNotFound, plain("client not found")),
            QObject::connect(&hub, &ClientAdmin::OnMissingAuthToken, plain("missing token")),
            QObject::connect(&hub, &ClientAdmin::OnForceToQuitSyncClient, plain("quit")),
            QObject::connect(&hub, &ClientAdmin::OnDataSourcesDownloadCompleted, plain("list downloaded")),
            QObject::connect(&hub, &ClientAdmin::OnScheduledRefreshSkipped,
                [this](TString uri, Time, ScheduledRefreshSkippedReason reason) {
                    Add("refresh skipped", uri.toStdString() + " reason " + std::to_string(static_cast<int>(reason)));
                }),
        };
    }
    // The fixture's hub outlives the log, and the slots hold this object's address, so they must
    // be cut before it goes.
    ~HubSignalLog()
    {
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
    }

    // Hands over the entries and leaves the log empty, so each call covers just the signals since
    // the one before. That is how the service's round is kept apart from the tray's.
    std::vector<std::string> Take() { return std::exchange(m_entries, {}); }

private:
    void Add(const char *name, const std::string &values) { m_entries.push_back(std::string(name) + ": " + values); }

    std::vector<QMetaObject::Connection> m_connections;
    std::vector<std::string> m_entries;
};

// What the tray's proxy does with one message of the service, without the proxy's engine: the
// code's row, its required member, then its reaction on the same hub.
void ReactAsTheTray(ClientAdmin &hub, const TString &text, std::shared_ptr<DataSourceCollection> &dataSources)
{
    // A failed ASSERT returns from this function only. The caller goes on, and its comparison then
    // fails for want of the tray's signals.
    JsonHelper::Object message;
    ASSERT_TRUE(JsonHelper::TryParseObject(text, message)) << text.toStdString();
    int32_t code = 0;
    ASSERT_TRUE(ServicePipe::TryGetWireInt(message, ServicePipe::kNotificationKey, code)) << text.toStdString();
    // Looked up by the code alone. A null result means that the sender has a message to which the
    // tray's table has no answer.
    const ServiceNotificationReaction *reaction = FindServiceNotificationReaction(code);
    ASSERT_NE(reaction, nullptr) << "the tray has no reaction to what the service sends: " << text.toStdString();
    int32_t requiredValue = 0;
    // Not every reaction needs a member. Without a required key the value stays 0 and nothing is
    // checked.
    if (reaction->requiredKey) {
        ASSERT_TRUE(ServicePipe::TryGetWireInt(message, reaction->requiredKey, requiredValue))
            << "the service leaves out the member the tray requires: " << text.toStdString();
    }
    TString uri;
    // The result is ignored on purpose: messages such as the connection updates concern no data
    // source, and the URI then stays empty.
    JsonHelper::TryGetString(message, TString(ServicePipe::kDataSourceUriKey), uri);
    ServiceNotificationContext context{message, uri, requiredValue, hub, nullptr, dataSources};
    reaction->react(context);
}

// The process's one hub, made for each test.
class ServiceNotificationTables : public ::testing::Test
{
protected:
    // Clears a hub that an earlier test may have left, so each test starts with a new one and no
    // foreign listeners.
    ServiceNotificationTables()
    {
        ClientAdmin::ResetInstanceForTesting();
        m_hub = ClientAdmin::CreateInstance(nullptr);
    }
    ~ServiceNotificationTables() override
    {
        // True means idle. The task states are set through static calls, not on this hub, and a
        // test that stopped at an ASSERT may have left one busy, so they are put back here.
        for (const int task : {kRefreshTask, kLiveQueryTask})
            ClientAdmin::SetTaskState(task, true);
        ClientAdmin::ResetInstanceForTesting();
    }

    std::shared_ptr<ClientAdmin> m_hub;
};

struct SignalCase
{
    // Serves as the trace label only. The signal comes from emit, and the entry's name from
    // HubSignalLog.
    const char *name;
    // A completion is told only for a task the tray holds busy.
    int busyTask;
    // Emits the signal with the values the tray must repeat.
    std::function<void(ClientAdmin &hub)> emit;
};

// The service's sender table and the tray's reactions are two tables of one wire: each hub signal
// the service's engine emits must come out of the tray's hub as the same signal with the same
// values. (The list download is the one exception, below.)
TEST_F(ServiceNotificationTables, EachSignalTheServiceSendsComesOutOfTheTraysHubAsTheSameSignal)
{
    const std::shared_ptr<ClientAdmin> &hub = m_hub;
    const TString uri(u"corvane://site/datasources/sales");
    const Time start = TimeFromString(TString(u"2026-12-16 10:11:12"));
    // The -1 rows need no busy task. All rows with a time pass the same start, but only the two
    // "started" rows have it compared.
    const std::vector<SignalCase> cases = {
        {"refresh started", -1, [&](ClientAdmin &h) { Q_EMIT h.OnDataSourceRefreshStarted(uri, start); }},
        {"refresh completed", kRefreshTask, [&](ClientAdmin &h) { Q_EMIT h.OnDataSourceRefreshCompleted(uri, start); }},
        {"refresh failed", -1, [&](ClientAdmin &h) { Q_EMIT h.OnDataSourceRefreshFailed(uri, start, 11); }},
        {"live query started", -1, [&](ClientAdmin &h) { Q_EMIT h.OnDataSourceRemoteQueryStarted(uri, start); }},
        {"live query completed", kLiveQueryTask,
            [&](ClientAdmin &h) { Q_EMIT h.OnDataSourceRemoteQueryCompleted(uri, start); }},
        {"live query failed", -1, [&](ClientAdmin &h) { Q_EMIT h.OnDataSourceRemoteQueryFailed(uri, start, 6); }},
        {"client connection up", -1, [](ClientAdmin &h) { Q_EMIT h.OnClientConnectionUpdate(true); }},
        {"client connection down", -1, [](ClientAdmin &h) { Q_EMIT h.OnClientConnectionUpdate(false); }},
        {"internet up", -1, [](ClientAdmin &h) { Q_EMIT h.OnInternetConnectionUpdate(true); }},
        {"internet down", -1, [](ClientAdmin &h) { Q_EMIT h.OnInternetConnectionUpdate(false); }},
        {"unauthorized", -1, [](ClientAdmin &h) { Q_EMIT h.OnClientGotUnauthorized(); }},
        {"client not found", -1, [](ClientAdmin &h) { Q_EMIT h.OnClientNotFound(); }},
        {"missing token", -1, [](ClientAdmin &h) { Q_EMIT h.OnMissingAuthToken(); }},
        {"quit", -1, [](ClientAdmin &h) { Q_EMIT h.OnForceToQuitSyncClient(); }},
        {"refresh skipped", -1,
            [&](ClientAdmin &h) {
                // The reason crosses the wire as a number and is compared as one, so a reason
                // mapped to another on the way would fail here.
                Q_EMIT h.OnScheduledRefreshSkipped(uri, start, ScheduledRefreshSkippedReason::CredentialsNotStored);
            }},
    };
    // Connected once for all rows and before any sender, so it hears both the service's emission
    // and the tray's.
    HubSignalLog log(*hub);
    std::shared_ptr<DataSourceCollection> dataSources;
    for (const SignalCase &signalCase : cases) {
        SCOPED_TRACE(signalCase.name);
        std::vector<TString> sent;
        {
            // Lives for this block only. If it still listened during the reaction, the tray's
            // signal would be turned into a second message.
            ServiceNotificationTable sender(
                *hub, [] { return nullptr; }, [&](const TString &text) { sent.push_back(text); });
            signalCase.emit(*hub);
        }
        // The service's round, which is the expected value. Taking it also empties the log for the
        // tray's.
        const std::vector<std::string> emitted = log.Take();
        // One signal must make exactly one message. This also guards the front() below, which
        // needs an element.
        ASSERT_EQ(sent.size(), 1u);
        // False marks the task busy. This comes after the service's emission and before the
        // reaction, which tells a completion only for a busy task.
        if (signalCase.busyTask >= 0)
            ClientAdmin::SetTaskState(signalCase.busyTask, false);
        ReactAsTheTray(*hub, sent.front(), dataSources);
        EXPECT_EQ(log.Take(), emitted) << sent.front().toStdString();
        // Back to idle, so that a later row cannot pass because of a task this one left busy.
        for (const int task : {kRefreshTask, kLiveQueryTask})
            ClientAdmin::SetTaskState(task, true);
    }
}

// A finished download is told with the list only when the service's handler holds one; without it
// the tray, which would have nothing to show, keeps its own list and stays silent.
TEST_F(ServiceNotificationTables, ADownloadWithoutAListIsToldAndTheTrayKeepsItsOwnList)
{
    const std::shared_ptr<ClientAdmin> &hub = m_hub;
    HubSignalLog log(*hub);
    std::vector<TString> sent;
    {
        // The handler getter returns null, which is the case of a service that holds no list.
        ServiceNotificationTable sender(
            *hub, [] { return nullptr; }, [&](const TString &text) { sent.push_back(text); });
        Q_EMIT hub->OnDataSourcesDownloadCompleted();
    }
    // Throws away the entry of the emission above, so that whatever is in the log later comes from
    // the tray.
    log.Take();
    ASSERT_EQ(sent.size(), 1u);
    // Starts empty, so a list put in by the reaction would show in the last check.
    std::shared_ptr<DataSourceCollection> dataSources;
    ReactAsTheTray(*hub, sent.front(), dataSources);
    // The message was sent and has a reaction, yet no signal follows: without a list the tray does
    // not announce a finished download.
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(dataSources, nullptr);
}

} // namespace
