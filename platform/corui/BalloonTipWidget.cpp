/*
 * Draws a bordered white pop-up and drives its opacity with one animation that serves both
 * directions. FadeInToShow and FadeOutToHide restart that animation, and m_fadingOut tells its
 * finished handler whether to hide the window.
 */
#include "platform/corui/BalloonTipWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

BalloonTipWidget::BalloonTipWidget(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_fade(new QPropertyAnimation(this, "windowOpacity", this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_fade->setDuration(kFadeMilliseconds);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (!m_fadingOut)
            return;
        m_fadingOut = false;
        hide();
    });
}

BalloonTipWidget::~BalloonTipWidget() = default;

void BalloonTipWidget::FadeInToShow(const QPoint &position)
{
    m_fade->stop();
    // Cleared so that a balloon caught while fading out stays visible when the new fade ends.
    m_fadingOut = false;
    move(position);
    setWindowOpacity(0.0);
    show();
    raise();
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
}

void BalloonTipWidget::FadeOutToHide()
{
    if (!isVisible() || m_fadingOut)
        return;
    m_fade->stop();
    m_fadingOut = true;
    // Starting from the present opacity avoids a jump: interrupted at 0.4 while fading in, the
    // balloon fades from 0.4 to 0.
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(0.0);
    m_fade->start();
}

void BalloonTipWidget::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT MouseClicked();
}

void BalloonTipWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xFF, 0xFF, 0xFF));
    painter.setPen(QColor(0xB2, 0xB2, 0xB2));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
