#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QSystemTrayIcon;

// The X display a widget test runs on, started by a CTest fixture (tests/support/display,
// cor_use_display_fixture): an Xvfb with the tray host trayer, or a bare Xvfb without any tray.
// Load() throws std::runtime_error when the fixture's facts are missing, so that a test whose
// display did not start fails instead of skipping.
namespace CorTest {

struct DisplayFixture
{
    QString display;
    QString xauthority;
    int screenWidth = 0;
    int screenHeight = 0;
    // Whether trayer runs there, and its process (0 without it).
    bool hasTray = false;
    int trayPid = 0;

    // Reads the facts named by COR_TEST_DISPLAY_FACTS (set by cor_use_display_fixture).
    static DisplayFixture Load();

    // Points this process and the processes it starts at the display: DISPLAY, XAUTHORITY, the xcb
    // platform of Qt, and no session bus, so that Qt's tray icon embeds through XEmbed in trayer
    // instead of asking a bus for a notifier host. Call it before any Qt GUI object exists.
    void Apply() const;
};

// What a widget test program does before its first Qt GUI object: the fixture's display applied and
// the logs pointed into a temporary folder. False, with the reason on stderr, when the display's
// facts are missing.
bool PrepareGuiTestProcess();

// Runs xdotool on the display with the arguments and returns what it printed; a failing run throws
// std::runtime_error with its error output.
QString RunXdotool(const QStringList &arguments);

// The geometry of the tray host's panel, found through xdotool; empty when trayer shows none.
QRect TrayHostGeometry();

// Waits until the tray host has embedded the visible icon: its centre lies in the host's panel,
// and neither has moved since the look before. False, with the geometries in the message, when
// it has not within five seconds.
::testing::AssertionResult WaitUntilTrayIconIsEmbedded(const QSystemTrayIcon &icon);

} // namespace CorTest
