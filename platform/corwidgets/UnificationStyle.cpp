#include "platform/corwidgets/UnificationStyle.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace UnificationStyle {

void ApplyUnificationTabBarPalette(QWidget *tabBar)
{
    if (!tabBar)
        return;
    QPalette palette = tabBar->palette();
    const QColor surround(0xFA, 0xFA, 0xFA);
    const QColor page(0xFF, 0xFF, 0xFF);
    const QColor text(0x33, 0x33, 0x33);
    // Every colour group: a dialog that loses focus keeps its tabs as they were.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, surround);
        palette.setColor(group, QPalette::Window, page);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
    }
    tabBar->setPalette(palette);
}

} // namespace UnificationStyle
