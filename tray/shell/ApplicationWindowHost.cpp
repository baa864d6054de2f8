#include "tray/shell/ApplicationWindowHost.h"

#include "sync/core/Logger.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSyncApplication.h"

#include <QMetaObject>

namespace VizoRuze {

namespace {

// Until the actions have the slot, the request is logged as reached.
void InvokeActions(
    DataSyncApplication *application, const char *slot, const char *signature, QGenericArgument argument = {})
{
    const std::shared_ptr<DataSourceActions> actions = application->GetDataSourceActions();
    if (actions && actions->metaObject()->indexOfMethod(signature) >= 0) {
        QMetaObject::invokeMethod(actions.get(), slot, Qt::AutoConnection, argument);
        return;
    }
    Logger::LogInfo(TString(u"Tray: ") + TString::fromUtf8(slot));
}

} // namespace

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
    InvokeActions(m_application, "ShowDataSourceList", "ShowDataSourceList(TString)", Q_ARG(TString, siteDisplayName));
}

void ApplicationWindowHost::OpenHelp()
{
    InvokeActions(m_application, "OpenHelp", "OpenHelp()");
}

void ApplicationWindowHost::LogoutClient()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->LogoutClient();
}

} // namespace VizoRuze
