/*
 * Wraps a base style and answers one style hint itself, passing the others on.
 */
#include "platform/corwidgets/CorvaneWindowsProxyStyle.h"

#include <QStyleFactory>

CorvaneWindowsProxyStyle::CorvaneWindowsProxyStyle(QStyle *baseStyle)
    : QProxyStyle(baseStyle ? baseStyle : QStyleFactory::create(QStringLiteral("Fusion")))
{ }

int CorvaneWindowsProxyStyle::styleHint(
    StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    // Zero means no icons, even where the base style would show them.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
