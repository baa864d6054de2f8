/*
 * Carries out the sign-in controller's window requests by forwarding them to Qt dialogs and
 * message boxes. The sign-in and server-lost dialogs live as long as this object, while a sites
 * dialog is held only for the length of its exec call. ChooseSite sets that pointer;
 * RejectSitesDialog and IsSitesDialogRunning read it from calls arriving in the nested event loop.
 */
#include "tray/signin/DialogSignInUi.h"

#include "platform/cordesktopui/TMessageBox.h"
#include "tray/signin/DataSyncLogin.h"
#include "tray/signin/DataSyncLoginDialog.h"
#include "tray/signin/DataSyncServerLostDialog.h"
#include "tray/signin/DataSyncServerSitesDialog.h"

#include <QMetaObject>

DialogSignInUi::DialogSignInUi(DataSyncLogin &controller)
    : m_loginDialog(std::make_unique<DataSyncLoginDialog>(&controller, nullptr))
    , m_serverLostDialog(std::make_unique<DataSyncServerLostDialog>(&controller, nullptr))
{
    QObject::connect(
        m_loginDialog.get(), &DialogFrame::Dismissed, &controller, &DataSyncLogin::HandleLoginDialogDismissed);
}

// Defined here because deleting the dialogs needs their complete types, which the header only
// forward-declares.
DialogSignInUi::~DialogSignInUi() = default;

void DialogSignInUi::ShowLoginDialog()
{
    m_loginDialog->ShowDialog();
}

bool DialogSignInUi::IsLoginDialogVisible() const
{
    return m_loginDialog->isVisible();
}

void DialogSignInUi::RejectLoginDialog()
{
    m_loginDialog->reject();
}

void DialogSignInUi::ShowServerLostDialog()
{
    m_serverLostDialog->ShowDialog();
}

void DialogSignInUi::ShowError(const TString &text)
{
    TMessageBox::Show(
        m_loginDialog.get(), text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
}

void DialogSignInUi::ShowWarning(const TString &text)
{
    TMessageBox::Show(nullptr, text, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
}

bool DialogSignInUi::ChooseSite(
    const SiteList &sites, const TString &preselectedName, TString &siteUri, TString &siteName)
{
    auto dialog = std::make_shared<DataSyncServerSitesDialog>(nullptr, sites, preselectedName.toQString());
    m_sitesDialog = dialog;
    const int outcome = dialog->exec();
    // Ends the running state on both outcomes; the local pointer still keeps the dialog alive for
    // the reads below.
    m_sitesDialog.reset();
    // Anything but Accepted leaves siteUri and siteName untouched.
    if (outcome != QDialog::Accepted)
        return false;
    siteUri = dialog->GetSiteUri();
    siteName = dialog->GetSiteName();
    return true;
}

void DialogSignInUi::RejectSitesDialog()
{
    // Queued: the dialog runs its own event loop further up the stack. A dialog gone by then
    // takes its posted call with it.
    if (m_sitesDialog)
        QMetaObject::invokeMethod(m_sitesDialog.get(), "reject", Qt::QueuedConnection);
}

bool DialogSignInUi::IsSitesDialogRunning() const
{
    return m_sitesDialog != nullptr;
}
