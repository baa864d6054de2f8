#include "tests/support/DisplayFixture.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSystemTrayIcon>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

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
    EXPECT_EQ(panel.bottom(), fixture.screenHeight - 1) << "trayer sits along the bottom edge";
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
    image.setPixel(x, y, colour);
    return image;
}

TEST(DisplayFixtures, AnImageOfOneColourIsBlank)
{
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
    EXPECT_EQ(written.size(), label.size());
    EXPECT_FALSE(CorTest::IsBlankImage(written));
    EXPECT_TRUE(CorTest::SaveScreenScreenshot(QStringLiteral("screen")));
}

TEST(DisplayFixtures, ABlankGrabFailsTheTest)
{
    QWidget empty;
    empty.setAutoFillBackground(true);
    empty.resize(200, 100);
    empty.show();
    EXPECT_NONFATAL_FAILURE(CorTest::SaveWindowScreenshot(&empty, QStringLiteral("empty")), "is blank");
    EXPECT_FALSE(QFileInfo::exists(
        QDir(qEnvironmentVariable("COR_TEST_SCREENSHOT_DIR")).filePath(QStringLiteral("DisplayFixtures/empty.png"))));
}

} // namespace
