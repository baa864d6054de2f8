#pragma once

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/TSettings.h"
#include "platform/cordoc/AutoTempFile.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSourceListItem.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSourceStyledItemDelegate.h"
#include "tray/shell/DataSyncApplication.h"

#include "tests/support/DisplayFixture.h"
#include "tests/support/IdleEngine.h"
#include "tests/support/TempDir.h"
#include "tests/sync/definitions/DefinitionTestSupport.h"

#include <QCursor>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CorTest {

// The actions as the list window and its rows reach them, recorded; the questions answer from
// the fields.
class RecordingListActions : public VizoRuze::DataSourceActions
{
public:
    using VizoRuze::DataSourceActions::DataSourceActions;

    std::vector<std::string> calls;
    bool noDialogIsOpen = true;
    bool serviceRunning = false;
    bool administrator = true;
    TString dataSourceUrl;

    bool NoDialogIsOpen() override { return noDialogIsOpen; }
    // The window as the tests fill it: no reload from the idle engine before it shows.
    bool ShowDataSourceList(const TString &headerText) override
    {
        GetListDialog().SetHeader(headerText.toQString());
        return GetListDialog().ShowDialog();
    }
    void OpenHelp() override { calls.push_back("OpenHelp"); }
    void RefreshDataSource(const TString &uri, uint32_t refreshType) override
    {
        calls.push_back("RefreshDataSource(" + uri.toStdString() + "," + std::to_string(refreshType) + ")");
    }
    const TString &GetDataSourceUrl(const TString &uri) override
    {
        calls.push_back("GetDataSourceUrl(" + uri.toStdString() + ")");
        m_dataSourceUrl = dataSourceUrl;
        return m_dataSourceUrl;
    }
    void ShowDetailErrorDialog(const TString &errorText) override
    {
        calls.push_back("ShowDetailErrorDialog(" + errorText.toStdString() + ")");
    }
    void RemoveDataSource(const TString &uri) override
    {
        calls.push_back("RemoveDataSource(" + uri.toStdString() + ")");
    }
    bool ShowCredentialsDialog(const VizoRuze::DataSourceItem &item, const TString &) override
    {
        calls.push_back("ShowCredentialsDialog(" + item.m_uri.toStdString() + ")");
        return false;
    }
    void QuitApplication() override { calls.push_back("QuitApplication"); }
    void LogoutClient() override { calls.push_back("LogoutClient"); }
    void RunAsService() override { calls.push_back("RunAsService"); }
    void StopRunAsService() override { calls.push_back("StopRunAsService"); }
    bool IsServiceRunning() override { return serviceRunning; }
    bool IsUserInAdministratorsGroup() override { return administrator; }
    void RestartElevated(bool startService) override
    {
        calls.push_back(startService ? "RestartElevated(true)" : "RestartElevated(false)");
    }
};

// The idle engine with a data source handler a test may set.
class ListIdleEngine : public IdleEngine
{
public:
    std::shared_ptr<VizoRuze::DataSourceHandler> GetDataSourceHandler() override { return handler; }

    std::shared_ptr<VizoRuze::DataSourceHandler> handler;
};

// Every address the program hands to the browser, for the schemes it might use; nothing starts.
class OpenedAddresses : public QObject
{
    Q_OBJECT

public:
    OpenedAddresses()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "Open");
    }
    ~OpenedAddresses() override
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    std::vector<std::string> opened;

public Q_SLOTS:
    void Open(const QUrl &url) { opened.push_back(url.toString().toStdString()); }

private:
    static constexpr const char *kSchemes[] = {"https", "http", "file", "javascript", "mailto", "ftp"};
};

// One data source of a test list, as the service's list names it.
struct ListSource
{
    ListSource(std::string sourceName, std::string sourceUri, std::string sourceClass = "postgres")
        : name(std::move(sourceName)), uri(std::move(sourceUri)), databaseClass(std::move(sourceClass))
    { }

    std::string name;
    std::string uri;
    std::string databaseClass;
    std::string serverName = "db.example.test";
    bool liveQuery = false;
    // "parse" gives it a definition that cannot be read, "credentials" one that needs a password
    // that is not stored.
    std::string definition;
};

// A real application object on the fixture's display with an idle engine, the tray icon, and the
// list actions recorded: each test gets a window, a delegate and rows of its own over the
// application's list model.
class ListTestBase : public ::testing::Test
{
public:
    void SetUp() override
    {
        RegisterFixtureClasses();
        eventFolder = std::make_unique<ScopedEnv>("CORSYNC_EVENT_DIR", (folders.Path().StdPath() / "events").c_str());
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        AppConfig::GetInstance().SetUserRepositoryDir(TPath(folders.Path().StdPath() / "repository"));
        TSettings::SetFileForTesting(TPath(folders.Path().StdPath() / "settings.ini"));
        VizoRuze::DataSyncConfiguration::ResetInstanceForTesting();
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
        hub = VizoRuze::ClientAdmin::CreateInstance(nullptr);
        hub->SetCredentialLookup(credentials);
        VizoRuze::DataSyncApplication::SetClientFactoryForTesting([this](auto, auto, auto) { return engine; });
        ASSERT_TRUE(MakeApplication());
    }

    void TearDown() override
    {
        DestroyApplication();
        VizoRuze::DataSyncApplication::SetClientFactoryForTesting({});
        FeatureFlags::GetMutable().ResetForTesting();
        hub.reset();
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
        VizoRuze::DataSyncConfiguration::ResetInstanceForTesting();
        TSettings::SetFileForTesting(TPath());
    }

