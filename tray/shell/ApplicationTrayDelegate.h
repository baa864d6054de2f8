/*
 * Adapter behind ITrayIconDelegate that lets the tray icon's menu reach the application without
 * knowing its class. Its overrides resolve what they need at call time through the one application
 * pointer, so the delegate can be created before the data source actions exist.
 */
#pragma once

#include "tray/shell/TrayIconMenu.h"

namespace VizoRuze {

class DataSyncApplication;

// The tray icon's calls on the application object and its data source actions, the service entries
// of the debug menu among them.
class ApplicationTrayDelegate : public ITrayIconDelegate
{
public:
    explicit ApplicationTrayDelegate(DataSyncApplication *application);

    void QuitApplication() override;
    void LogoutClient() override;
    void OpenHelp() override;
    void RunAsService() override;
    void DoCrashApp() override;
    void StartService() override;
    void StopService() override;
    void UninstallService() override;

    bool IsRestarting() override;
    bool IsSwitchingServiceMode() override;
    DataSyncServerState GetServerState() override;
    bool IsClientLoggedIn() override;
    bool IsLoginUiActive() override;
    void DismissLoginUi() override;
    void ShowLoginForReauthentication(bool forceNewLogin) override;
    bool IsClientRegistered() override;
    TString GetSiteDisplayName() override;
    // The text becomes the header of the list window.
    void ShowDataSourceList(const TString &siteDisplayName) override;
    void LoginOnStartup() override;
    // Null while the application has no data source actions.
    QWidget *GetDataSourceListWindow() override;
    TString GetServerErrorText(const DataSyncWebResponseException &exception) override;
    TString GetErrorTypeText(const DataSyncException &exception) override;

private:
    // Not owned, and used without a null test, so the application must outlive this object.
    DataSyncApplication *m_application;
};

} // namespace VizoRuze
