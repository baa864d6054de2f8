#pragma once

#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/TrayIconMenu.h"

#include "platform/corcore/AppConfig.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/hub/ClientAdmin.h"

#include "tests/support/IdleEngine.h"
#include "tests/support/TempDir.h"
#include "tests/sync/refresh/RefreshTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSystemTrayIcon>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CorTest {

// The engine facade the tray sees: registered, with Refresh's data source handler over the stand-in.
class ListEngine : public IdleEngine
{
public:
    bool IsClientRegistered() override { return true; }
    std::shared_ptr<VizoRuze::DataSourceHandler> GetDataSourceHandler() override { return handler; }
    void Stop() override
    {
        if (onStop)
            onStop();
    }

    std::shared_ptr<VizoRuze::DataSourceHandler> handler;
    std::function<void()> onStop;
};

// The actions as the handler and the state display reach them, each call recorded.
class RecordingActions : public VizoRuze::DataSourceActions
{
public:
    using DataSourceActions::DataSourceActions;
    void StopServiceForUnauthorizedClient() override { calls.push_back("StopServiceForUnauthorizedClient"); }
    void OnClientUnauthorizedNotified(int errorType) override
    {
        calls.push_back("OnClientUnauthorizedNotified " + std::to_string(errorType));
    }
    void OnDataSourceRefreshCompleted() override { calls.push_back("OnDataSourceRefreshCompleted"); }
    bool IsServiceRunning() override { return serviceRunning; }
    void OnWorkflowCompleted(TString workflowID, bool firstTime) override
    {
        calls.push_back("OnWorkflowCompleted " + workflowID.toUtf8() + (firstTime ? " first" : ""));
    }

    std::vector<std::string> calls;
    bool serviceRunning = false;
};

// The stand-in environment's hub replaced by one that the engine owns, with the same credential
// lookup.
inline std::shared_ptr<VizoRuze::ClientAdmin> MakeEngineHub(VizoRuze::IDataSyncClient *engine)
{
    const auto lookup = VizoRuze::ClientAdmin::GetInstance()->GetCredentialLookup();
    VizoRuze::ClientAdmin::ResetInstanceForTesting();
    std::shared_ptr<VizoRuze::ClientAdmin> hub = VizoRuze::ClientAdmin::CreateInstance(engine);
    hub->SetCredentialLookup(lookup);
    return hub;
}

// Publishes data sources with stored credentials (no warning), then loads the list.
inline void PublishAndLoadList(
    RefreshEnvironment &service, VizoRuze::DataSourceListModel &model, const std::vector<std::string> &uris)
{
    for (const std::string &uri : uris) {
        service.Publish(uri, PlainDefinition(), 600);
        service.StoreCredentials(uri, "reader", "secret");
    }
    model.InitializeIfNeeded();
    ASSERT_EQ(model.GetRowCount(), static_cast<int>(uris.size()));
}

// The application object over the stand-in's list: its engine owns the hub, its actions record.
class ListTrayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        eventFolder = std::make_unique<ScopedEnv>("CORSYNC_EVENT_DIR", (folders.Path().StdPath() / "events").c_str());
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        AppConfig::GetInstance().SetUserRepositoryDir(TPath(folders.Path().StdPath() / "repository"));
        service = std::make_unique<RefreshEnvironment>();
        // The environment's sign-in makes a core application when none exists; the program's own
        // application object takes its place, so that its windows are shown (exposed) and painted.
        delete QCoreApplication::instance();
        hub = MakeEngineHub(engine.get());
        engine->handler = service->dataSources;
        VizoRuze::DataSyncApplication::SetClientFactoryForTesting([this](auto, auto, auto) { return engine; });
        VizoRuze::DataSyncApplication::SetActionsFactoryForTesting([this](VizoRuze::DataSyncApplication *owner) {
            auto made = std::make_shared<RecordingActions>(owner);
            actions = made.get();
            return made;
        });
        application = VizoRuze::DataSyncApplication::GetInstance();
        ASSERT_FALSE(application->IsDoNotRun());
        application->CreateTrayMenu();
        application->CreateTrayIcon();
        model = application->GetDataSourceListModel();
    }

    void TearDown() override
    {
        model.reset();
        if (VizoRuze::DataSyncApplication::GetExistingInstance())
            VizoRuze::DataSyncApplication::DestroyInstance();
        VizoRuze::DataSyncApplication::SetClientFactoryForTesting({});
        VizoRuze::DataSyncApplication::SetActionsFactoryForTesting({});
        hub.reset();
        service.reset();
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
        VizoRuze::DataSyncConfiguration::ResetInstanceForTesting();
    }

    void PublishAndLoad(const std::vector<std::string> &uris) { PublishAndLoadList(*service, *model, uris); }

    // "name status running warning" of every row, in row order.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        VizoRuze::DataSourceItem item;
        for (int row = 0; model->CopyItemIfExists(row, item); ++row)
            rows.push_back(item.m_uri.toUtf8() + " " + std::to_string(item.m_status) +
                (item.m_inProgress ? " running" : "") + (item.m_hasWarning ? " warning" : ""));
        return rows;
    }

    uint32_t ShownPicture() const { return static_cast<uint32_t>(application->GetTray()->GetShownPicture()); }
    std::string ToolTip() const { return application->GetTrayIcon()->toolTip().toStdString(); }

    TempDir folders;
    std::unique_ptr<ScopedEnv> eventFolder;
    std::unique_ptr<RefreshEnvironment> service;
    std::shared_ptr<ListEngine> engine = std::make_shared<ListEngine>();
    std::shared_ptr<VizoRuze::ClientAdmin> hub;
    VizoRuze::DataSyncApplication *application = nullptr;
    RecordingActions *actions = nullptr;
    std::shared_ptr<VizoRuze::DataSourceListModel> model;
};

} // namespace CorTest
