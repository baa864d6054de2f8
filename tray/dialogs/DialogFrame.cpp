/*
 * Supplies the tray's windows with shared form pieces, a header menu, and common showing and
 * closing. A window builds its widgets with the static makers and wires them with the Install
 * helpers, whose signals lead back to the slots here or to reject. Menu slots go through
 * RunAction, then on to the login delegate or the installed TrayWindowHost. Three flags steer
 * event(): m_actionInProgress and m_ending hold back the reject on lost activation, and
 * m_layingOut holds back Dismissed while ShowNextToTray measures the window.
 */
#include "tray/dialogs/DialogFrame.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/CorvaneException.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/IDataSyncLoginDelegate.h"
#include "tray/dialogs/TrayWindowHost.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

const char DialogFrame::kLinkLabelTarget[] = "#corsync-link";

DialogFrame::DialogFrame(QWidget *parent, IDataSyncLoginDelegate *loginDelegate, Deactivation deactivation)
    : CorvaneDialog(parent, kDialogWindowFlags), m_loginDelegate(loginDelegate), m_deactivation(deactivation)
{ }

DialogFrame::~DialogFrame() = default;

void DialogFrame::RequireDelegate(const void *delegate, const char *sourceFile, int line, const char16_t *message)
{
    if (!delegate)
        ThrowLogicException(TString::fromUtf8(sourceFile), line, TString(message));
}

QPalette DialogFrame::WhitePalette(const QPalette &base)
{
    QPalette palette = base;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role :
            {QPalette::Button, QPalette::Midlight, QPalette::Base, QPalette::Window, QPalette::AlternateBase})
            palette.setColor(group, role, QColor(255, 255, 255));
    }
    return palette;
}

QString DialogFrame::LinkLabelText(const QString &text, bool styled)
{
    const QString style = styled ? QStringLiteral(" style=\"%1\"").arg(QLatin1String(DialogStyles::kLink)) : QString();
    // The three values are filled in by one arg call, in a single pass, so a percent sign with a
    // digit inside the text is not taken for a placeholder.
    return QStringLiteral("<a href=\"%1\"%2>%3</a>").arg(QLatin1String(kLinkLabelTarget), style, text);
}

QFrame *DialogFrame::MakeOuterFrame(QWidget *dialog, const QRect &geometry)
{
    auto *frame = new QFrame(dialog);
    frame->setObjectName(QStringLiteral("m_frame"));
    frame->setGeometry(geometry);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    frame->setAutoFillBackground(true);
    return frame;
}

QGroupBox *DialogFrame::MakeGroupBox(QWidget *parent, const char *objectName, const QRect &geometry)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(QLatin1String(objectName));
    // A null rectangle, such as QRect(), leaves the geometry to the layout the box is added to.
    if (!geometry.isNull())
        box->setGeometry(geometry);
    box->setAutoFillBackground(true);
    box->setTitle(QString());
    return box;
}

QWidget *DialogFrame::MakeLayoutWidget(QWidget *parent, const char *objectName, const QRect &geometry)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(objectName));
    if (!geometry.isNull())
        widget->setGeometry(geometry);
    return widget;
}

void DialogFrame::RunAction(const std::function<void()> &action)
{
    // The guard resets the flag in its destructor, so an action that throws cannot leave the
    // window deaf to lost activation. It writes to a member, so the window must still exist when
    // the action returns.
    struct ClearOnExit
    {
        bool &flag;
        ~ClearOnExit() { flag = false; }
    } clearOnExit{m_actionInProgress};
    m_actionInProgress = true;
    action();
}

void DialogFrame::OnQuitAction()
{
    if (!m_loginDelegate)
        return;
    RunAction([this] { m_loginDelegate->QuitApplication(); });
}

void DialogFrame::OnLogoutAction()
{
    // The delegate serves only as a gate here: without one the log-out is ignored, but with one
    // the request goes to the installed host.
    if (!m_loginDelegate)
        return;
    RunAction([] {
        if (TrayWindowHost *host = TrayWindowHost::Get())
            host->LogoutClient();
    });
}

void DialogFrame::OnHelpAction()
{
    if (!m_loginDelegate)
        return;
    RunAction([] {
        if (TrayWindowHost *host = TrayWindowHost::Get())
            host->OpenHelp();
    });
}

