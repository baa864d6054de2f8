/*
 * Lets a test drive the tray's actions end to end and then read what they asked of the engine, the
 * service and the user. The fixture plants its engine and actions through the application's
 * factories, so the objects that the application uses are the same ones the test sets up and
 * inspects. A test sets answers or hooks on the engine, triggers an action, waits for the launched
 * background tasks and only then checks the recorded calls, rows, requests or box texts. Folders
 * and factories have to be in place before the application object is made, and tasks have to end
 * before it is destroyed.
 */
#pragma once

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/TSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/DataSyncException.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/ClientLoginInformation.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSyncApplication.h"

#include "tests/support/DisplayFixture.h"
#include "tests/support/IdleEngine.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/sync/refresh/RefreshTestSupport.h"
#include "tests/tray/shell/ListTrayFixture.h"

#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CorTest {

// The engine facade the actions see: Refresh's data source handler over the stand-in, a sign-in
// whose site the test sets, and the calls the actions make recorded.
class ActionsEngine : public IdleEngine
{
public:
    bool IsClientRegistered() override
    {
        // The hook runs before the answer, so one that throws stands for a failed check, and one
        // that returns lets the flag decide.
        if (registrationFailure)
            registrationFailure();
        return registered;
    }
    std::shared_ptr<VizoRuze::DataSourceHandler> GetDataSourceHandler() override { return handler; }
    std::shared_ptr<VizoRuze::ClientLoginInformation> GetClientLoginInformation() override { return login; }
    uint64_t RefreshDataSource(const TString &uri, uint32_t refreshType, const VizoRuze::Duration &) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            refreshes.push_back(uri.toUtf8() + " " + std::to_string(refreshType));
        }
        // Counted after the entry is stored and before the hook can throw: a test that sees a
        // count of 2 finds at least two entries, and a failing refresh counts too.
        ++refreshCalls;
        if (refreshFailure)
            refreshFailure();
        return refreshResult;
    }
    void DownloadDataSources() override { ++downloads; }
    void DeleteSavedCookies() override { ++cookieDeletions; }
    void UnregisterClient() override
    {
        // Counted first, so the hook already sees this call in the count.
        ++unregistrations;
        if (onUnregister)
            onUnregister();
    }
    void StartMonitoringWorkflow(const TString &workflowId) override { workflows.push_back(workflowId.toUtf8()); }

    std::vector<std::string> Refreshes()
    {
        // The copy is made under the lock, so the caller can walk it while background tasks add
        // more refreshes.
        std::lock_guard<std::mutex> lock(mutex);
        return refreshes;
    }

    std::shared_ptr<VizoRuze::DataSourceHandler> handler;
    std::shared_ptr<VizoRuze::ClientLoginInformation> login;
    bool registered = true;
    std::function<void()> registrationFailure;
    std::function<void()> refreshFailure;
    std::function<void()> onUnregister;
    uint64_t refreshResult = 0;
    std::atomic<int> refreshCalls{0};
    std::atomic<int> downloads{0};
    int cookieDeletions = 0;
    int unregistrations = 0;
    std::vector<std::string> workflows;

private:
    std::mutex mutex;
    std::vector<std::string> refreshes;
};

// The real actions with the service operations they reach recorded.
class WatchedActions : public VizoRuze::DataSourceActions
{
public:
    using VizoRuze::DataSourceActions::DataSourceActions;
    void StopService() override { calls.push_back("StopService"); }
    void RunAsService() override { calls.push_back("RunAsService"); }
    void StopRunAsService() override { calls.push_back("StopRunAsService"); }
    // Answers from the flag alone: the recorded stop and run calls do not change it, so a test
    // sets the state it wants the actions to see.
    bool IsServiceRunning() override { return serviceRunning; }
    void OnDisplayBalloon(const std::vector<TString> &newDataSources, bool firstTime) override
    {
        // Sampled before the real balloon code runs, since that code could itself change the
        // task's state. A later balloon overwrites the value.
        listUpdateHeldByBalloon = VizoRuze::ClientAdmin::IsTaskBusy(VizoRuze::ClientTask::TrayListUpdate);
        VizoRuze::DataSourceActions::OnDisplayBalloon(newDataSources, firstTime);
    }
    std::vector<std::string> calls;
    bool listUpdateHeldByBalloon = false;
    bool serviceRunning = false;
};

