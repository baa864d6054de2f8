#pragma once

#include <memory>
#include <mutex>

namespace VizoRuze {

class ClientRegistrationHandler;
class ConnectionHandler;
class DataSyncNotificationManager;
class IDataSyncNotificationHandler;
class InstallationHandler;
class RemoteAgentProxy;
class SecureStorage;

// The components every engine has, whatever its client mode: the credential store of the
// configured service, the inter-process notifications, the server connections, the REST proxy,
// the registration and the installation handler. Members are released in reverse order of
// creation, each after the ones that were given it.
class DataSyncClientCore
{
public:
    // An empty notification handler raises (23, 186).
    explicit DataSyncClientCore(std::shared_ptr<IDataSyncNotificationHandler> notificationHandler);
    virtual ~DataSyncClientCore();
    DataSyncClientCore(const DataSyncClientCore &) = delete;
    DataSyncClientCore &operator=(const DataSyncClientCore &) = delete;

protected:
    std::recursive_mutex m_clientLock;
    std::shared_ptr<SecureStorage> m_secureStorage;
    std::shared_ptr<DataSyncNotificationManager> m_notificationManager;
    std::shared_ptr<ConnectionHandler> m_connectionHandler;
    std::shared_ptr<RemoteAgentProxy> m_remoteAgentProxy;
    std::shared_ptr<ClientRegistrationHandler> m_registrationHandler;
    std::shared_ptr<InstallationHandler> m_installationHandler;
};

} // namespace VizoRuze
