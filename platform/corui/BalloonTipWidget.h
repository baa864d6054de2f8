#pragma once

#include <QPoint>
#include <QWidget>

class QPropertyAnimation;

// The frame of the platform's notification balloons: a pop-up without a title bar that fades in
// where it is shown and fades out before it hides. A click anywhere on it is reported as
// MouseClicked; the owner decides what follows.
class BalloonTipWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFadeMilliseconds = 200;

    explicit BalloonTipWidget(QWidget *parent = nullptr);
    ~BalloonTipWidget() override;

    // Moves the balloon to the point (its top-left corner) and fades it in.
    void FadeInToShow(const QPoint &position);
    // Fades the balloon out and hides it; nothing when it is hidden already.
    void FadeOutToHide();
    bool IsFadingOut() const { return m_fadingOut; }

Q_SIGNALS:
    void MouseClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPropertyAnimation *m_fade = nullptr;
    bool m_fadingOut = false;
};
