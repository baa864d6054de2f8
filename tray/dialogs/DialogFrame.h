#pragma once

#include "platform/cordesktopui/CorvaneDialog.h"
#include "platform/corwidgets/TIcon.h"

#include <QPalette>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

class IDataSyncLoginDelegate;
class QAction;
class QDialogButtonBox;
class QEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

// The frame every window of the tray is built on. A window builds its form, then uses the pieces
// here: its own buttons in the button box, the header menu button, the close button, link labels
// and the style sheets of DialogStyles. Its menu actions run with m_actionInProgress set, so that a
// pop-up that closes when it loses activation stays while an action (and any box it opens) runs.
// Every hiding of the window emits Dismissed; a window ends a showing only by accept or reject.
class DialogFrame : public CorvaneDialog
{
    Q_OBJECT

public:
    // The flags the base is built with: a dialog with a title bar and a close button.
    static constexpr Qt::WindowFlags kDialogWindowFlags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
    // What the windows set after construction.
    static constexpr Qt::WindowFlags kToolWindowFlags = Qt::Tool | Qt::WindowStaysOnTopHint;
    static constexpr Qt::WindowFlags kSignInPopupFlags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;
    static constexpr Qt::WindowFlags kTrayPopupFlags = Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint;
    static constexpr Qt::WindowFlags kInPlacePopupFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::CustomizeWindowHint;

    // The texts and pictures the frame's pieces show.
    static constexpr uint32_t kQuitText = 1960775641;
    static constexpr uint32_t kHelpText = 1591216725;
    static constexpr uint32_t kMenuIcon = 547466197;
    static constexpr uint32_t kMenuHoverIcon = 1688513418;
    static constexpr uint32_t kCloseIcon = 1507853290;
    // The target of a link label's anchor: never opened, the label only reports the click.
    static const char kLinkLabelTarget[];
    // The placement mode of a pop-up next to the tray icon.
    static constexpr int32_t kTrayPopupAlignment = 2;

    // What a loss of activation does: nothing, a reject, or a reject unless the option "DebugMode"
    // is on. Never while an action runs.
    enum class Deactivation {
        Stays,
        Rejects,
        RejectsUnlessDebugMode,
    };

    DialogFrame(QWidget *parent, IDataSyncLoginDelegate *loginDelegate, Deactivation deactivation);
    ~DialogFrame() override;

    bool IsActionInProgress() const { return m_actionInProgress; }
    IDataSyncLoginDelegate *GetLoginDelegate() const { return m_loginDelegate; }

    // The option "EnableGraphicsEffect" (on unless set off): whether windows draw their shadows and
    // overlays.
    static bool GraphicsEffectsEnabled();
    // The palette with white Button, Midlight, Base, Window and AlternateBase in every colour group.
    static QPalette WhitePalette(const QPalette &base);
    // The text inside an anchor to the dummy target, link-coloured when styled.
    static QString LinkLabelText(const QString &text, bool styled);

    // Form pieces as every form makes them: the outer frame (styled panel, plain, no line,
    // auto-fill), a group box without title (auto-fill), a plain widget holding a layout; each
    // with its object name and rectangle.
    static QFrame *MakeOuterFrame(QWidget *dialog, const QRect &geometry);
    static QGroupBox *MakeGroupBox(QWidget *parent, const char *objectName, const QRect &geometry);
    static QWidget *MakeLayoutWidget(QWidget *parent, const char *objectName, const QRect &geometry);

Q_SIGNALS:
    // The window was hidden, for whatever reason.
    void Dismissed();

public Q_SLOTS:
    // The header menu button's click: the menu it carries opens by itself.
    void ActivateMenu() { }
    void OnQuitAction();
    void OnLogoutAction();
    void OnHelpAction();

protected:
    // The platform's logic exception naming the source file and line when the delegate is null.
    static void RequireDelegate(const void *delegate, const char *sourceFile, int line, const char16_t *message);

    // Runs the action with m_actionInProgress set, cleared again on every way out.
    void RunAction(const std::function<void()> &action);

    // A menu action with its text, triggering the slot; parented to the window.
    QAction *MakeMenuAction(uint32_t textId, void (DialogFrame::*slot)());
    // The header menu button: its icon, the menu (parented to the window) with the actions, the
    // click to ActivateMenu. With hoverIcon the arrow is hidden and the icon swaps under the
    // pointer; otherwise the button's text is left-aligned.
    QMenu *InstallHeaderMenu(QPushButton *menuButton, std::initializer_list<QAction *> actions, bool hoverIcon);
    // A flat, text-less button with the close picture that rejects the window.
    void InstallCloseButton(QPushButton *button);
    // The window's own buttons in the box: the cancelling one with the reject role first, then the
    // confirming one with the accept role; rejected rejects the window. The caller connects
    // accepted to its confirm slot.
    void InstallOwnButtons(QDialogButtonBox *box, QPushButton *cancelButton, uint32_t cancelTextId,
        QPushButton *confirmButton, uint32_t confirmTextId);
    // The same with fixed texts.
    void InstallOwnButtons(QDialogButtonBox *box, QPushButton *cancelButton, const QString &cancelText,
        QPushButton *confirmButton, const QString &confirmText);
    // A label that acts as a button: the text in an anchor to the dummy target, external links
    // off. The caller connects linkActivated to its slot.
    void InstallLinkLabel(QLabel *label, const QString &text, bool styled);

    // The pop-up next to the tray icon: laid out unseen first, so that it appears at its final
    // place without a flash at the default one, then shown and activated.
    void ShowNextToTray();
    // Shown where it is, and activated.
    void ShowInPlace();

    // A window's own ending hides it, and with it goes its activation: that loss rejects nothing.
    void done(int result) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool m_actionInProgress = false;

private:
    bool DismissesOnDeactivation() const;

    IDataSyncLoginDelegate *m_loginDelegate;
    Deactivation m_deactivation;
    QPushButton *m_hoverMenuButton = nullptr;
    TIcon m_menuIcon;
    TIcon m_menuHoverIcon;
    // The unseen show and hide of ShowNextToTray is no showing of the window.
    bool m_layingOut = false;
    bool m_ending = false;
};
