/*
 * Sizes and places a dialog around Qt's show event. A showing by the program runs the before hook,
 * then centring, then Qt's own handling, then the after hook.
 */
#include "platform/cordesktopui/CorvaneDialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

CorvaneDialog::CorvaneDialog(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{ }

void CorvaneDialog::SetAutoCenter(bool autoCenter)
{
    m_autoCenter = autoCenter;
    if (autoCenter && isVisible())
        CenterOnParentOrScreen();
}

void CorvaneDialog::SetFixedSize(const QSize &size)
{
    // QSize counts as empty when either side is zero or less, so 300 by 0 also lifts the limits.
    if (size.isEmpty()) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return;
    }
    setFixedSize(size);
}

void CorvaneDialog::showEvent(QShowEvent *event)
{
    // A spontaneous show is the window system's (restored from minimised), not a new showing.
    if (!event->spontaneous()) {
        HandleBeforeShow();
        // Comes after the hook, so that a size set there is the one centred.
        if (m_autoCenter)
            CenterOnParentOrScreen();
    }
    QDialog::showEvent(event);
    if (!event->spontaneous())
        HandleAfterShow();
}

void CorvaneDialog::CenterOnParentOrScreen()
{
    const QWidget *parent = parentWidget();
    QRect area;
    if (parent && parent->isVisible()) {
        area = parent->frameGeometry();
    } else {
        QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    QRect frame = frameGeometry();
    // A frame 400 wide over an area 1000 wide from x 0 gets its left edge at 300.
    frame.moveCenter(area.center());
    move(frame.topLeft());
}
