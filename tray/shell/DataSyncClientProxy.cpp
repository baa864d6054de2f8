#include "tray/shell/DataSyncClientProxy.h"

#include "sync/connection/SAMLConnection.h"
#include "sync/engine/DataSyncClient.h"
#include "sync/hosted/AuthorizationData.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/startup/WorkgroupStartable.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"

namespace VizoRuze {

DataSyncClientProxy::DataSyncClientProxy(std::shared_ptr<IDataSyncNotificationHandler> notificationHandler,
    std::shared_ptr<WorkgroupStartable> startable, std::shared_ptr<DataSyncSvcStateAndControl> svcStateAndControl)
    : m_engine(DataSyncClient::Create(std::move(notificationHandler), std::move(startable), 0))
    , m_svcStateAndControl(std::move(svcStateAndControl))
{ }

DataSyncClientProxy::~DataSyncClientProxy() = default;

void DataSyncClientProxy::Start()
{
    m_engine->Start();
}

void DataSyncClientProxy::Stop()
{
    m_engine->Stop();
}

void DataSyncClientProxy::EnableAutoStart()
{
    m_engine->EnableAutoStart();
}

void DataSyncClientProxy::DisableAutoStart()
{
    m_engine->DisableAutoStart();
}

void DataSyncClientProxy::StartMonitoringWorkflow(const TString &workflowId)
{
    m_engine->StartMonitoringWorkflow(workflowId);
}

void DataSyncClientProxy::InitiateWorkflow(const TString &workflowId)
{
    m_engine->InitiateWorkflow(workflowId);
}

std::pair<uint32_t, Duration> DataSyncClientProxy::GetWorkflowStatus(const TString &workflowId)
{
    return m_engine->GetWorkflowStatus(workflowId);
}

std::shared_ptr<DataSourceHandler> DataSyncClientProxy::GetDataSourceHandler()
{
    return m_engine->GetDataSourceHandler();
}

uint64_t DataSyncClientProxy::RefreshDataSource(
    const TString &dataSourceUri, uint32_t refreshType, const Duration &waitTime)
{
    return m_engine->RefreshDataSource(dataSourceUri, refreshType, waitTime);
}

void DataSyncClientProxy::DownloadDataSources()
{
    m_engine->DownloadDataSources();
}

void DataSyncClientProxy::Logout()
{
    m_engine->Logout();
}

IStartable &DataSyncClientProxy::GetSecondComponentGroup()
{
    return m_engine->GetSecondComponentGroup();
}

void DataSyncClientProxy::RegisterClient(Connection &connection, bool replace)
{
    m_engine->RegisterClient(connection, replace);
}

void DataSyncClientProxy::UnregisterClient()
{
    m_engine->UnregisterClient();
}

void DataSyncClientProxy::LogOutAndUnregister()
{
    m_engine->LogOutAndUnregister();
}

bool DataSyncClientProxy::IsClientRegistered()
{
    return m_engine->IsClientRegistered();
}

bool DataSyncClientProxy::GetClientRegistrationState(int32_t &authorizationType)
{
    return m_engine->GetClientRegistrationState(authorizationType);
}

void DataSyncClientProxy::DeleteSavedCookies()
{
    m_engine->DeleteSavedCookies();
}

void DataSyncClientProxy::UpdateClientLoginInformation(std::unique_ptr<AuthorizationData> authorization)
{
    m_engine->UpdateClientLoginInformation(std::move(authorization));
}

void DataSyncClientProxy::CheckSignIn(std::unique_ptr<AuthorizationData> authorization, const TString &siteUri)
{
    m_engine->CheckSignIn(std::move(authorization), siteUri);
}

std::shared_ptr<ClientLoginInformation> DataSyncClientProxy::GetClientLoginInformation()
{
    return m_engine->GetClientLoginInformation();
}

std::shared_ptr<SiteCollection> DataSyncClientProxy::GetSites(std::unique_ptr<AuthorizationData> authorization)
{
    return m_engine->GetSites(std::move(authorization));
}

bool DataSyncClientProxy::QueryServerAuthenticationMode()
{
    return m_engine->QueryServerAuthenticationMode();
}

std::shared_ptr<SAMLConnection> DataSyncClientProxy::SignIn(
    const TString &clientName, const TString &site, IWebAuthenticationDialog *dialog, const SiteChooser &siteChooser)
{
    return m_engine->SignIn(clientName, site, dialog, siteChooser);
}

std::shared_ptr<SAMLConnection> DataSyncClientProxy::SignInWithRefreshToken(const TString &clientName,
    const WorkgroupConnection::OnlineCredential &onlineCredential, const NameChooser &nameChooser)
{
    return m_engine->SignInWithRefreshToken(clientName, onlineCredential, nameChooser);
}

} // namespace VizoRuze
