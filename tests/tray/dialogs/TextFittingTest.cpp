#include "tray/dialogs/TextFitting.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {

struct FittingCase
{
    const char *name;
    QString text;
    // The box in lines of the font, and its width in average characters.
    int lines;
    int widthInCharacters;
};

// A text that does not fit its box keeps its first lines and ends in one ellipsis: a kept line that
// ends a sentence gets the three dots in place of its full stop, never "....", and a line elided on
// its own keeps its single ellipsis.
TEST(TextFitting, AShortenedTextEndsInOneEllipsisAlsoAfterAFullStop)
{
    const QFontMetrics metrics(QFont(QStringLiteral("Segoe UI"), 9));
    const QString longWord = QStringLiteral("postgresql://reporting.db.example.test:5432/warehouse_history");
    const FittingCase cases[] = {
        {"a sentence ends the last kept line", QStringLiteral("Check the credentials.\nThe server said no."), 1, 60},
        {"two sentences, the second dropped", QStringLiteral("Check the credentials. The server refused them."), 1, 26},
        {"a line already elided on its own", longWord + QStringLiteral("\nmore"), 1, 20},
        {"a line ending in three dots of its own", QStringLiteral("Waiting...\nnext line"), 1, 60},
        {"several kept lines", QStringLiteral("One.\nTwo.\nThree.\nFour."), 2, 60},
    };
    for (const FittingCase &testCase : cases) {
        const int width = metrics.averageCharWidth() * testCase.widthInCharacters;
        const int height = metrics.lineSpacing() * testCase.lines;
        const QString fitted =
            TextFitting::ElideToBox(TString::fromQString(testCase.text), width, height, metrics).toQString();
        SCOPED_TRACE(std::string(testCase.name) + ": " + fitted.toStdString());
        ASSERT_FALSE(fitted.isEmpty());
        EXPECT_FALSE(fitted.contains(QStringLiteral("....")));
        EXPECT_FALSE(fitted.contains(QStringLiteral("\u2026...")));
        EXPECT_FALSE(fitted.contains(QStringLiteral(".\u2026")));
        const bool endsInDots = fitted.endsWith(QStringLiteral("..."));
        const bool endsInEllipsis = fitted.endsWith(QChar(0x2026));
        EXPECT_TRUE(endsInDots != endsInEllipsis) << "one ellipsis at the end";
    }
    // A sentence that ends the last kept line gives its full stop to the dots.
    EXPECT_EQ(TextFitting::ElideToBox(TString(u"Check the credentials.\nThe server said no."),
                  metrics.averageCharWidth() * 60, metrics.lineSpacing(), metrics)
                  .toUtf8(),
        "Check the credentials...");
    // A text that fits is kept as it is, full stops and all.
    EXPECT_EQ(
        TextFitting::ElideToBox(TString(u"Done."), metrics.averageCharWidth() * 60, metrics.lineSpacing(), metrics)
            .toUtf8(),
        "Done.");
}

} // namespace
