#pragma once

#include "tray/dialogs/TrayWindowHost.h"

namespace VizoRuze {

class DataSyncApplication;

// The application object as its windows reach it: installed for the application's lifetime.
class ApplicationWindowHost : public TrayWindowHost
{
public:
    explicit ApplicationWindowHost(DataSyncApplication *application);
    ~ApplicationWindowHost() override;

    QPoint GetTrayPopupPosition(const QSize &popupSize, int32_t alignment) const override;
    void SetUIState(int state) override;
    void OnStarted() override;
    // The actions' slots by name ("ShowDataSourceList", "OpenHelp"): they come with the list window
    // and the actions.
    void ShowDataSourceList(const TString &siteDisplayName) override;
    void OpenHelp() override;
    void LogoutClient() override;

private:
    DataSyncApplication *m_application;
};

} // namespace VizoRuze
