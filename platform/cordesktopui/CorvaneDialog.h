#pragma once

#include <QDialog>
#include <QSize>

// The dialog base of the programs' windows. It centres itself on its parent (or the screen) when it
// is shown and auto-centring is on, keeps a fixed size when one is set, and calls its two hooks
// around every showing.
class CorvaneDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CorvaneDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void SetAutoCenter(bool autoCenter);
    bool IsAutoCenter() const { return m_autoCenter; }
    // Fixes the size; an empty size lets the dialog size itself again.
    void SetFixedSize(const QSize &size);

protected:
    // Before the dialog becomes visible, and once it is.
    virtual void HandleBeforeShow() { }
    virtual void HandleAfterShow() { }

    void showEvent(QShowEvent *event) override;

private:
    void CenterOnParentOrScreen();

    bool m_autoCenter = false;
};
