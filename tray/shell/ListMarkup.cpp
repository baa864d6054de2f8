/*
 * Builds the HTML for link labels and tool tips out of plain text.
 */
#include "tray/shell/ListMarkup.h"

#include "tray/dialogs/DialogFrame.h"
#include "tray/dialogs/DialogStyles.h"

#include <QTextDocument>

namespace VizoRuze {

namespace ListMarkup {

QString Link(const QString &text, bool trailingSlash)
{
    if (!trailingSlash)
        return DialogFrame::LinkLabelText(text.toHtmlEscaped(), true);
    // One arg call fills all three places, so a text that itself contains %1 is not substituted
    // again.
    return QStringLiteral("<a href=\"%1/\" style=\"%2\">%3</a>")
        .arg(QLatin1String(DialogFrame::kLinkLabelTarget), QLatin1String(DialogStyles::kLink), text.toHtmlEscaped());
}

QString ToolTip(const TString &plainText)
{
    // Converting an empty text would still yield paragraph tags, and so a non-empty tool tip.
    if (plainText.empty())
        return QString();
    return Qt::convertFromPlainText(plainText.toQString(), Qt::WhiteSpaceNormal);
}

} // namespace ListMarkup

} // namespace VizoRuze
