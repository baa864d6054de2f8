/*
 * Checks that secure storage still holds enough connection tokens for the current login. Each
 * check loads the stored login, ignores it unless its authorization is of the token type, and
 * compares the stored token sets with the configured default pool size. A shortfall leads to a
 * log-out and then a queued notice to the hub.
 */
#include "sync/monitors/SecureStorageMonitor.h"

#include "sync/config/ConnectionPoolSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/signin/ConnectionHandler.h"
#include "sync/storage/SecureStorage.h"

#include <QMetaObject>

namespace VizoRuze {

SecureStorageMonitor::SecureStorageMonitor(Interval interval, std::shared_ptr<ConnectionHandler> connectionHandler,
    std::shared_ptr<DataSyncNotificationManager> notificationManager)
    : DataSyncMonitor(interval, std::move(notificationManager)), m_connectionHandler(std::move(connectionHandler))
{ }

SecureStorageMonitor::~SecureStorageMonitor()
{
    Stop();
}

void SecureStorageMonitor::Monitor()
{
    const std::shared_ptr<SecureStorage> &storage = m_connectionHandler->GetSecureStorage();
    const SecureStorage::LoginPtr login = storage->LoadClientLoginInformation();
    if (!login || !login->GetAuthorization() ||
        !AuthorizationData::IsAuthorizationTokensType(login->GetAuthorization()->GetType()))
        return;
    const uint32_t poolSize = DataSyncConfiguration::GetInstance()
                                  ->GetServiceConnectionSettings()
                                  ->GetConnectionPoolSettings()
                                  ->GetDefaultSize();
    std::vector<SecureStorage::LoginPtr> tokens;
    // With a pool size of 4, four or more sets pass; three sets, or a load that returns false, go
    // on to the log-out.
    if (storage->LoadConnectionTokens(login->GetClientName(), tokens) && tokens.size() >= poolSize)
        return;
    // Runs on the worker thread, even when there is no hub to tell.
    m_connectionHandler->LogOut();
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(hub.get(), "OnMissingAuthToken", Qt::QueuedConnection);
}

} // namespace VizoRuze
