/*
 * Checks the widget helpers: icons looked up by number, the scoped wait cursor, fonts chosen by
 * number or role, and the application style. Pixmaps, widgets and the override cursor all need a
 * running QApplication. The cursor stack and the font language belong to the whole process, so the
 * tests that change them also put them back to a plain state before they end.
 */
#include "platform/corcore/LanguageCode.h"
#include "platform/corwidgets/CorvaneWindowsProxyStyle.h"
#include "platform/corwidgets/FontRoles.h"
#include "platform/corwidgets/TIcon.h"
#include "platform/corwidgets/WaitCursor.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(UiStandinsWidgets, ATrayPictureIsAnIconOfItsOwnSizeAndAnUnknownIdANullOne)
{
    const TIcon normal(QtCorResourceId(1418920816));
    ASSERT_FALSE(normal.isNull());
    EXPECT_EQ(normal.Size(), QSize(32, 32));
    const QImage picture = normal.Pixmap().toImage();
    ASSERT_EQ(picture.size(), QSize(32, 32));
    // Transparent corners around a painted circle.
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(16, 4)), 255);

    QWidget device;
    EXPECT_EQ(normal.Pixmap(&device, QSize(16, 16)).size(), QSize(16, 16));

    // An unknown number gives a null icon of size 0 x 0, the same null state as a
    // default-constructed one, and raises nothing.
    const TIcon unknown(QtCorResourceId(12345));
    EXPECT_TRUE(unknown.isNull());
    EXPECT_EQ(unknown.Size(), QSize(0, 0));
    EXPECT_TRUE(TIcon().isNull());
}

TEST(UiStandinsWidgets, TheWaitCursorStacksAndTheLastOneGiveItBack)
{
    // The override cursor is shared by the application, so one left over from elsewhere would make
    // the final null check meaningless.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        WaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            WaitCursor inner;
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // Leaving the inner scope removes only the inner entry; the outer one must still be in
        // force.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(UiStandinsWidgets, FontsByNumberAndRole)
{
    struct Case
    {
        const char *name;
        QFont font;
        qreal pointSize;
        int weight;
    };
    // Unknown numbers fall back to a default font instead of failing. For roles, the second
    // argument overrides the weight: role 4 is normal by itself and bold with 2.
    const Case cases[] = {
        {"GUI font", CorWidgetUtil::GetFont(0), 9.0, QFont::Normal},
        {"content font", CorWidgetUtil::GetFont(10), 10.0, QFont::Normal},
        {"content caption", CorWidgetUtil::GetFont(30), 10.0, QFont::DemiBold},
        {"unknown number is the GUI font", CorWidgetUtil::GetFont(7), 9.0, QFont::Normal},
        {"title", UnificationFontUtil::GetFont(3), 10.0, QFont::DemiBold},
        {"subtitle", UnificationFontUtil::GetFont(4), 9.0, QFont::Normal},
        {"subtitle in bold", UnificationFontUtil::GetFont(4, 2), 9.0, QFont::Bold},
        {"body semi-bold", UnificationFontUtil::GetFont(5, 1), 9.0, QFont::DemiBold},
        {"unknown role is the body", UnificationFontUtil::GetFont(42), 9.0, QFont::Normal},
    };
    for (const Case &testCase : cases) {
        EXPECT_DOUBLE_EQ(testCase.font.pointSizeF(), testCase.pointSize) << testCase.name;
        EXPECT_EQ(testCase.font.weight(), testCase.weight) << testCase.name;
    }

    QWidget device;
    const int dpi = device.logicalDpiY();
    // Pixel sizes follow the device's vertical DPI, and 96 is used when no device is given: 10
    // points become 10 * 96 / 72 = 13.33, rounded to 13.
    EXPECT_EQ(CorWidgetUtil::GetFont(30, true, &device).pixelSize(), qRound(10.0 * dpi / 72.0));
    EXPECT_EQ(CorWidgetUtil::GetFont(30, true).pixelSize(), qRound(10.0 * 96 / 72.0));
    EXPECT_EQ(UnificationFontUtil::GetFont(3, 0, &device).pixelSize(), qRound(10.0 * dpi / 72.0));
    // This conversion is not rounded, so it yields 13.33 where the pixel size above is 13.
    EXPECT_DOUBLE_EQ(CorWidgetUtil::ContentPointSizeFromGuiQFont(CorWidgetUtil::GetFont(10)), 10.0 * 96 / 72);
}

TEST(UiStandinsWidgets, TheLanguageChoosesTheFamily)
{
    LanguageCode japanese;
    japanese.SetLanguageCode(TString(u"ja_JP"), false);
    CorWidgetUtil::SetLanguage(japanese);
    EXPECT_EQ(CorWidgetUtil::GetFont(0).family().toStdString(), "Noto Sans CJK");
    // Qt keeps substitutes in lower case.
    EXPECT_EQ(QFont::substitutes(QStringLiteral("Noto Sans CJK")).join(QLatin1Char(',')).toLower().toStdString(),
        "dejavu sans");
    // The language set through CorWidgetUtil also decides the family UnificationFontUtil returns.
    // Setting the default one here keeps the Japanese family from reaching later tests.
    CorWidgetUtil::SetLanguage(LanguageCode());
    EXPECT_EQ(UnificationFontUtil::GetFont(3).family().toStdString(), "DejaVu Sans");
}

TEST(UiStandinsWidgets, TheApplicationStyleIsFusionBehindTheProxy)
{
    CorvaneWindowsProxyStyle style;
    ASSERT_NE(style.baseStyle(), nullptr);
    // Qt's style factory names a style after its key, which identifies the base; lower-casing
    // makes the check independent of the key's spelling.
    EXPECT_EQ(style.baseStyle()->objectName().toLower().toStdString(), "fusion");
}

} // namespace
