/*
 * Saves grabs of windows or of the whole screen as PNG files, in one folder per test suite. The
 * public functions let the display settle and then pass SaveGrab a function that takes the
 * picture, so that it can be taken again while it is blank. A shot that cannot be made is recorded
 * as a failure of the running test and reported through the return value, and the test goes on.
 */
#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace CorTest {

namespace {

// An empty result means failure, already reported here, so callers add no message of their own.
QString ScreenshotSuiteFolder()
{
    const char *root = std::getenv("COR_TEST_SCREENSHOT_DIR");
    if (!root || !*root) {
        ADD_FAILURE() << "COR_TEST_SCREENSHOT_DIR is not set: run this test through ctest (cor_use_display_fixture)";
        return QString();
    }
    // GoogleTest gives null when no test is running, and the shots then go to the folder NoTest.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString suite = test ? QString::fromUtf8(test->test_suite_name()) : QStringLiteral("NoTest");
    // Parameterised suites read "Prefix/Suite".
    suite.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = QDir(QString::fromLocal8Bit(root)).filePath(suite);
    // mkpath also succeeds for a folder that exists, so later shots of a suite share it.
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "cannot make the screenshot folder " << folder.toStdString();
        return QString();
    }
    return folder;
}

// Lets the X server and the window's own painting catch up before the grab.
void SettleDisplay()
{
    // Five rounds that each wait 20 ms take at least about 100 ms.
    for (int round = 0; round < 5; ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(20);
    }
}

// A window is mapped before it is painted, and on a slow machine (a sanitizer build, two busy
// cores) the grab can come in between: a blank grab is taken again for a few seconds before it
// counts.
bool SaveGrab(const std::function<QPixmap()> &grab, const QString &name)
{
    const QString folder = ScreenshotSuiteFolder();
    if (folder.isEmpty())
        return false;
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    QImage image = grab().toImage();
    // Each retry waits about 200 ms, half of it in SettleDisplay, so 25 retries take about five
    // seconds.
    for (int retry = 0; retry < 25 && IsBlankImage(image); ++retry) {
        SettleDisplay();
        QTest::qWait(100);
        image = grab().toImage();
    }
    if (IsBlankImage(image)) {
        ADD_FAILURE() << "the screenshot " << file.toStdString() << " is blank (" << image.width() << "x"
                      << image.height() << "): nothing was painted";
        return false;
    }
    if (!image.save(file, "PNG")) {
        ADD_FAILURE() << "cannot write the screenshot " << file.toStdString();
        return false;
    }
    return true;
}

} // namespace

// An image of a single colour counts as blank, whatever the colour; one differing pixel is enough
// to make it not blank.
bool IsBlankImage(const QImage &image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return true;
    // This format has 32 bits for each pixel, which lets the scan lines below be read as QRgb
    // values.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first)
                return false;
        }
    }
    return true;
}

bool SaveWindowScreenshot(QWidget *window, const QString &name)
{
    if (!window || !window->isVisible()) {
        ADD_FAILURE() << "no shown window to take the screenshot " << name.toStdString() << " of";
        return false;
    }
    if (!QTest::qWaitForWindowExposed(window, 5000)) {
        ADD_FAILURE() << "the window of the screenshot " << name.toStdString() << " was never exposed";
        return false;
    }
    SettleDisplay();
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The function holds plain pointers and may run again after events are processed, so the
    // window and screen must live until SaveGrab returns.
    return SaveGrab([screen, window] { return screen->grabWindow(window->winId()); }, name);
}

bool SaveScreenScreenshot(const QString &name)
{
    SettleDisplay();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        ADD_FAILURE() << "no screen for the screenshot " << name.toStdString();
        return false;
    }
    // Window id 0 stands for the whole screen.
    return SaveGrab([screen] { return screen->grabWindow(0); }, name);
}

int SaveShownWindowScreenshots(const QString &name)
{
    int written = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        // The number follows the shots written, not the windows seen. The first is "name" and the
        // next "name-2"; if that one fails, the following window tries "name-2" again.
        const QString fileName = written == 0 ? name : name + QStringLiteral("-%1").arg(written + 1);
        if (SaveWindowScreenshot(window, fileName))
            ++written;
    }
    return written;
}

} // namespace CorTest