// Every background task launched while it lives, so that a test can wait until they have run.
class LaunchedTasks
{
public:
    LaunchedTasks()
    {
        // The hook captures this object, so the destructor has to take it out again. States are
        // kept as weak pointers, so that recording a task does not prolong its state's life.
        AsyncTask::SetSharedStateCreatedHook([this](const std::weak_ptr<AsyncTask::SharedStateBase> &state) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_states.push_back(state);
        });
    }
    ~LaunchedTasks() { AsyncTask::SetSharedStateCreatedHook(nullptr); }

    size_t Count()
    {
        // Entries are not removed when a task ends, so this counts launches since construction,
        // not the tasks still running.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states.size();
    }

    // Runs the GUI thread's events (the tasks' queued invocations) until every task has ended.
    bool WaitUntilAllRan(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        // The list is read afresh at each check, so a task launched by another task during the
        // wait is waited for as well. A timeout gives false.
        return WaitUntil(
            [this] {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const auto &weak : m_states) {
                    const std::shared_ptr<AsyncTask::SharedStateBase> state = weak.lock();
                    // An expired pointer counts as ended, because nobody holds that task's state
                    // any more.
                    if (state && !state->IsReady())
                        return false;
                }
                return true;
            },
            timeout);
    }

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<AsyncTask::SharedStateBase>> m_states;
};

