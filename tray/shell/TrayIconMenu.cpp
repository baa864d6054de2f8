/*
 * Builds the tray icon with its context menu and turns menu entries and clicks on the icon into
 * calls on the delegate. CreateTrayMenu makes the actions and must run before CreateTrayIcon,
 * which puts them in the menu and hangs the menu on the icon. Optional actions depend on the debug
 * and service options, and a null action pointer means that entry was not made. Activate asks the
 * delegate for its state at each click and chooses between the sign-in dialog, the data source
 * list and the start-up login.
 */
#include "tray/shell/TrayIconMenu.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupDefaultQtCorRes.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "platform/corwidgets/TIcon.h"
#include "sync/core/DataSyncException.h"
#include "sync/startup/StartupOptions.h"
#include "tray/core/TrayNames.h"
#include "tray/shell/TrayPopupPosition.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QPixmap>

namespace VizoRuze {

namespace {

constexpr uint32_t kQuitText = 1960775641;
constexpr uint32_t kLogoutText = 2079629339;
constexpr uint32_t kHelpText = 1591216725;
constexpr uint32_t kRunAsServiceText = 961976037;

const char kTrayMenuStyleSheet[] = "QMenu { background-color: #FFFFFF; border: 1px solid #B2B2B2; }";

bool IsDebugModeOn()
{
    return AppConfig::GetInstance().GetAppOptions().GetOptionValueBool(TString(u"DebugMode"), false);
}

QString MenuText(uint32_t stringId)
{
    return LookupTStr(stringId).toQString();
}

void ShowClickFailure(QWidget *parent, const TString &text)
{
    TMessageBox::Show(parent, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
}

} // namespace

// Both pointers are kept as they are, without a null check. The delegate must outlive the actions,
// because each action calls it directly when triggered.
TrayIconMenu::TrayIconMenu(QObject *owner, ITrayIconDelegate *delegate) : m_owner(owner), m_delegate(delegate)
{ }

TrayIconMenu::~TrayIconMenu()
{
    // The menu has no parent; the actions go with the owner. The icon goes now: left to the
    // application object's children, its embedded widget would be destroyed after the
    // application had closed the display, which crashes the program on its way out.
    delete m_trayIcon;
    // The icon holds a pointer to this menu without owning it, so the menu goes second. The owner
    // must still be alive when this destructor runs: as the icon's parent it would otherwise have
    // deleted the icon already.
    delete m_trayMenu;
}

QAction *TrayIconMenu::MakeAction(const QString &text, void (ITrayIconDelegate::*operation)())
{
    auto *action = new QAction(text, m_owner);
    action->setIconVisibleInMenu(false);
    // The lambda copies the delegate pointer instead of capturing this, because the actions belong
    // to the owner and can outlive this object. With the owner as context, the connection ends
    // when the owner is destroyed.
    ITrayIconDelegate *delegate = m_delegate;
    QObject::connect(action, &QAction::triggered, m_owner, [delegate, operation] { (delegate->*operation)(); });
    return action;
}

void TrayIconMenu::CreateTrayMenu()
{
    // The options are read once here, so a later change does not add or remove entries.
    const bool debugMode = IsDebugModeOn();
    const bool serviceEnabled = IsServiceEnabled();
    m_quitAction = MakeAction(MenuText(kQuitText), &ITrayIconDelegate::QuitApplication);
    m_logoutAction = MakeAction(MenuText(kLogoutText), &ITrayIconDelegate::LogoutClient);
    m_helpAction = MakeAction(MenuText(kHelpText), &ITrayIconDelegate::OpenHelp);
    if (serviceEnabled)
        m_runAsServiceAction = MakeAction(MenuText(kRunAsServiceText), &ITrayIconDelegate::RunAsService);
    if (debugMode)
        m_crashAction = MakeAction(QStringLiteral("Crash the app (debug only)"), &ITrayIconDelegate::DoCrashApp);
    // These three actions are made together or not at all, which lets CreateTrayIcon test only the
    // start action for the whole group. With debug mode on and the service off, the crash entry is
    // the only extra one.
    if (debugMode && serviceEnabled) {
        m_startServiceAction =
            MakeAction(QStringLiteral("Start the service (debug only)"), &ITrayIconDelegate::StartService);
        m_uninstallServiceAction =
            MakeAction(QStringLiteral("Uninstall the service (debug only)"), &ITrayIconDelegate::UninstallService);
        m_stopServiceAction =
            MakeAction(QStringLiteral("Stop the service (debug only)"), &ITrayIconDelegate::StopService);
    }
}

void TrayIconMenu::CreateTrayIcon()
{
    // A QMenu accepts only a widget as parent and the owner is a plain QObject, so the destructor
    // has to delete the menu. Adding an action to it does not transfer the action's ownership.
    m_trayMenu = new QMenu();
    m_trayMenu->setObjectName(QStringLiteral("TrayMenu"));
    m_trayMenu->addAction(m_quitAction);
    m_trayMenu->addAction(m_logoutAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_helpAction);
    // Running as a service is switched from the list window; the menu never shows that action.
    if (m_crashAction)
        m_trayMenu->addAction(m_crashAction);
    if (m_startServiceAction) {
        m_trayMenu->addSeparator();
        m_trayMenu->addAction(m_startServiceAction);
        m_trayMenu->addAction(m_stopServiceAction);
        m_trayMenu->addAction(m_uninstallServiceAction);
    }
    m_trayMenu->setStyleSheet(QString::fromLatin1(kTrayMenuStyleSheet));

    m_trayIcon = new QSystemTrayIcon(m_owner);
    m_trayIcon->setContextMenu(m_trayMenu);
    // This has to follow the creation of the icon, since SetTrayStatus does nothing while there is
    // none.
    SetTrayStatus(QtCorResourceId(kTrayIconNormal), TString(kClientDisplayName));
    QApplication::setWindowIcon(TIcon(QtCorResourceId(kTrayIconNormal)));
}

void TrayIconMenu::SetTrayStatus(QtCorResourceId resourceId, const TString &toolTip)
{
    // Before the icon exists the request is dropped and not remembered, so GetShownPicture keeps
    // its old value.
    if (!m_trayIcon)
        return;
    m_shownPicture = resourceId;
    m_trayIcon->setIcon(QIcon(QPixmap(LookupDefaultQtCorRes(resourceId).toQString())));
    m_trayIcon->setToolTip(toolTip.toQString());
}

void TrayIconMenu::SetRunAsServiceActionEnabled(bool enabled)
{
    // The action is null when the service option was off. Going through invokeMethod lets another
    // thread call this: the change is then queued to the action's own thread.
    if (m_runAsServiceAction)
        QMetaObject::invokeMethod(m_runAsServiceAction, "setEnabled", Qt::AutoConnection, Q_ARG(bool, enabled));
}

QPoint TrayIconMenu::GetTrayPopupPosition(const QSize &popupSize, int32_t alignment) const
{
    // Without an icon the rectangle is invalid, which makes GetTaskBar fall back to the primary
    // screen if the system reports no task bar.
    const QRect iconGeometry = m_trayIcon ? m_trayIcon->geometry() : QRect();
    return ComputeTrayPopupPosition(popupSize, alignment, GetTaskBar(iconGeometry), iconGeometry);
}

bool TrayIconMenu::IsCursorOnTrayIcon() const
{
    return m_trayIcon && m_trayIcon->geometry().contains(QCursor::pos());
}

void TrayIconMenu::Activate(QSystemTrayIcon::ActivationReason reason)
{
    if (m_delegate->IsRestarting() || m_delegate->IsSwitchingServiceMode())
        return;
    // Opening the context menu never demands a sign-in, so the menu stays usable while logged out.
    // For other clicks, an unauthorized server state is enough even if the client still counts as
    // logged in.
    const bool signInNeeded = reason != QSystemTrayIcon::Context &&
        (m_delegate->GetServerState() == kServerStateUnauthorized || !m_delegate->IsClientLoggedIn());
    if (signInNeeded) {
        // A click toggles the sign-in dialog.
        if (m_delegate->IsLoginUiActive()) {
            qDebug() << "dismissing dialog";
            m_delegate->DismissLoginUi();
            return;
        }
        qDebug() << "displaying dialog";
        m_delegate->ShowLoginForReauthentication(false);
        return;
    }
    // A context click also gets here, so it closes an open sign-in dialog even when the client is
    // logged out.
    m_delegate->DismissLoginUi();
    // The context menu opens by itself.
    if (reason == QSystemTrayIcon::Context)
        return;
    // Handlers are tried in order, so a web response exception gets the server error text even if
    // it is a DataSyncException as well.
    try {
        if (m_delegate->IsClientRegistered())
            m_delegate->ShowDataSourceList(m_delegate->GetSiteDisplayName());
        else
            m_delegate->LoginOnStartup();
    } catch (const DataSyncWebResponseException &exception) {
        ShowClickFailure(m_delegate->GetDataSourceListWindow(), m_delegate->GetServerErrorText(exception));
    } catch (const DataSyncException &exception) {
        ShowClickFailure(m_delegate->GetDataSourceListWindow(), m_delegate->GetErrorTypeText(exception));
    }
}

} // namespace VizoRuze
