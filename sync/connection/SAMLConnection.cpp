/*
 * Ends a connection by giving up its refresh token first. The destructor hands the connection to
 * the static revoke step, which copies the token out of the login data, sends it through the
 * workgroup connection and then lets the connection be destroyed. The step takes ownership, so it
 * also serves a connection that was never wrapped.
 */
#include "sync/connection/SAMLConnection.h"

#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/connection/Connection.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/Logger.h"

namespace VizoRuze {

SAMLConnection::SAMLConnection(const TString &name, std::unique_ptr<Connection> connection)
    : m_name(name), m_connection(std::move(connection))
{ }

SAMLConnection::~SAMLConnection()
{
    RevokeRefreshToken(std::move(m_connection));
}

void SAMLConnection::RevokeRefreshToken(std::unique_ptr<Connection> connection)
{
    if (!connection)
        return;
    const auto warn = [](const TString &message) {
        Logger::LogWarning(DataSyncClientMessagesSingleton::GetInstance()->GetMessage(125, message));
    };
    // Declared outside the try block so that the wipe at the end reaches it after a success and
    // after either caught failure.
    TString token;
    try {
        const ClientLoginInformation::Ptr login = connection->GetClientLoginInformation();
        const SecureString *refreshToken =
            login->GetAuthorization() ? login->GetAuthorization()->GetField(AuthorizationData::REFRESH_TOKEN) : nullptr;
        token = refreshToken ? refreshToken->Get() : TString();
        RefCntPtr<WorkgroupConnection> workgroupConnection = connection->GetWorkgroupConnection();
        workgroupConnection->RevokeRefreshToken(token, UseSSL::Yes, AuthTarget::SyncClient);
    } catch (const CorvaneException &exception) {
        warn(exception.GetConcatenatedMessages());
    } catch (const DataSyncException &exception) {
        warn(exception.GetMessage());
    }
    WipeText(token);
}

} // namespace VizoRuze