QAction *DialogFrame::MakeMenuAction(uint32_t textId, void (DialogFrame::*slot)())
{
    auto *action = new QAction(LookupTStr(textId).toQString(), this);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

QMenu *DialogFrame::InstallHeaderMenu(QPushButton *menuButton, std::initializer_list<QAction *> actions, bool hoverIcon)
{
    m_menuIcon = TIcon(QtCorResourceId{kMenuIcon});
    menuButton->setIcon(m_menuIcon);
    connect(menuButton, &QPushButton::clicked, this, &DialogFrame::ActivateMenu);
    auto *menu = new QMenu(this);
    for (QAction *action : actions)
        menu->addAction(action);
    menuButton->setMenu(menu);
    menuButton->setStyleSheet(QLatin1String(DialogStyles::kMenuButtonLeft));
    if (hoverIcon) {
        m_menuHoverIcon = TIcon(QtCorResourceId{kMenuHoverIcon});
        menuButton->setStyleSheet(QLatin1String(DialogStyles::kMenuButtonNoArrow));
        // Qt sends hover events to widgets with this attribute, and eventFilter swaps the icons on
        // them.
        menuButton->setAttribute(Qt::WA_Hover);
        menuButton->installEventFilter(this);
        m_hoverMenuButton = menuButton;
    }
    return menu;
}

void DialogFrame::InstallCloseButton(QPushButton *button)
{
    button->setFlat(true);
    button->setText(QString());
    button->setIcon(TIcon(QtCorResourceId{kCloseIcon}));
    connect(button, &QPushButton::clicked, this, &QDialog::reject);
}

void DialogFrame::InstallOwnButtons(QDialogButtonBox *box, QPushButton *cancelButton, uint32_t cancelTextId,
    QPushButton *confirmButton, uint32_t confirmTextId)
{
    InstallOwnButtons(
        box, cancelButton, LookupTStr(cancelTextId).toQString(), confirmButton, LookupTStr(confirmTextId).toQString());
}

void DialogFrame::InstallOwnButtons(QDialogButtonBox *box, QPushButton *cancelButton, const QString &cancelText,
    QPushButton *confirmButton, const QString &confirmText)
{
    for (const auto &[button, text] : {std::pair{cancelButton, &cancelText}, std::pair{confirmButton, &confirmText}}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setEnabled(true);
        button->setText(*text);
    }
    // addButton hands the button to the box, whose signals follow the role: a click on cancel
    // arrives as rejected.
    box->addButton(cancelButton, QDialogButtonBox::RejectRole);
    box->addButton(confirmButton, QDialogButtonBox::AcceptRole);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void DialogFrame::InstallLinkLabel(QLabel *label, const QString &text, bool styled)
{
    label->setOpenExternalLinks(false);
    label->setTextFormat(Qt::RichText);
    label->setText(LinkLabelText(text, styled));
}

void DialogFrame::ShowNextToTray()
{
    // A real show makes Qt lay out the window and lets frameGeometry count the title bar and
    // borders; at zero opacity nobody sees it. The window is hidden before the opacity returns to
    // 1, and moved before the second show.
    setWindowOpacity(0);
    m_layingOut = true;
    show();
    hide();
    m_layingOut = false;
    setWindowOpacity(1);
    if (const TrayWindowHost *host = TrayWindowHost::Get())
        move(host->GetTrayPopupPosition(frameGeometry().size(), kTrayPopupAlignment));
    show();
    activateWindow();
}

void DialogFrame::ShowInPlace()
{
    show();
    activateWindow();
}

bool DialogFrame::GraphicsEffectsEnabled()
{
    return AppConfig::GetInstance().GetAppOptions().GetOptionValueBool(TString(u"EnableGraphicsEffect"), true);
}

bool DialogFrame::DismissesOnDeactivation() const
{
    // The option is asked anew at each call, not kept in a member. With DebugMode on, the value
    // true is negated to false and the window stays.
    switch (m_deactivation) {
    case Deactivation::Stays:
        return false;
    case Deactivation::Rejects:
        return true;
    case Deactivation::RejectsUnlessDebugMode:
        return !AppConfig::GetInstance().GetAppOptions().GetOptionValueBool(TString(u"DebugMode"), false);
    }
    return false;
}

void DialogFrame::done(int result)
{
    struct ClearOnExit
    {
        bool &flag;
        ~ClearOnExit() { flag = false; }
    } clearOnExit{m_ending};
    // Set before the base hides the window: the hiding can bring a WindowDeactivate, and event()
    // would then call reject and run done a second time inside the first.
    m_ending = true;
    CorvaneDialog::done(result);
}

bool DialogFrame::event(QEvent *event)
{
    // The flags are tested before the option is looked up. reject runs done at once, so for a
    // visible window the Hide event and Dismissed come in a nested call, before the deactivation
    // reaches the base class.
    if (event->type() == QEvent::WindowDeactivate && !m_actionInProgress && !m_ending && DismissesOnDeactivation())
        reject();
    else if (event->type() == QEvent::Hide && !m_layingOut)
        Q_EMIT Dismissed();
    return CorvaneDialog::event(event);
}

bool DialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // m_hoverMenuButton is null until InstallHeaderMenu is given hoverIcon, so nothing matches
    // before then. The event is passed on rather than consumed here, and the button goes on to
    // handle its own hovering.
    if (watched == m_hoverMenuButton) {
        if (event->type() == QEvent::HoverEnter)
            m_hoverMenuButton->setIcon(m_menuHoverIcon);
        else if (event->type() == QEvent::HoverLeave)
            m_hoverMenuButton->setIcon(m_menuIcon);
    }
    return QDialog::eventFilter(watched, event);
}
