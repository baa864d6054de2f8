/*
 * Checks the test support itself against a live X display: the tray host's panel, the wait for a
 * docked icon, the blank-image check and the saving of screenshots. The tray tests read the
 * display's facts through Load() and compare them with what xdotool and Qt report. The display and
 * its trayer process outlive a single test, so a test that stops the host must let it run again.
 * The picture tests first pin down what counts as blank, then rely on that answer for real grabs.
 */
#include "tests/support/DisplayFixture.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

TEST(DisplayFixtures, TheTrayHostRunsOnTheDisplayAndOffersItsTray)
{
    const CorTest::DisplayFixture fixture = CorTest::DisplayFixture::Load();
    EXPECT_TRUE(fixture.hasTray);
    EXPECT_EQ(qgetenv("DISPLAY").toStdString(), fixture.display.toStdString());
    EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
    EXPECT_TRUE(CorTest::WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(10)));
    const QRect panel = CorTest::TrayHostGeometry();
    EXPECT_FALSE(panel.isEmpty());
    // QRect::bottom() is y + height - 1, so a panel at y 744 and 24 high on a 768 high screen
    // gives 767, the last pixel row.
    EXPECT_EQ(panel.bottom(), fixture.screenHeight - 1) << "trayer sits along the bottom edge";
}

// The host grows its panel for an icon only once it has docked it. The host is held while the icon
// asks to be docked, so that the wait begins with the panel still empty, as on a loaded machine: a
// wait that read the panel once, as it began, never saw the icon embedded.
TEST(DisplayFixtures, TheWaitForAnEmbeddedIconReadsThePanelAgainUntilTheHostHasGrownIt)
{
    const CorTest::DisplayFixture fixture = CorTest::DisplayFixture::Load();
    // A pid of 0 would make kill() signal this test's own process group.
    ASSERT_GT(fixture.trayPid, 0);
    // The pid comes from a file, so the process's name is checked before any signal goes to it.
    std::ifstream command("/proc/" + std::to_string(fixture.trayPid) + "/comm");
    std::string name;
    ASSERT_TRUE(std::getline(command, name));
    ASSERT_EQ(name, "trayer");
    ASSERT_TRUE(CorTest::WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(10)));
    const QRect empty = CorTest::TrayHostGeometry();

    QPixmap picture(22, 22);
    picture.fill(Qt::darkGreen);
    QSystemTrayIcon icon{QIcon(picture)};
    const pid_t host = static_cast<pid_t>(fixture.trayPid);
    ASSERT_EQ(::kill(host, SIGSTOP), 0);
    // However the test ends, the display's host runs again for the next test.
    struct Resumed
    {
        pid_t host;
        // SIGCONT does nothing to a running process, so a second one after the timer's is
        // harmless. Declared after the icon, this is destroyed first, and the host runs again by
        // the time the icon goes.
        ~Resumed() { ::kill(host, SIGCONT); }
    } resumedOnExit{host};
    icon.show();
    // The host goes on only once the wait runs the event loop.
    QTimer::singleShot(0, [host] { ::kill(host, SIGCONT); });
    EXPECT_TRUE(CorTest::WaitUntilTrayIconIsEmbedded(icon));
    EXPECT_GT(CorTest::TrayHostGeometry().width(), empty.width()) << "the panel grew for the icon";
}

struct BlankImageCase
{
    const char *name;
    QImage image;
    bool blank;
};

QImage FilledImage(QRgb colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage WithOnePixel(QImage image, int x, int y, QRgb colour)
{
    // The image came by value, and setPixel detaches it from any shared data, so the caller's
    // picture keeps its colour.
    image.setPixel(x, y, colour);
    return image;
}

TEST(DisplayFixtures, AnImageOfOneColourIsBlank)
{
    // The odd pixel sits at either end of the 40x30 image, (0, 0) or (39, 29), and once differs by
    // a single step of red.
    const BlankImageCase cases[] = {
        {"no image", QImage(), true},
        {"one colour", FilledImage(qRgb(255, 255, 255)), true},
        {"black", FilledImage(qRgb(0, 0, 0)), true},
        {"one other pixel in the last corner", WithOnePixel(FilledImage(qRgb(255, 255, 255)), 39, 29, qRgb(0, 0, 0)),
            false},
        {"one other pixel first", WithOnePixel(FilledImage(qRgb(10, 10, 10)), 0, 0, qRgb(11, 10, 10)), false},
    };
    for (const BlankImageCase &testCase : cases)
        EXPECT_EQ(CorTest::IsBlankImage(testCase.image), testCase.blank) << testCase.name;
}

TEST(DisplayFixtures, AShownWindowIsWrittenWhereTheTestsPicturesGo)
{
    QLabel label(QStringLiteral("Screenshot of a shown window"));
    label.resize(320, 80);
    label.show();
    ASSERT_TRUE(CorTest::SaveWindowScreenshot(&label, QStringLiteral("label")));
    const QString file =
        QDir(qEnvironmentVariable("COR_TEST_SCREENSHOT_DIR")).filePath(QStringLiteral("DisplayFixtures/label.png"));
    QImage written(file);
    ASSERT_FALSE(written.isNull()) << file.toStdString();
    // The image's size is in pixels and the label's in device-independent units; they agree at a
    // scale factor of 1.
    EXPECT_EQ(written.size(), label.size());
    EXPECT_FALSE(CorTest::IsBlankImage(written));
    EXPECT_TRUE(CorTest::SaveScreenScreenshot(QStringLiteral("screen")));
}

TEST(DisplayFixtures, ABlankGrabFailsTheTest)
{
    // Without children or text the widget paints only its background, one colour throughout.
    QWidget empty;
    empty.setAutoFillBackground(true);
    empty.resize(200, 100);
    empty.show();
    // The macro catches the failure that the call records and passes only if its message contains
    // the text.
    EXPECT_NONFATAL_FAILURE(CorTest::SaveWindowScreenshot(&empty, QStringLiteral("empty")), "is blank");
    EXPECT_FALSE(QFileInfo::exists(
        QDir(qEnvironmentVariable("COR_TEST_SCREENSHOT_DIR")).filePath(QStringLiteral("DisplayFixtures/empty.png"))));
}

} // namespace
