#pragma once

#include "platform/corcore/QtCorResourceId.h"
#include "platform/corsys/TString.h"
#include "tray/core/DataSyncServerState.h"

#include <QPoint>
#include <QSize>
#include <QSystemTrayIcon>

#include <cstdint>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace VizoRuze {

class DataSyncException;
class DataSyncWebResponseException;

// Resource ids of the tray icon's pictures.
constexpr uint32_t kTrayIconNormal = 1418920816;
constexpr uint32_t kTrayIconBusy = 1159854371;
constexpr uint32_t kTrayIconError = 968909019;
constexpr uint32_t kTrayIconWarning = 81971517;

// What the tray icon's menu entries and clicks call: the data source actions with their sign-in
// face, and what the application object knows. The application object gives one to the tray.
class ITrayIconDelegate
{
public:
    virtual ~ITrayIconDelegate() = default;

    // The menu entries.
    virtual void QuitApplication() = 0;
    virtual void LogoutClient() = 0;
    virtual void OpenHelp() = 0;
    virtual void RunAsService() = 0;
    virtual void DoCrashApp() = 0;
    virtual void StartService() = 0;
    virtual void StopService() = 0;
    virtual void UninstallService() = 0;

    // A click.
    virtual bool IsRestarting() = 0;
    virtual bool IsSwitchingServiceMode() = 0;
    virtual DataSyncServerState GetServerState() = 0;
    virtual bool IsClientLoggedIn() = 0;
    virtual bool IsLoginUiActive() = 0;
    virtual void DismissLoginUi() = 0;
    virtual void ShowLoginForReauthentication(bool forceNewLogin) = 0;
    virtual bool IsClientRegistered() = 0;
    virtual TString GetSiteDisplayName() = 0;
    virtual void ShowDataSourceList(const TString &siteDisplayName) = 0;
    virtual void LoginOnStartup() = 0;
    // The parent of the box a failed click shows.
    virtual QWidget *GetDataSourceListWindow() = 0;
    virtual TString GetServerErrorText(const DataSyncWebResponseException &exception) = 0;
    virtual TString GetErrorTypeText(const DataSyncException &exception) = 0;
};

// The tray icon with its menu. The actions are children of the owner (the application object); the
// menu has no parent and goes with this object; the icon is the owner's child and hidden until shown.
class TrayIconMenu
{
public:
    TrayIconMenu(QObject *owner, ITrayIconDelegate *delegate);
    ~TrayIconMenu();
    TrayIconMenu(const TrayIconMenu &) = delete;
    TrayIconMenu &operator=(const TrayIconMenu &) = delete;

    // The menu's entries as the options "DebugMode" and "SERVICE" ask for them.
    void CreateTrayMenu();
    // The icon with the menu, the normal picture and the display name; also the window icon.
    void CreateTrayIcon();

    void SetTrayStatus(QtCorResourceId resourceId, const TString &toolTip);
    // The picture SetTrayStatus last gave the icon.
    QtCorResourceId GetShownPicture() const { return m_shownPicture; }
    void SetRunAsServiceActionEnabled(bool enabled);
    // The top-left corner of a popup of the size next to the tray icon.
    QPoint GetTrayPopupPosition(const QSize &popupSize, int32_t alignment) const;
    bool IsCursorOnTrayIcon() const;
    // What a click on the icon does (the application object's slot "TrayIconActivated").
    void Activate(QSystemTrayIcon::ActivationReason reason);

    QMenu *GetMenu() const { return m_trayMenu; }
    QSystemTrayIcon *GetIcon() const { return m_trayIcon; }
    QAction *GetQuitAction() const { return m_quitAction; }
    QAction *GetLogoutAction() const { return m_logoutAction; }
    QAction *GetHelpAction() const { return m_helpAction; }
    QAction *GetRunAsServiceAction() const { return m_runAsServiceAction; }
    QAction *GetCrashAction() const { return m_crashAction; }
    QAction *GetStartServiceAction() const { return m_startServiceAction; }
    QAction *GetUninstallServiceAction() const { return m_uninstallServiceAction; }
    QAction *GetStopServiceAction() const { return m_stopServiceAction; }

private:
    QAction *MakeAction(const QString &text, void (ITrayIconDelegate::*operation)());

    QObject *m_owner;
    ITrayIconDelegate *m_delegate;
    QMenu *m_trayMenu = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_logoutAction = nullptr;
    QAction *m_helpAction = nullptr;
    QAction *m_runAsServiceAction = nullptr;
    QAction *m_crashAction = nullptr;
    QAction *m_startServiceAction = nullptr;
    QAction *m_uninstallServiceAction = nullptr;
    QtCorResourceId m_shownPicture{};
    QAction *m_stopServiceAction = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
};

} // namespace VizoRuze
