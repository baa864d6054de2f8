#pragma once

#include "tray/signin/SignInUi.h"

#include <memory>

class DataSyncLogin;
class DataSyncLoginDialog;
class DataSyncServerLostDialog;
class DataSyncServerSitesDialog;

// The sign-in controller's windows on the screen: the sign-in and server-lost pop-ups, made once
// with the controller as their delegate, the message boxes over the sign-in dialog, and a sites
// dialog made for each choice of site.
class DialogSignInUi : public SignInUi
{
public:
    explicit DialogSignInUi(DataSyncLogin &controller);
    ~DialogSignInUi() override;

    void ShowLoginDialog() override;
    bool IsLoginDialogVisible() const override;
    void RejectLoginDialog() override;
    void ShowServerLostDialog() override;
    void ShowError(const TString &text) override;
    void ShowWarning(const TString &text) override;
    bool ChooseSite(
        const SiteList &sites, const TString &preselectedName, TString &siteUri, TString &siteName) override;
    void RejectSitesDialog() override;
    bool IsSitesDialogRunning() const override;

    DataSyncLoginDialog &GetLoginDialog() const { return *m_loginDialog; }
    DataSyncServerLostDialog &GetServerLostDialog() const { return *m_serverLostDialog; }

private:
    std::unique_ptr<DataSyncLoginDialog> m_loginDialog;
    std::unique_ptr<DataSyncServerLostDialog> m_serverLostDialog;
    std::shared_ptr<DataSyncServerSitesDialog> m_sitesDialog;
};
