#include "tray/shell/ApplicationWindowHost.h"

#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSyncApplication.h"

#include <QMetaObject>

namespace VizoRuze {

ApplicationWindowHost::ApplicationWindowHost(DataSyncApplication *application) : m_application(application)
{
    TrayWindowHost::Install(this);
}

ApplicationWindowHost::~ApplicationWindowHost()
{
    if (TrayWindowHost::Get() == this)
        TrayWindowHost::Install(nullptr);
}

QPoint ApplicationWindowHost::GetTrayPopupPosition(const QSize &popupSize, int32_t alignment) const
{
    return m_application->GetTrayPopupPosition(popupSize, alignment);
}

void ApplicationWindowHost::SetUIState(int state)
{
    m_application->SetUIState(state);
}

void ApplicationWindowHost::OnStarted()
{
    QMetaObject::invokeMethod(m_application, "OnStarted", Qt::AutoConnection);
}

void ApplicationWindowHost::ShowDataSourceList(const TString &siteDisplayName)
{
    const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions();
    if (!actions)
        return;
    // Shown, not toggled: after a sign-in the application's OnStarted has shown the list already
    // (its TrayIconActivated), and showing the list toggles it (a second click on the tray icon
    // hides it), which lost the list after every sign-in. The header still follows the site.
    DataSourceListDialog &list = actions->GetListDialog();
    if (list.isVisible()) {
        list.SetHeader(siteDisplayName.toQString());
        return;
    }
    actions->ShowDataSourceList(siteDisplayName);
}

void ApplicationWindowHost::OpenHelp()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->OpenHelp();
}

void ApplicationWindowHost::LogoutClient()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->LogoutClient();
}

} // namespace VizoRuze
