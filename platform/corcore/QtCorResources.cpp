/*
 * Serves pictures embedded in the program in two ways: by number, through a sorted table that
 * yields a resource path, and by name and language, reading the bytes of the first file that
 * opens. Both entry points register the embedded resources before using them, so callers need no
 * set-up call.
 */
#include "platform/corcore/LookupDefaultQtCorRes.h"
#include "platform/corcore/TResource.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <mutex>

// The embedded pictures of platform/corcore/resources/corres.qrc; a static library's resources
// are registered only when named.
static void InitializeCorResources()
{
    // Q_INIT_RESOURCE declares an external function and so must not be used inside a namespace,
    // which is why this function stands outside the unnamed one. The flag makes registration
    // happen once, even with several threads.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(corres); });
}

namespace {

// Rows must stay in ascending id order, or the binary search misses entries. Two ids may share one
// path, as warning.svg does.
struct PictureRow
{
    uint32_t id;
    const char *path;
};

// Sorted by identifier; the pictures are this platform's own.
const PictureRow kPictures[] = {
    {81971517, ":/corres/pictures/tray-warning.svg"},
    {256316245, ":/corres/pictures/spinner-refresh.gif"},
    {273476992, ":/corres/pictures/dialog-close-hover.svg"},
    {530662162, ":/corres/pictures/row-schedule-hover.svg"},
    {547466197, ":/corres/pictures/header-menu.svg"},
    {635824660, ":/corres/pictures/service-logo.svg"},
    {646275932, ":/corres/pictures/warning.svg"},
    {655498251, ":/corres/pictures/row-remove-hover.svg"},
    {703394493, ":/corres/pictures/row-remove-normal.svg"},
    {800078365, ":/corres/pictures/row-edit-hover.svg"},
    {968909019, ":/corres/pictures/tray-error.svg"},
    {1077873883, ":/corres/pictures/row-edit-normal.svg"},
    {1159854371, ":/corres/pictures/tray-busy.svg"},
    {1418920816, ":/corres/pictures/tray-normal.svg"},
    {1507853290, ":/corres/pictures/dialog-close.svg"},
    {1600374579, ":/corres/pictures/live-query.svg"},
    {1677593630, ":/corres/pictures/warning.svg"},
    {1688513418, ":/corres/pictures/header-menu-hover.svg"},
    {1709965891, ":/corres/pictures/row-refresh-normal.svg"},
    {1903407037, ":/corres/pictures/spinner-live-query.gif"},
    {1936691256, ":/corres/pictures/row-refresh-hover.svg"},
    {2117818333, ":/corres/pictures/row-schedule-normal.svg"},
};

} // namespace

TString LookupDefaultQtCorRes(QtCorResourceId resourceId)
{
    InitializeCorResources();
    const uint32_t id = static_cast<uint32_t>(resourceId);
    const PictureRow *end = std::end(kPictures);
    const PictureRow *found = std::lower_bound(
        std::begin(kPictures), end, id, [](const PictureRow &row, uint32_t wanted) { return row.id < wanted; });
    // lower_bound gives the first id not below the wanted one, so a missing id lands on a larger
    // neighbour or the end; both yield an empty text.
    if (found == end || found->id != id)
        return TString();
    return TString::fromQString(QString::fromLatin1(found->path));
}

TResource::TResource(const TString &name, const LanguageCode &language)
{
    InitializeCorResources();
    const QString base = QStringLiteral(":/corres/named/") + name.toQString();
    const QString iso = language.GetISOString().toQString();
    // Candidates run from most to least specific. For the name "logo" and the language "de_DE"
    // they are logo_de_DE, logo_de and logo; a language without an underscore skips the middle
    // step.
    QStringList candidates{base + QLatin1Char('_') + iso};
    const int separator = iso.indexOf(QLatin1Char('_'));
    if (separator > 0)
        candidates << base + QLatin1Char('_') + iso.left(separator);
    candidates << base;
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        m_bytes = file.readAll();
        m_valid = true;
        // The first file that opens wins. If none does, m_valid is not set here.
        return;
    }
}
