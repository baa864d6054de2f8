#pragma once

#include "tray/dialogs/TrayWindowHost.h"

#include "tests/support/QtWait.h"

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <chrono>
#include <vector>

namespace CorTest {

// The application object as the windows see it, for as long as it lives: pop-ups go to a fixed
// point, and every request is recorded.
class TestWindowHost : public TrayWindowHost
{
public:
    explicit TestWindowHost(QPoint popupPosition = QPoint(400, 300)) : m_popupPosition(popupPosition)
    {
        TrayWindowHost::Install(this);
    }
    ~TestWindowHost() override { TrayWindowHost::Install(nullptr); }

    QPoint GetTrayPopupPosition(const QSize &popupSize, int32_t alignment) const override
    {
        popupSizes.push_back(popupSize);
        alignments.push_back(alignment);
        return m_popupPosition;
    }
    void SetUIState(int state) override { uiStates.push_back(state); }
    void OnStarted() override { ++started; }
    void ShowDataSourceList(const TString &siteDisplayName) override { listsShown.push_back(siteDisplayName); }
    void OpenHelp() override { ++helpOpened; }
    void LogoutClient() override { ++logouts; }

    mutable std::vector<QSize> popupSizes;
    mutable std::vector<int32_t> alignments;
    std::vector<int> uiStates;
    int started = 0;
    std::vector<TString> listsShown;
    int helpOpened = 0;
    int logouts = 0;

private:
    QPoint m_popupPosition;
};

// Another window takes the activation, as a click into another program does. It is modal itself,
// so that a modal pop-up does not block it.
class ElsewhereWindow
{
public:
    ElsewhereWindow()
    {
        m_window.setGeometry(20, 20, 120, 80);
        m_window.setWindowTitle(QStringLiteral("elsewhere"));
        m_window.setWindowModality(Qt::ApplicationModal);
    }
    // True once the other window is active.
    bool Activate()
    {
        m_window.show();
        m_window.activateWindow();
        return WaitUntil([this] { return m_window.isActiveWindow(); }, std::chrono::seconds(5));
    }

private:
    QWidget m_window;
};

} // namespace CorTest