// The tray's application object on the fixture's display with the tray icon in the tray host, its
// engine over the stand-in's registered client "client", and the real actions; message boxes are
// recorded and answered unless a test shows them for real.
class ActionsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        // The event folder, the repository and the settings file are moved into the temporary
        // folder before the environment and the application are made, so that neither starts out
        // on the user's own files.
        eventFolder = std::make_unique<ScopedEnv>("CORSYNC_EVENT_DIR", (folders.Path().StdPath() / "events").c_str());
        AppConfig::GetInstance().SetAppOptions(options);
        AppConfig::GetInstance().SetUserRepositoryDir(TPath(folders.Path().StdPath() / "repository"));
        TSettings::SetFileForTesting(TPath(folders.Path().StdPath() / "settings.ini"));
        service = std::make_unique<RefreshEnvironment>();
        // The environment's sign-in makes a core application when none exists; the program's own
        // application object takes its place.
        delete QCoreApplication::instance();
        hub = MakeEngineHub(engine.get());
        ASSERT_TRUE(MakeApplication());
    }

    // A failure is returned, for the caller's ASSERT_TRUE: an assertion in here would end only this
    // function, and the test would go on without its application's parts.
    [[nodiscard]] ::testing::AssertionResult MakeApplication()
    {
        // Runs again for each new application: the handler and a fresh login replace what a test
        // put there, while the engine's other flags, hooks and counts carry over.
        engine->handler = service->dataSources;
        engine->login = std::make_shared<VizoRuze::ClientLoginInformation>();
        engine->login->SetClientName(TString(u"client"));
        engine->login->SetSiteUri(TString::fromUtf8(CorStandin::Demo::kSiteUri));
        VizoRuze::DataSyncApplication::SetClientFactoryForTesting([this](auto, auto, auto) { return engine; });
        VizoRuze::DataSyncApplication::SetActionsFactoryForTesting([this](VizoRuze::DataSyncApplication *owner) {
            auto made = std::make_shared<WatchedActions>(owner);
            // A plain pointer beside the shared one that is handed over; it does not keep the
            // actions alive, so it is cleared before the application is destroyed.
            actions = made.get();
            return made;
        });
        application = VizoRuze::DataSyncApplication::GetInstance();
        if (application->IsDoNotRun())
            return ::testing::AssertionFailure() << "the application object is not to run";
        application->CreateTrayMenu();
        application->CreateTrayIcon();
        application->ShowTrayIcon();
        if (::testing::AssertionResult embedded = WaitUntilTrayIconIsEmbedded(*application->GetTrayIcon()); !embedded)
            return embedded;
        model = application->GetDataSourceListModel();
        // A recorder that is already there is kept, so its requests survive MakeApplicationAgain.
        // A test that has reset it to show real boxes gets a new one here.
        if (!boxes)
            boxes = std::make_unique<MessageBoxRecorder>();
        return ::testing::AssertionSuccess();
    }

    // A fresh application object and actions over the same engine and stand-in.
    [[nodiscard]] ::testing::AssertionResult MakeApplicationAgain()
    {
        // A task still running could reach the old application's actions, so nothing is torn down
        // until all have ended.
        if (!tasks.WaitUntilAllRan())
            return ::testing::AssertionFailure() << "a background task of the actions never ended";
        model.reset();
        actions = nullptr;
        VizoRuze::DataSyncApplication::DestroyInstance();
        return MakeApplication();
    }

    void TearDown() override
    {
        // An expectation rather than an assertion, so that the cleanup below still runs after a
        // timeout.
        EXPECT_TRUE(tasks.WaitUntilAllRan()) << "a background task of the actions never ended";
        boxes.reset();
        model.reset();
        actions = nullptr;
        // A test may have destroyed the application itself.
        if (VizoRuze::DataSyncApplication::GetExistingInstance())
            VizoRuze::DataSyncApplication::DestroyInstance();
        // Both factories capture this fixture and must not outlive it.
        VizoRuze::DataSyncApplication::SetClientFactoryForTesting({});
        VizoRuze::DataSyncApplication::SetActionsFactoryForTesting({});
        FeatureFlags::GetMutable().ResetForTesting();
        hub.reset();
        service.reset();
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
        VizoRuze::DataSyncConfiguration::ResetInstanceForTesting();
        TSettings::SetFileForTesting(TPath());
    }

    void PublishAndLoad(const std::vector<std::string> &uris) { PublishAndLoadList(*service, *model, uris); }

    // The URIs of the list's rows, in row order.
    std::vector<std::string> RowUris() const
    {
        std::vector<std::string> uris;
        VizoRuze::DataSourceItem item;
        // Rows are numbered from 0 without gaps, and the first row that cannot be copied ends the
        // loop.
        for (int row = 0; model->CopyItemIfExists(row, item); ++row)
            uris.push_back(item.m_uri.toUtf8());
        return uris;
    }

    int RowStatus(const std::string &uri) const
    {
        VizoRuze::DataSourceItem item;
        for (int row = 0; model->CopyItemIfExists(row, item); ++row) {
            if (item.m_uri.toUtf8() == uri)
                return item.m_status;
        }
        // No row has that URI; the comparison is exact, and the first matching row wins.
        return -1;
    }

    // The requests of that method whose path ends in the segments given.
    std::vector<CorStandin::RecordedRequest> RequestsTo(
        const std::string &method, const std::string &lastButOne, const std::string &last = {})
    {
        std::vector<CorStandin::RecordedRequest> found;
        for (const CorStandin::RecordedRequest &request : service->Standin().Requests()) {
            const auto &segments = request.pathSegments;
            // Also keeps the index size() - 2 below from wrapping around. A path of a single
            // segment is therefore not found even when only one segment is asked for.
            if (request.method != method || segments.size() < 2)
                continue;
            // Without a last segment, the first name given is compared with the path's final one.
            // For the path a/b/c, "b" with "c" matches and "c" alone matches, but "b" alone does
            // not.
            if (last.empty() ? segments.back() == lastButOne
                             : segments[segments.size() - 2] == lastButOne && segments.back() == last)
                found.push_back(request);
        }
        return found;
    }

    std::vector<TString> BoxTexts() const
    {
        std::vector<TString> texts;
        // Needs the recorder, so it must not be called while a test has reset it.
        for (const MessageBoxRequest &request : boxes->Requests())
            texts.push_back(request.text);
        return texts;
    }

    static void Settle()
    {
        // For checks that something did not happen, where there is no condition to wait for. Five
        // rounds take at least 50 ms, and about 150 ms when events keep coming.
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(10);
        }
    }

    // SetUp passes the map on, so a derived fixture that needs options fills it before calling the
    // base SetUp.
    AppOptions::Map options;
    // Declared ahead of the members that use its paths, so it is destroyed after them.
    TempDir folders;
    std::unique_ptr<ScopedEnv> eventFolder;
    // Built with the fixture, so the hook is in place before SetUp and tasks launched while the
    // application starts are tracked too.
    LaunchedTasks tasks;
    std::unique_ptr<RefreshEnvironment> service;
    // The hub is given only a plain pointer to this engine, which therefore has to outlive it; the
    // order of declaration ensures that.
    std::shared_ptr<ActionsEngine> engine = std::make_shared<ActionsEngine>();
    std::shared_ptr<VizoRuze::ClientAdmin> hub;
    VizoRuze::DataSyncApplication *application = nullptr;
    WatchedActions *actions = nullptr;
    std::shared_ptr<VizoRuze::DataSourceListModel> model;
    std::unique_ptr<MessageBoxRecorder> boxes;
};

} // namespace CorTest
