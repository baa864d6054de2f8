/*
 * Builds the chain of components shared by engines of every client mode and keeps them alive
 * through shared pointers. Each one is handed the earlier ones it works with, so the order of
 * construction is fixed by these dependencies.
 */
#include "sync/engine/DataSyncClientCore.h"

#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/install/InstallationHandler.h"
#include "sync/notify/DataSyncNotificationManager.h"
#include "sync/registration/ClientRegistrationHandler.h"
#include "sync/remote/RemoteAgentProxy.h"
#include "sync/signin/ConnectionHandler.h"
#include "sync/storage/SecureStorage.h"

namespace VizoRuze {

DataSyncClientCore::DataSyncClientCore(std::shared_ptr<IDataSyncNotificationHandler> notificationHandler)
{
    const ExceptionFactory &factory = *DataSyncExceptionFactorySingleton::GetInstance();
    // Checked before anything is built, and before the handler is moved into the notification
    // manager below.
    if (!notificationHandler)
        throw factory.CreateException(23, 186);
    // This reads the configuration, so the proxy password's keeper must already be installed when
    // the constructor runs; DataSyncClient::Create sees to that.
    const TString serviceUrl = DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetServiceUrl();
    m_secureStorage = std::make_shared<SecureStorage>(serviceUrl);
    m_notificationManager = std::make_shared<DataSyncNotificationManager>(std::move(notificationHandler));
    m_connectionHandler = std::make_shared<ConnectionHandler>(m_secureStorage, m_notificationManager);
    m_remoteAgentProxy = std::make_shared<RemoteAgentProxy>(m_connectionHandler, m_notificationManager);
    m_registrationHandler = std::make_shared<ClientRegistrationHandler>(m_connectionHandler, m_remoteAgentProxy);
    m_installationHandler = std::make_shared<InstallationHandler>(m_registrationHandler);
}

DataSyncClientCore::~DataSyncClientCore() = default;

} // namespace VizoRuze
