#include "tray/dialogs/TextFitting.h"

#include <QFontMetrics>
#include <QStringList>
#include <QToolTip>

namespace TextFitting {

TString ElideToBox(const TString &text, int width, int height, const QFontMetrics &metrics)
{
    if (width <= 0 || height <= 0)
        return TString();
    const int lineSpacing = metrics.lineSpacing();
    const int fitting = lineSpacing > 0 ? height / lineSpacing : 0;
    QStringList lines;
    const QString blank = QStringLiteral(" ");
    for (const QString &part : text.toQString().split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(part) < width) {
            lines << part;
            continue;
        }
        QString current;
        for (const QString &word : part.split(QLatin1Char(' '))) {
            if (!current.isEmpty() && metrics.horizontalAdvance(current + blank + word) >= width) {
                lines << current;
                current.clear();
            }
            current = current.isEmpty() ? word : current + blank + word;
        }
        lines << current;
    }
    const bool dropped = lines.size() > fitting;
    while (lines.size() > fitting)
        lines.removeLast();
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    // One ellipsis marks the cut: a line that already ends in one (elided on its own, or its own
    // three dots) gets none, and a full stop gives way to the three dots rather than make four.
    if (dropped && !lines.isEmpty()) {
        QString &last = lines.last();
        if (!last.endsWith(QChar(0x2026)) && !last.endsWith(QLatin1String("..."))) {
            while (last.endsWith(QLatin1Char('.')))
                last.chop(1);
            last += QStringLiteral("...");
        }
    }
    return TString::fromQString(lines.join(blank));
}

TString WrapToolTip(TString text, int maxWidth)
{
    const QFontMetrics metrics(QToolTip::font());
    QString remaining = text.toQString();
    QString result;
    while (!remaining.isEmpty()) {
        // A prefix's width grows with its length, so a remaining text no wider than the limit has
        // no prefix wider than it either; this keeps a long text from being measured prefix by prefix.
        if (metrics.horizontalAdvance(remaining) <= maxWidth)
            break;
        int prefixLength = remaining.size() == 1 ? 1 : 2;
        while (prefixLength < remaining.size() && metrics.horizontalAdvance(remaining.left(prefixLength)) <= maxWidth)
            ++prefixLength;
        const int lastCharacter = prefixLength - 1;
        const int lastBlank = remaining.lastIndexOf(QLatin1Char(' '), lastCharacter);
        const int breakAt = lastBlank >= 1 ? lastBlank : lastCharacter;
        // A single character wider than the limit: breaking before it would take nothing and never
        // end, so it stays on its line.
        if (breakAt == 0)
            break;
        result += remaining.left(breakAt) + QLatin1Char('\n');
        remaining = remaining.at(breakAt) == QLatin1Char(' ') ? remaining.mid(breakAt + 1) : remaining.mid(breakAt);
        if (breakAt >= remaining.size())
            break;
    }
    return TString::fromQString(result + remaining);
}

} // namespace TextFitting
