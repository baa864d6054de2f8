/*
 * Turns numeric font roles into QFont objects. Both GetFont functions pick a table row with
 * FindRow and give it to MakeFont, which adds the current family; for pixel output they then
 * replace the point size. Both namespaces share s_family, guarded by s_languageMutex, and a font
 * made before SetLanguage keeps its old family.
 */
#include "platform/corwidgets/FontRoles.h"

#include "platform/corcore/LanguageCode.h"

#include <QPaintDevice>
#include <QString>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace {

struct FontRow
{
    int number;
    qreal pointSize;
    int weight;
};

// Sorted by number.
const FontRow kGuiFonts[] = {
    {0, 9.0, QFont::Normal},
    {10, 10.0, QFont::Normal},
    {30, 10.0, QFont::DemiBold},
};

// Sorted by role.
const FontRow kUnificationRoles[] = {
    {1, 14.0, QFont::Bold},
    {2, 12.0, QFont::DemiBold},
    {3, 10.0, QFont::DemiBold},
    {4, 9.0, QFont::Normal},
    {5, 9.0, QFont::Normal},
    {6, 8.0, QFont::Normal},
};

// Binary search, so the tables must stay sorted. Number 20 among 0, 10 and 30 stops at 30, does
// not match, and the fallback 0 is looked up next. The first row is the last resort, so a table
// must not be empty.
const FontRow *FindRow(const FontRow *begin, const FontRow *end, int number, int fallback)
{
    for (int wanted : {number, fallback}) {
        const FontRow *found =
            std::lower_bound(begin, end, wanted, [](const FontRow &row, int key) { return row.number < key; });
        if (found != end && found->number == wanted)
            return found;
    }
    return begin;
}

std::mutex s_languageMutex;
QString s_family = QStringLiteral("DejaVu Sans");

// The scripts DejaVu lacks get a family that has them; DejaVu stays the fallback.
QString FamilyForLanguage(const LanguageCode &language)
{
    const QString iso = language.GetISOString().toQString();
    if (iso.startsWith(QLatin1String("ja")) || iso.startsWith(QLatin1String("ko")) ||
        iso.startsWith(QLatin1String("zh")))
        return QStringLiteral("Noto Sans CJK");
    return QStringLiteral("DejaVu Sans");
}

QFont MakeFont(const FontRow &row, int weight)
{
    QString family;
    {
        // Held only while the family is copied; the font is built outside the lock.
        std::lock_guard<std::mutex> lock(s_languageMutex);
        family = s_family;
    }
    QFont font(family);
    font.insertSubstitution(family, QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(row.pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace

namespace CorWidgetUtil {

QFont GetFont(int fontNumber, bool inPixels, const QPaintDevice *device)
{
    const FontRow &row = *FindRow(std::begin(kGuiFonts), std::end(kGuiFonts), fontNumber, 0);
    QFont font = MakeFont(row, row.weight);
    if (inPixels) {
        const int dpi = device ? device->logicalDpiY() : 96;
        // 10 points at 96 dpi are 10 * 96 / 72 = 13.3, so 13 pixels. The lower bound of 1 keeps
        // the size valid for QFont.
        font.setPixelSize(std::max(1, qRound(row.pointSize * dpi / 72.0)));
    }
    return font;
}

qreal ContentPointSizeFromGuiQFont(const QFont &guiFont)
{
    // A font sized in pixels reports a point size of -1, so its points are worked out at 96 dpi:
    // 12 pixels are 9 points, and the result is 12.
    const qreal points = guiFont.pointSizeF() > 0 ? guiFont.pointSizeF() : guiFont.pixelSize() * 72.0 / 96.0;
    return points * 96.0 / 72.0;
}

void SetLanguage(const LanguageCode &language)
{
    std::lock_guard<std::mutex> lock(s_languageMutex);
    s_family = FamilyForLanguage(language);
}

} // namespace CorWidgetUtil

namespace UnificationFontUtil {

QFont GetFont(int role, int weightId, const QPaintDevice *device)
{
    const FontRow &row = *FindRow(std::begin(kUnificationRoles), std::end(kUnificationRoles), role, 5);
    // An identifier other than 1 or 2 keeps the row's weight.
    const int weight = weightId == 1 ? QFont::DemiBold : weightId == 2 ? QFont::Bold : row.weight;
    QFont font = MakeFont(row, weight);
    // A device of another resolution gets the same physical size.
    if (device)
        font.setPixelSize(std::max(1, qRound(row.pointSize * device->logicalDpiY() / 72.0)));
    return font;
}

} // namespace UnificationFontUtil
