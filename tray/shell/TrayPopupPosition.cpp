#include "tray/shell/TrayPopupPosition.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace VizoRuze {

QPoint ComputeTrayPopupPosition(
    const QSize &popupSize, int alignment, const Os::AppBarData &taskBar, const QRect &iconGeometry)
{
    const Os::Rect &bar = taskBar.rect;
    const int width = popupSize.width();
    const int height = popupSize.height();
    QPoint anchor(bar.right - 10, bar.bottom - 10);
    if (alignment != 0)
        anchor = iconGeometry.topLeft();
    // QRect's right and bottom are the last pixel inside; the task bar's are the first outside.
    const int iconRightEnd = iconGeometry.right() + 1;
    const int iconBottomEnd = iconGeometry.bottom() + 1;

    if (taskBar.edge == Os::kAbeLeft || taskBar.edge == Os::kAbeRight) {
        const int thickness = std::abs(bar.right - bar.left);
        int y = anchor.y() - height;
        if (alignment == 2)
            y = anchor.y() - height / 2;
        else if (alignment == 3)
            y = iconBottomEnd - height;
        if (y + height > bar.bottom)
            y = bar.bottom - height;
        const int x = taskBar.edge == Os::kAbeLeft ? bar.left + thickness + 10 : bar.right - width - thickness - 10;
        return QPoint(x, y);
    }

    const int thickness = std::abs(bar.bottom - bar.top);
    int x = anchor.x() - width;
    if (alignment == 2)
        x = anchor.x() - width / 2;
    else if (alignment == 3)
        x = iconRightEnd - width;
    if (x + width > bar.right)
        x = bar.right - width;
    const int y = taskBar.edge == Os::kAbeTop ? bar.top + thickness + 10 : bar.bottom - height - thickness - 10;
    return QPoint(x, y);
}

Os::AppBarData GetTaskBar()
{
    Os::AppBarData taskBar;
    if (Os::SHAppBarMessage(Os::kAbmGetTaskbarPos, &taskBar) != 0)
        return taskBar;
    taskBar = Os::AppBarData();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        taskBar.rect = {area.left(), area.bottom() + 1, area.right() + 1, area.bottom() + 1};
    }
    taskBar.edge = Os::kAbeBottom;
    return taskBar;
}

} // namespace VizoRuze
