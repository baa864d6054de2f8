#pragma once

#include <QString>

class QImage;
class QWidget;

// Pictures of what a widget test shows, for a person to look at:
// <COR_TEST_SCREENSHOT_DIR>/<test suite>/<name>.png (cor_use_display_fixture points the folder at
// build/tests/screenshots). Each grab is taken from the X server, so it shows what is really on the
// display. A blank grab (one colour throughout) fails the running test: it means the window was
// never painted or never mapped.
namespace CorTest {

// The window after it is exposed; false (and a test failure) when it never is or the grab is blank.
bool SaveWindowScreenshot(QWidget *window, const QString &name);

// The whole screen, with the windows of other processes (the tray host, a child's message box).
bool SaveScreenScreenshot(const QString &name);

// Every visible top-level window: the first as <name>.png, the others as <name>-2.png and on.
// Returns how many were written.
int SaveShownWindowScreenshots(const QString &name);

// One colour throughout, or no pixels at all.
bool IsBlankImage(const QImage &image);

} // namespace CorTest