    // A failure is returned, for the caller's ASSERT_TRUE: an assertion in here would end only this
    // function, and the test would go on without its actions (and crash on them).
    [[nodiscard]] ::testing::AssertionResult MakeApplication()
    {
        application = VizoRuze::DataSyncApplication::GetInstance();
        if (application->IsDoNotRun())
            return ::testing::AssertionFailure() << "the application object is not to run";
        application->CreateTrayMenu();
        application->CreateTrayIcon();
        application->ShowTrayIcon();
        // The list is placed next to the icon: wait until the tray host has embedded it.
        if (::testing::AssertionResult embedded = WaitUntilTrayIconIsEmbedded(*application->GetTrayIcon()); !embedded)
            return embedded;
        actions = std::make_unique<RecordingListActions>(application);
        return ::testing::AssertionSuccess();
    }

    // As at the end of the program: the window goes with its actions, then the application.
    void DestroyApplication()
    {
        actions.reset();
        if (VizoRuze::DataSyncApplication::GetExistingInstance())
            VizoRuze::DataSyncApplication::DestroyInstance();
        application = nullptr;
    }

    [[nodiscard]] ::testing::AssertionResult MakeApplicationAgain()
    {
        DestroyApplication();
        return MakeApplication();
    }

    VizoRuze::DataSourceListDialog &Window() { return actions->GetListDialog(); }
    VizoRuze::DataSourceStyledItemDelegate &Delegate() { return *Window().GetDelegate(); }
    VizoRuze::DataSourceListModel &Model() { return *application->GetDataSourceListModel(); }

    static void EnableLiveQuery() { FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery); }

    std::shared_ptr<VizoRuze::DataSourceDefinition> MakeDefinition(const ListSource &source)
    {
        const TString uri = TString::fromUtf8(source.uri);
        if (source.definition == "parse")
            return std::make_shared<VizoRuze::DataSourceDefinition>(uri, nullptr, VizoRuze::GetUtcNow());
        if (source.definition != "credentials")
            return nullptr;
        TempFileProperties properties;
        properties.extension = TString(u".cds");
        auto file = std::make_shared<AutoTempFile>(properties);
        std::ofstream(file->GetPath().StdPath())
            << "<?xml version='1.0' encoding='utf-8' ?>\n<datasource version='18.1'><connection "
               "class='cortest-server' authentication='username-password' dbname='sales' server='db.example.test' "
               "username='reporter'><relation name='orders' table='[orders]' type='table' /></connection>"
               "</datasource>";
        return std::make_shared<VizoRuze::DataSourceDefinition>(uri, file, VizoRuze::GetUtcNow());
    }

    // The list as the service would send it, attached to the model.
    void Fill(const std::vector<ListSource> &sources)
    {
        std::string json = "{\"datasources\":[";
        for (size_t position = 0; position < sources.size(); ++position) {
            const ListSource &source = sources[position];
            json += (position ? "," : "") + std::string("{\"datasourceId\":") + std::to_string(position + 1) +
                ",\"unifiedDatasourceId\":" + std::to_string(position + 1) +
                ",\"datasourceName\":" + JsonText(source.name) + ",\"datasourceUri\":" + JsonText(source.uri) +
                ",\"databaseClass\":" + JsonText(source.databaseClass) +
                ",\"databaseServerName\":" + JsonText(source.serverName) +
                ",\"databaseName\":\"sales\",\"assignedForLiveQuerying\":" + (source.liveQuery ? "true" : "false") +
                "}";
        }
        json += "]}";
        const auto collection = VizoRuze::DataSourceCollection::FromJson(TString::fromUtf8(json));
        std::map<std::string, std::shared_ptr<VizoRuze::DataSourceDefinition>> definitions;
        for (const ListSource &source : sources)
            definitions[source.uri] = MakeDefinition(source);
        collection->ForEach([&definitions](VizoRuze::DataSource &dataSource) {
            if (const auto &definition = definitions[dataSource.GetUri().toStdString()])
                dataSource.SetDefinition(definition);
        });
        Model().SetDataSourceCollection(collection);
    }

    static std::vector<ListSource> Numbered(int count)
    {
        std::vector<ListSource> sources;
        for (int position = 0; position < count; ++position) {
            char name[32];
            std::snprintf(name, sizeof(name), "Source %02d", position);
            sources.push_back({name, "corvane://site/datasources/" + std::to_string(position)});
        }
        return sources;
    }

    static std::string JsonText(const std::string &text)
    {
        std::string quoted = "\"";
        for (const char character : text) {
            if (character == '"' || character == '\\')
                quoted += '\\';
            quoted += character;
        }
        return quoted + "\"";
    }

    // Shows the window and waits until the display has it.
    void ShowWindow()
    {
        // The display's pointer where an earlier test's click left it would hover a row: it goes to
        // the corner far from the list, which opens next to the tray icon.
        QCursor::setPos(QPoint(10, 10));
        ASSERT_TRUE(actions->ShowDataSourceList(TString(u"Sales site")));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), 5000));
        Settle();
    }

    static void Settle()
    {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(10);
        }
    }

    // The pooled row bound to the data source, or null.
    VizoRuze::DataSourceListItem *RowOf(const std::string &uri)
    {
        for (VizoRuze::DataSourceListItem *row : Delegate().GetItems()) {
            if (row->GetDataSourceUri().toStdString() == uri)
                return row;
        }
        return nullptr;
    }

    TempDir folders;
    std::unique_ptr<ScopedEnv> eventFolder;
    std::shared_ptr<VizoRuze::ClientAdmin> hub;
    std::shared_ptr<CredentialTable> credentials = std::make_shared<CredentialTable>();
    std::shared_ptr<ListIdleEngine> engine = std::make_shared<ListIdleEngine>();
    VizoRuze::DataSyncApplication *application = nullptr;
    std::unique_ptr<RecordingListActions> actions;
};

} // namespace CorTest
