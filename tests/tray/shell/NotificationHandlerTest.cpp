/*
 * Drives the application's notification handler with signals emitted on the hub from a worker
 * thread, as well as by direct calls, and checks what comes out in the model, the list window, the
 * recorded action calls, the server state and the tray. A signal is queued by the worker and
 * delivered when the test thread runs its event loop, so the checks come after that delivery. The
 * long table test carries its state from case to case. The later tests cover the quit path: the
 * quitting flag that silences most reports, and the watchdog that must end a quit whose engine
 * stop hangs.
 */
#include "tray/shell/DataSyncNotificationHandler.h"

#include "platform/corcore/LookupTStr.h"
#include "sync/core/SecureString.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/records/DataSourceRefreshError.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSourceListItem.h"
#include "tray/shell/DataSourceStyledItemDelegate.h"
#include "tray/shell/TrayIconMenu.h"

#include "tests/tray/shell/ListTrayFixture.h"

#include <QAction>
#include <QLabel>
#include <QStackedWidget>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <thread>

using namespace VizoRuze;
using CorTest::ListTrayFixture;

namespace {

const TString kOrders(u"orders");

// Both texts keep two placeholders whatever the number of arguments, so a record of none or one
// leaves the handler with fewer arguments than placeholders. The 7 is the value a later test
// expects back as the item's m_refreshErrorType.
std::shared_ptr<DataSourceRefreshError> RecordWithArguments(std::vector<TString> arguments)
{
    return std::make_shared<DataSourceRefreshError>(
        41, arguments, TString(u"%1 %2"), TString(u"%1 %2"), TString(u"orders name"), kOrders, 0, 7, GetUtcNow());
}

// Counts occurrences rather than lines: a text found twice on one line counts twice. The search
// resumes behind the match, so overlapping matches are not counted, and the text must not be
// empty, or the position would never advance.
size_t CountLines(const std::string &log, const std::string &text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++count;
    return count;
}

// Emits on the hub from a worker thread, as the engine does, and delivers the queued calls.
void EmitFromWorker(const std::function<void()> &emit)
{
    // Joining first means the signal has been emitted completely before delivery starts, and the
    // references captured by the callback are no longer in use by the worker.
    std::thread(emit).join();
    // A delivered call can post further events of its own; the extra rounds give those a chance to
    // be handled before the caller checks anything.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

// Adds helpers that compare the model's rows with the widgets on screen and that prepare and check
// a definition with outdated credential flags. It keeps no state of its own, so the helpers act
// directly on the fixture's service, model and actions.
class NotificationHandlerTable : public ListTrayFixture
{
protected:
    // What the list window shows, table row by table row: the title of the row widget bound to it,
    // " running" while it shows its progress, " warning" while it shows its state icon.
    std::vector<std::string> VisibleRows()
    {
        std::vector<std::string> shown;
        const QList<DataSourceListItem *> pool = actions->GetListDialog().GetDelegate()->GetItems();
        for (int row = 0; row < model->GetRowCount(); ++row) {
            // Row widgets are reused in a circle: were the pool 10 widgets, row 12 would be looked
            // up at widget 2.
            DataSourceListItem *widget = pool.at(row % DataSourceStyledItemDelegate::kPoolSize);
            // A pooled widget may still be bound to another row or be parked off the left edge.
            // Reporting the row as not shown makes the comparison fail visibly, where reading the
            // widget would give the text of some other row.
            if (widget->GetIndex().row() != row || widget->geometry().x() != 0) {
                shown.push_back("row " + std::to_string(row) + " not shown");
                continue;
            }
            const auto *progress = widget->findChild<QStackedWidget *>(QStringLiteral("m_editButtonStack"));
            // isHidden looks at the icon's own hidden flag, so the result does not depend on
            // whether the widgets around it are on screen.
            shown.push_back(widget->findChild<QLabel *>(QStringLiteral("m_label"))->text().toStdString() +
                (progress->currentIndex() == 1 ? " running" : "") +
                (widget->findChild<QLabel *>(QStringLiteral("m_stateButton"))->isHidden() ? "" : " warning"));
        }
        return shown;
    }

    // The cached definition of a data source whose stored credentials the handler deleted: its flags
    // still say stored until something resets them, which a skipped refresh must do.
    std::shared_ptr<DataSourceDefinition> DefinitionWithStaleFlags(const TString &uri)
    {
        const std::shared_ptr<DataSourceDefinition> definition = service->dataSources->GetDefinition(uri);
        // The ASSERT macros return void and cannot be used in a function that returns a value. A
        // missing definition is therefore recorded here and handed on as null, which
        // ExpectFlagsWereReset then stops at.
        EXPECT_NE(definition, nullptr);
        if (!definition)
            return nullptr;
        // This read must come before the delete: it makes sure the definition holds an answer
        // taken while the credentials still existed. The same question after the delete then shows
        // that the answer is kept and not looked up again.
        EXPECT_TRUE(definition->HasStoredCredentials());
        service->dataSources->DeleteDataSourceCredentials(uri);
        EXPECT_TRUE(definition->HasStoredCredentials()) << "the flags computed before the delete";
        return definition;
    }

    // After a reset the definition reads the store again; the credentials go back for what follows.
    void ExpectFlagsWereReset(const TString &uri, const std::shared_ptr<DataSourceDefinition> &definition)
    {
        ASSERT_NE(definition, nullptr);
        // It has to be the same object. A newly built definition would read the store and report
        // no credentials even if nothing had reset the old one, and the next check would prove
        // nothing.
        EXPECT_EQ(service->dataSources->GetDefinition(uri), definition) << "the cached definition is kept";
        EXPECT_FALSE(definition->HasStoredCredentials()) << "the flags were not reset";
        // Putting the credentials back matters for the table: the case for reason 2 calls
        // DefinitionWithStaleFlags on the same data source, whose first check needs them stored.
        service->dataSources->SaveDataSourceCredentials(uri,
            UserCredentials::MakeUnique(
                SecureString::MakeFromCopy(TString(u"reader")), SecureString::MakeFromCopy(TString(u"secret"))));
        EXPECT_TRUE(definition->HasStoredCredentials());
    }

    // The model's rows ("uri status flags") as the window shows them ("uri name flags").
    static std::vector<std::string> AsShown(const std::vector<std::string> &rows)
    {
        std::vector<std::string> shown;
        for (const std::string &row : rows) {
            // The status number is cut out and the rest kept. In "orders 3 warning" the spaces are
            // at 6 and 8, giving "orders name warning"; "stock 0" has no second space and becomes
            // "stock name".
            const size_t uriEnd = row.find(' ');
            const size_t statusEnd = row.find(' ', uriEnd + 1);
            shown.push_back(
                row.substr(0, uriEnd) + " name" + (statusEnd == std::string::npos ? "" : row.substr(statusEnd)));
        }
        return shown;
    }
};

} // namespace

// The cases form one sequence and cannot be reordered or run alone: the expected rows, state and
// tray of a case include what earlier cases left behind. The skipped cases, for instance, expect
// "orders 6 warning" because the last failure before them reported status 6.
TEST_F(NotificationHandlerTable, EachHubSignalFromAWorkerReachesTheModelTheActionsAndTheTray)
{
    PublishAndLoad({"orders", "stock"});
    ClientAdmin *from = hub.get();
    const Time at = boost::posix_time::time_from_string("2024-03-01 08:30:00");
    const TString refreshFailedText = LookupTStr(1323273288);
    struct Case
    {
        const char *label;
        // Preparation that runs before the recorded calls are cleared, so calls it causes do not
        // count for the case. May be empty.
        std::function<void()> before;
        std::function<void()> emit;
        // Expected in the model's order, which changes with the states: when the live query on
        // stock fails, "stock 8 warning" moves above "orders 0".
        std::vector<std::string> rows;
        // The complete list in order of arrival; an empty list demands that the signal caused no
        // recorded call.
        std::vector<std::string> calls;
        // The application's state after the signal. It can move without any row changing, as the
        // signal for an unknown data source shows by giving 1.
        int state;
        // Follows the rows as well as the latest signal: while orders still carries its warning, a
        // live query on stock starts and completes under the error picture.
        uint32_t picture;
        std::string toolTip;
        // Checked after the signal, besides the rows, the calls and the tray.
        std::function<void()> after = {};
    };
    const std::string name = "Corvane Online sync client";
    // Passes the definition from a case's preparation to its final check. Both capture it by
    // reference, so it has to be declared outside the table and outlive the loop.
    std::shared_ptr<DataSourceDefinition> staleDefinition;
    const std::vector<Case> cases = {
        {"refresh started", {}, [&] { Q_EMIT from->OnDataSourceRefreshStarted(kOrders, at); },
            {"orders 0 running", "stock 0"}, {}, 1, kTrayIconBusy, name},
        {"refresh completed", {}, [&] { Q_EMIT from->OnDataSourceRefreshCompleted(kOrders, at); },
            {"orders 0", "stock 0"}, {"OnDataSourceRefreshCompleted"}, 2, kTrayIconNormal, name},
        {"refresh failed without a record", {}, [&] { Q_EMIT from->OnDataSourceRefreshFailed(kOrders, at, 3); },
            {"orders 3 warning", "stock 0"}, {}, 13, kTrayIconError, LookupTStr(966828495).toUtf8()},
        {"refresh failed, a record of no argument",
            [&] { service->dataSources->SetRefreshError(kOrders, RecordWithArguments({})); },
            [&] { Q_EMIT from->OnDataSourceRefreshFailed(kOrders, at, 4); }, {"orders 4 warning", "stock 0"}, {}, 13,
            kTrayIconError, LookupTStr(1011863086).toUtf8()},
        {"refresh failed, a record of one argument",
            [&] { service->dataSources->SetRefreshError(kOrders, RecordWithArguments({TString(u"first")})); },
            [&] { Q_EMIT from->OnDataSourceRefreshFailed(kOrders, at, 5); }, {"orders 5 warning", "stock 0"}, {}, 13,
            kTrayIconError, LookupTStr(1011863086).toUtf8()},
        {"refresh failed, a record of two arguments",
            [&] {
                // The record is stored before the signal goes out, so that the handler can find
                // it. The cases with none, one and two arguments expect the same tool tip, which
                // differs from that of a failure without a record.
                service->dataSources->SetRefreshError(
                    kOrders, RecordWithArguments({TString(u"first"), TString(u"second")}));
            },
            [&] { Q_EMIT from->OnDataSourceRefreshFailed(kOrders, at, 6); }, {"orders 6 warning", "stock 0"}, {}, 13,
            kTrayIconError, LookupTStr(1011863086).toUtf8()},
        {"skipped for reason 1",
            [&] {
                // Removes the record left by the failure cases. The row, the state and the tool
                // tip are still expected unchanged, since a skipped refresh is not meant to alter
                // what the last failure shows.
                service->dataSources->ClearRefreshError(kOrders);
                staleDefinition = DefinitionWithStaleFlags(kOrders);
            },
            [&] { Q_EMIT from->OnScheduledRefreshSkipped(kOrders, at, ScheduledRefreshSkippedReason(1)); },
            {"orders 6 warning", "stock 0"}, {}, 13, kTrayIconError, LookupTStr(1011863086).toUtf8(),
            [&] { ExpectFlagsWereReset(kOrders, staleDefinition); }},
        {"skipped for reason 2", [&] { staleDefinition = DefinitionWithStaleFlags(kOrders); },
            [&] { Q_EMIT from->OnScheduledRefreshSkipped(kOrders, at, ScheduledRefreshSkippedReason(2)); },
            {"orders 6 warning", "stock 0"}, {}, 13, kTrayIconError, LookupTStr(1011863086).toUtf8(),
            [&] { ExpectFlagsWereReset(kOrders, staleDefinition); }},
        {"live query started", {}, [&] { Q_EMIT from->OnDataSourceRemoteQueryStarted(TString(u"stock"), at); },
            {"orders 6 warning", "stock 0 running"}, {}, 14, kTrayIconError, LookupTStr(1011863086).toUtf8()},
        {"live query completed", {}, [&] { Q_EMIT from->OnDataSourceRemoteQueryCompleted(TString(u"stock"), at); },
            {"orders 6 warning", "stock 0"}, {}, 15, kTrayIconError, LookupTStr(1011863086).toUtf8()},
        {"refresh completed clears the flag", {}, [&] { Q_EMIT from->OnDataSourceRefreshCompleted(kOrders, at); },
            {"orders 0", "stock 0"}, {"OnDataSourceRefreshCompleted"}, 2, kTrayIconNormal, name},
        {"live query failed", {}, [&] { Q_EMIT from->OnDataSourceRemoteQueryFailed(TString(u"stock"), at, 8); },
            {"stock 8 warning", "orders 0"}, {}, 13, kTrayIconError, LookupTStr(158412928).toUtf8()},
        {"unknown data source", {}, [&] { Q_EMIT from->OnDataSourceRefreshStarted(TString(u"nowhere"), at); },
            {"stock 8 warning", "orders 0"}, {}, 1, kTrayIconError, LookupTStr(158412928).toUtf8()},
        {"unauthorized", {}, [&] { Q_EMIT from->OnClientGotUnauthorized(); }, {"stock 8 warning", "orders 0"},
            {"OnClientUnauthorizedNotified 5", "StopServiceForUnauthorizedClient"}, 9, kTrayIconError,
            LookupTStr(1835325306).toUtf8()},
        {"not found", {}, [&] { Q_EMIT from->OnClientNotFound(); }, {"stock 8 warning", "orders 0"},
            {"OnClientUnauthorizedNotified 3", "StopServiceForUnauthorizedClient"}, 9, kTrayIconError,
            LookupTStr(1835325306).toUtf8()},
        {"missing token", {}, [&] { Q_EMIT from->OnMissingAuthToken(); }, {"stock 8 warning", "orders 0"},
            {"OnClientUnauthorizedNotified 27", "StopServiceForUnauthorizedClient"}, 9, kTrayIconError,
            LookupTStr(1835325306).toUtf8()},
        {"workflow update", {}, [&] { Q_EMIT from->OnWorkflowUpdate(TString(u"wf-1"), WorkflowStatus::Complete); },
            {"stock 8 warning", "orders 0"}, {"OnWorkflowCompleted wf-1 first"}, 9, kTrayIconError,
            LookupTStr(1835325306).toUtf8()},
    };

    // The application hands out a more general type; the signal and the quit queries used below
    // belong to the concrete handler.
    auto *handler = dynamic_cast<DataSyncNotificationHandler *>(application->GetNotificationHandler().get());
    ASSERT_NE(handler, nullptr);
    std::vector<std::string> states;
    QObject::connect(
        handler, &DataSyncNotificationHandler::OnStateChanged, handler, [&states](DataSyncServerState state, TString) {
            // The stand-in's connection reports (5, 6, 7) come at their own times.
            if (state < kServerStateClientConnectionUp || state > kServerStateInternetChanged)
                states.push_back(std::to_string(state));
        });
    // The list window is up over the whole sequence, as while the user watches it.
    ASSERT_TRUE(actions->GetListDialog().ShowDialog());
    for (const Case &row : cases) {
        // The checks below share their lines among the cases, so the label is what tells which
        // case failed.
        SCOPED_TRACE(row.label);
        if (row.before)
            row.before();
        // Cleared after the preparation and right before the signal, so the list holds what the
        // signal caused.
        actions->calls.clear();
        EmitFromWorker(row.emit);
        EXPECT_EQ(Rows(), row.rows);
        // The model and the widgets are compared separately: the model can be right while the
        // window still shows an earlier state.
        EXPECT_EQ(VisibleRows(), AsShown(row.rows));
        EXPECT_EQ(actions->calls, row.calls);
        EXPECT_EQ(static_cast<int>(application->GetServerState()), row.state);
        EXPECT_EQ(ShownPicture(), row.picture);
        EXPECT_EQ(ToolTip(), row.toolTip);
        if (row.after)
            row.after();
    }

    // The signals carry finer values than the application's state: failed refreshes are emitted as
    // 3 and the failed live query as 16, while the state column reads 13 for both. The skipped
    // refreshes and the workflow update emit nothing and have no entry here.
    EXPECT_EQ(
        states, (std::vector<std::string>{"1", "2", "3", "3", "3", "3", "14", "15", "2", "16", "1", "9", "9", "9"}));

    // A forced quit from the engine quits the application and silences the handler; a second one
    // while quitting runs the quit notice again, but the quit only once.
    int stops = 0;
    engine->onStop = [&stops] { ++stops; };
    EmitFromWorker([&] { Q_EMIT from->OnForceToQuitSyncClient(); });
    EXPECT_TRUE(application->IsQuitting());
    EXPECT_TRUE(handler->IsQuitting());
    // The quit arms the watchdog before stopping the engine; here the stop returned at once, so it
    // must be disarmed again.
    EXPECT_FALSE(handler->IsQuitWatchdogArmed());
    // The count is taken after the first quit, so the check below measures exactly what the second
    // signal adds.
    const size_t quitNotices = CountLines(service->Log().Text(), "Online sync client is quitting.");
    EmitFromWorker([&] { Q_EMIT from->OnForceToQuitSyncClient(); });
    EXPECT_EQ(CountLines(service->Log().Text(), "Online sync client is quitting."), quitNotices + 1);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(handler->IsQuitWatchdogArmed());
}

TEST_F(NotificationHandlerTable, ARecordOfTwoArgumentsPassesTheSecondAsTheMessageAndOneArgumentNone)
{
    PublishAndLoad({"orders"});
    DataSourceItem item;
    // The order matters: both rounds refresh the same row, so the empty message expected in the
    // second also proves that "second" does not linger from the first.
    for (const auto &[arguments, expected] : std::vector<std::pair<std::vector<TString>, std::string>>{
             {{TString(u"first"), TString(u"second")}, "second"}, {{TString(u"first")}, ""}}) {
        service->dataSources->SetRefreshError(kOrders, RecordWithArguments(arguments));
        EmitFromWorker([&] { Q_EMIT hub->OnDataSourceRefreshFailed(kOrders, GetUtcNow(), 3); });
        ASSERT_TRUE(model->CopyItemIfExists(0, item));
        EXPECT_EQ(item.m_errorMessage.toUtf8(), expected);
        // The 7 comes from the stored record, not from the 3 carried by the signal.
        EXPECT_EQ(item.m_refreshErrorType, 7u);
    }
}

TEST_F(NotificationHandlerTable, ConnectionReportsGiveSevenForEitherInternetStateAndFiveOrSixForTheClient)
{
    auto *handler = dynamic_cast<DataSyncNotificationHandler *>(application->GetNotificationHandler().get());
    ASSERT_NE(handler, nullptr);
    std::vector<int> states;
    // Declared after the list it writes to, so it is destroyed first and its connection ends
    // before the list goes away.
    QObject receiver;
    QObject::connect(handler, &DataSyncNotificationHandler::OnStateChanged, &receiver,
        [&states](DataSyncServerState state, TString) { states.push_back(state); });
    // Called directly: the stand-in's own reports reach the handler only through the event loop.
    handler->OnInternetConnectionUpdateNotified(true);
    handler->OnInternetConnectionUpdateNotified(false);
    handler->OnClientConnectionUpdateNotified(true);
    handler->OnClientConnectionUpdateNotified(false);
    EXPECT_EQ(states, (std::vector<int>{7, 7, 5, 6}));
    handler->SetQuitting(true);
    handler->OnInternetConnectionUpdateNotified(true);
    handler->OnClientConnectionUpdateNotified(false);
    EXPECT_EQ(states.size(), 4u) << "quiet once quitting";
}

TEST_F(NotificationHandlerTable, WhileQuittingOnlyTheWorkflowLogAndTheSkippedResetStillAct)
{
    PublishAndLoad({"orders"});
    auto *handler = dynamic_cast<DataSyncNotificationHandler *>(application->GetNotificationHandler().get());
    handler->SetQuitting(true);
    const std::shared_ptr<DataSourceDefinition> definition = DefinitionWithStaleFlags(kOrders);
    // The refresh start and the unauthorized report must leave no trace: the row stays at 0, the
    // state at 0, and no call about the client is recorded. The other two signals follow in the
    // same batch and must still take effect.
    EmitFromWorker([&] {
        Q_EMIT hub->OnDataSourceRefreshStarted(kOrders, GetUtcNow());
        Q_EMIT hub->OnClientGotUnauthorized();
        Q_EMIT hub->OnWorkflowUpdate(TString(u"wf"), WorkflowStatus::Started);
        Q_EMIT hub->OnScheduledRefreshSkipped(kOrders, GetUtcNow(), ScheduledRefreshSkippedReason(2));
    });
    EXPECT_EQ(Rows(), (std::vector<std::string>{"orders 0"}));
    EXPECT_EQ(actions->calls, (std::vector<std::string>{"OnWorkflowCompleted wf first"}));
    EXPECT_EQ(static_cast<int>(application->GetServerState()), 0);
    ExpectFlagsWereReset(kOrders, definition);
}

TEST_F(NotificationHandlerTable, AQuitWhoseStopBlocksTheGuiThreadIsStillEndedByTheWatchdogArmedBeforeIt)
{
    auto *handler = dynamic_cast<DataSyncNotificationHandler *>(application->GetNotificationHandler().get());
    std::promise<void> expired;
    std::shared_future<void> expiredSeen = expired.get_future().share();
    // The promise is local and can be fulfilled once, so the callback must run a single time and
    // while this test is still active.
    DataSyncNotificationHandler::SetQuitWatchdogForTesting(
        std::chrono::milliseconds(100), [&expired] { expired.set_value(); });
    // The blocking Stop is released only by the watchdog's expiry, off the GUI thread.
    engine->onStop = [expiredSeen] { expiredSeen.wait(); };
    // Called directly, so the wait inside the stop blocks this very thread. Were the watchdog
    // armed after the stop, or dependent on this thread's event loop, the call would never return.
    handler->OnQuitNotified();
    // A wait of zero just asks whether the expiry has already happened.
    EXPECT_EQ(expiredSeen.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(handler->IsQuitWatchdogArmed());
    EXPECT_TRUE(handler->IsQuitting());
    // The setting is static and outlasts the test. It is put back so that later tests do not
    // inherit the short limit or a callback that refers to this test's promise; an empty callback
    // leaves the real ending of the process in force.
    DataSyncNotificationHandler::SetQuitWatchdogForTesting(std::chrono::milliseconds(30000), {});
}

TEST_F(NotificationHandlerTable, AQuitThatCompletesCancelsTheWatchdog)
{
    auto *handler = dynamic_cast<DataSyncNotificationHandler *>(application->GetNotificationHandler().get());
    bool fired = false;
    // The limit is far longer than the test takes, so the watchdog is still pending when the stop
    // returns and has to be cancelled, not merely found expired.
    DataSyncNotificationHandler::SetQuitWatchdogForTesting(
        std::chrono::milliseconds(30000), [&fired] { fired = true; });
    bool stopped = false;
    engine->onStop = [&stopped] { stopped = true; };
    handler->OnQuitNotified();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(handler->IsQuitWatchdogArmed());
    EXPECT_FALSE(fired);
    DataSyncNotificationHandler::SetQuitWatchdogForTesting(std::chrono::milliseconds(30000), {});
}

TEST_F(NotificationHandlerTable, AHangingStopEndsTheRealProcessWithExitCodeNineAndTheWarning)
{
    // In this style the child starts the program anew instead of continuing from a fork, which
    // suits a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this test again: it takes the parent's folder from the environment.
    CorTest::TempDir ownFolder;
    // The parent finds the variable unset and stores its own folder; the child inherits it and
    // leaves it alone. Without this the child would log into its own temporary folder and the
    // parent would look for the file in vain.
    if (!std::getenv("COR_QUIT_LOG_DIR"))
        ::setenv("COR_QUIT_LOG_DIR", ownFolder.Path().StdPath().c_str(), 1);
    const std::filesystem::path logFolder = std::getenv("COR_QUIT_LOG_DIR");
    const std::filesystem::path logFile = logFolder / "CorSyncClient" / "quit.log";
    // The block runs in the child, so the parent's logger, watchdog setting and engine stay as
    // they were and need no restoring. The promise is never fulfilled, which leaves the watchdog
    // as the way out. The empty pattern accepts any error output; the warning is looked for in the
    // log file instead.
    EXPECT_EXIT(
        {
            Logger::ResetForTesting();
            AppConfig::GetInstance().SetLogDefaultDir(TPath(logFolder));
            Logger::Init(TString(u"quit.log"), TString(u"info"), TString());
            DataSyncNotificationHandler::SetQuitWatchdogForTesting(std::chrono::milliseconds(200), {});
            std::promise<void> never;
            std::shared_future<void> forever = never.get_future().share();
            engine->onStop = [forever] { forever.wait(); };
            dynamic_cast<DataSyncNotificationHandler *>(application->GetNotificationHandler().get())->OnQuitNotified();
        },
        ::testing::ExitedWithCode(9), "");
    ::unsetenv("COR_QUIT_LOG_DIR");
    EXPECT_NE(CorTest::ReadFile(logFile).find("Failed to quit Corvane Online sync client"), std::string::npos);
}

TEST_F(NotificationHandlerTable, ARefreshTurnsTheRunAsServiceEntryOffUntilItEndsOnlyWhileTheServiceIsStopped)
{
    PublishAndLoad({"orders"});
    QAction *runAsService = application->GetTray()->GetRunAsServiceAction();
    ASSERT_NE(runAsService, nullptr);
    EmitFromWorker([&] { Q_EMIT hub->OnDataSourceRefreshStarted(kOrders, GetUtcNow()); });
    EXPECT_FALSE(runAsService->isEnabled());
    EmitFromWorker([&] { Q_EMIT hub->OnDataSourceRefreshCompleted(kOrders, GetUtcNow()); });
    EXPECT_TRUE(runAsService->isEnabled());
    // A live query counts like a refresh, and a failure ends it just as completion does: the entry
    // must come back in both cases.
    EmitFromWorker([&] { Q_EMIT hub->OnDataSourceRemoteQueryStarted(kOrders, GetUtcNow()); });
    EXPECT_FALSE(runAsService->isEnabled());
    EmitFromWorker([&] { Q_EMIT hub->OnDataSourceRemoteQueryFailed(kOrders, GetUtcNow(), 3); });
    EXPECT_TRUE(runAsService->isEnabled());

    // With the service running the entry is the service's to set: a refresh leaves it alone.
    actions->serviceRunning = true;
    EmitFromWorker([&] { Q_EMIT hub->OnDataSourceRefreshStarted(kOrders, GetUtcNow()); });
    EXPECT_TRUE(runAsService->isEnabled());
    // Set by hand to the opposite of what the end of a refresh would set, so that a handler
    // touching the entry while the service runs would be noticed.
    runAsService->setEnabled(false);
    EmitFromWorker([&] { Q_EMIT hub->OnDataSourceRefreshCompleted(kOrders, GetUtcNow()); });
    EXPECT_FALSE(runAsService->isEnabled());
}
