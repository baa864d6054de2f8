#pragma once

#include "platform/corsys/TString.h"

#include <QPoint>
#include <QSize>

#include <cstdint>

// What the tray's windows ask of the application object and its data source actions: where a
// pop-up goes next to the tray icon, the user-interface state, the start-up report and the
// actions of their menus. The application installs itself for its lifetime; a window test
// installs its own. With none installed the windows place themselves where they are and the
// requests go nowhere.
class TrayWindowHost
{
public:
    virtual ~TrayWindowHost() = default;

    // The top-left point of a pop-up of that frame size next to the tray icon (alignment as the
    // tray's placement modes).
    virtual QPoint GetTrayPopupPosition(const QSize &popupSize, int32_t alignment) const = 0;
    // 1 normal user interface, 2 silent user interface.
    virtual void SetUIState(int state) = 0;
    // The application's "OnStarted".
    virtual void OnStarted() = 0;
    // The data source actions: the list window for the site, the help page, the log-out (which
    // asks first).
    virtual void ShowDataSourceList(const TString &siteDisplayName) = 0;
    virtual void OpenHelp() = 0;
    virtual void LogoutClient() = 0;

    // Null removes the host. Only the GUI thread shows windows.
    static void Install(TrayWindowHost *host);
    static TrayWindowHost *Get();
};
