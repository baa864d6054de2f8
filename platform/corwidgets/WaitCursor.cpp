/*
 * Pushes an override cursor on construction and pops it on destruction.
 */
#include "platform/corwidgets/WaitCursor.h"

#include <QApplication>
#include <QCursor>

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}
