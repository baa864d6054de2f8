/*
 * Forwards the tray icon's commands and queries to the application object, its data source
 * actions, the client hub and the error texts. Calls meant for the actions fetch the shared
 * pointer afresh and hold it until they return, so that the actions stay alive through a call that
 * runs a dialog. While the application has no actions, commands do nothing and queries answer
 * false, an empty text or null.
 */
#include "tray/shell/ApplicationTrayDelegate.h"

#include "sync/core/DataSyncException.h"
#include "sync/hub/ClientAdmin.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/signin/ErrorTexts.h"

namespace VizoRuze {

ApplicationTrayDelegate::ApplicationTrayDelegate(DataSyncApplication *application) : m_application(application)
{ }

void ApplicationTrayDelegate::QuitApplication()
{
    // The actions ask first.
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->QuitApplication();
}

// Goes through the actions' Logout, whereas ApplicationWindowHost::LogoutClient calls their
// LogoutClient directly.
void ApplicationTrayDelegate::LogoutClient()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->Logout();
}

void ApplicationTrayDelegate::OpenHelp()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->OpenHelp();
}

void ApplicationTrayDelegate::RunAsService()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->RunAsService();
}

void ApplicationTrayDelegate::DoCrashApp()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->DoCrashApp();
}

// False marks a plain start: if the service's logon fails, the actions turn to the password update
// instead of just showing an error.
void ApplicationTrayDelegate::StartService()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->StartService(false);
}

void ApplicationTrayDelegate::StopService()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->StopService();
}

void ApplicationTrayDelegate::UninstallService()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->UninstallService();
}

bool ApplicationTrayDelegate::IsRestarting()
{
    return m_application->IsRestarting();
}

// The actions keep this true while RunAsService or StopRunAsService is at work.
bool ApplicationTrayDelegate::IsSwitchingServiceMode()
{
    const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions();
    return actions && actions->IsSwitchingServiceMode();
}

DataSyncServerState ApplicationTrayDelegate::GetServerState()
{
    return m_application->GetServerState();
}

// Asks the hub, not the actions, so the answer does not depend on the actions being there; without
// a hub the client counts as not logged in.
bool ApplicationTrayDelegate::IsClientLoggedIn()
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    return hub && hub->IsClientLoggedIn();
}

bool ApplicationTrayDelegate::IsLoginUiActive()
{
    const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions();
    return actions && actions->IsLoginUiActive();
}

void ApplicationTrayDelegate::DismissLoginUi()
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->DismissLoginUi();
}

void ApplicationTrayDelegate::ShowLoginForReauthentication(bool forceNewLogin)
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->ShowLoginForReauthentication(forceNewLogin);
}

bool ApplicationTrayDelegate::IsClientRegistered()
{
    const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions();
    return actions && actions->IsClientRegistered();
}

TString ApplicationTrayDelegate::GetSiteDisplayName()
{
    const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions();
    return actions ? actions->GetSiteDisplayName() : TString();
}

// The actions answer false when the server state is not usable. That answer is dropped here, so
// the caller cannot tell whether the list appeared.
void ApplicationTrayDelegate::ShowDataSourceList(const TString &headerText)
{
    if (const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions())
        actions->ShowDataSourceList(headerText);
}

void ApplicationTrayDelegate::LoginOnStartup()
{
    const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions();
    if (!actions)
        return;
    // Not read after the call: the tray icon gets no result from the start-up login.
    int32_t registrationKind = 0;
    actions->LoginOnStartup(registrationKind);
}

// The pointer is borrowed. The local shared pointer ends with this call, so the window may be used
// only as long as the application keeps its actions.
QWidget *ApplicationTrayDelegate::GetDataSourceListWindow()
{
    const std::shared_ptr<DataSourceActions> actions = m_application->GetDataSourceActions();
    return actions ? &actions->GetListDialog() : nullptr;
}

TString ApplicationTrayDelegate::GetServerErrorText(const DataSyncWebResponseException &exception)
{
    return ErrorTexts::GetServerErrorText(exception);
}

// The texts are looked up by the category's number, hence the cast.
TString ApplicationTrayDelegate::GetErrorTypeText(const DataSyncException &exception)
{
    return ErrorTexts::GetErrorTypeText(static_cast<int32_t>(exception.GetCategory()));
}

} // namespace VizoRuze
