/*
 * Coordinates three parties to register and sign in this client: the remote agent proxy talks to
 * the service, the connection handler signs in and creates connections, and secure storage keeps
 * the login. Registration goes through them in that order and ends by saving the login, whose
 * presence is the test for being registered. A recursive mutex serialises these operations, since
 * the registering methods call the registration test while already holding it.
 */
#include "sync/registration/ClientRegistrationHandler.h"

#include "platform/corworkgroup/WorkgroupExceptions.h"
#include "sync/connection/Connection.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/core/Time.h"
#include "sync/remote/RemoteAgentProxy.h"
#include "sync/signin/ConnectionHandler.h"
#include "sync/storage/SecureStorage.h"

namespace VizoRuze {

namespace {

const ExceptionFactory &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

void WarnRegistrationFailed(const DataSyncException &exception)
{
    Logger::LogWarning(DataSyncClientMessagesSingleton::GetInstance()->GetMessage(149, exception.GetMessage()));
}

} // namespace

const TString ClientRegistrationHandler::kDisplayName(u"Corvane Online sync client");

// The storage is read from the member because the parameter has been moved from by then. This
// depends on m_connectionHandler being declared before m_secureStorage in the class, and on the
// handler not being null.
ClientRegistrationHandler::ClientRegistrationHandler(
    std::shared_ptr<ConnectionHandler> connectionHandler, std::shared_ptr<RemoteAgentProxy> remoteAgentProxy)
    : m_connectionHandler(std::move(connectionHandler))
    , m_secureStorage(m_connectionHandler->GetSecureStorage())
    , m_remoteAgentProxy(std::move(remoteAgentProxy))
{ }

ClientRegistrationHandler::~ClientRegistrationHandler() = default;

void ClientRegistrationHandler::RaiseAlreadyRegistered() const
{
    throw Factory().CreateExceptionWithArgument(1, 3, m_secureStorage->GetLoginKey());
}

void ClientRegistrationHandler::RegisterClient(Connection &connection, bool replace)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (IsClientRegistered()) {
        if (!replace)
            RaiseAlreadyRegistered();
        // From here until the save below, the client counts as not registered.
        m_secureStorage->DeleteLogin();
    }
    try {
        m_remoteAgentProxy->RegisterAgent(connection.GetClientLoginInformation(), GetTimeZoneId());
        m_connectionHandler->CreateConnections(connection);
        // Saved last, so a failure in either step above leaves no new login behind that would make
        // the client look registered.
        m_secureStorage->SaveClientLoginInformation(connection.GetClientLoginInformation());
    } catch (const DataSyncException &exception) {
        WarnRegistrationFailed(exception);
        throw;
    } catch (const CorvaneException &exception) {
        // Platform exceptions are wrapped as (12, 104) with the original inside, so callers see
        // the same exception type as for the failures above.
        DataSyncException failure = Factory().CreateExceptionWithArgument(12, 104, exception.GetConcatenatedMessages());
        failure.SetInnerException(exception);
        throw failure;
    }
}

// If the service call throws, the local steps are skipped and the credentials stay, so the caller
// can try again.
void ClientRegistrationHandler::UnregisterClient()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_remoteAgentProxy->UnregisterAgent();
    m_connectionHandler->LogOutAndDeleteAllCredentials();
    DeleteSavedCookies();
}

void ClientRegistrationHandler::LogOutAndUnregister()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    try {
        // Unlike UnregisterClient, a DataSyncException is only logged here, so the local sign-out
        // goes ahead even when the service refuses or cannot be reached.
        m_remoteAgentProxy->UnregisterAgent();
    } catch (const DataSyncException &exception) {
        WarnRegistrationFailed(exception);
    }
    m_connectionHandler->LogOutAndDeleteAllCredentials();
    DeleteSavedCookies();
}

bool ClientRegistrationHandler::IsClientRegistered()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    AuthorizationData::TYPE type;
    return m_secureStorage->GetStoredAuthorizationType(type);
}

// authorizationType is written only when a login is stored; on false it keeps the caller's value.
bool ClientRegistrationHandler::GetClientRegistrationState(int32_t &authorizationType)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    AuthorizationData::TYPE type;
    if (!m_secureStorage->GetStoredAuthorizationType(type))
        return false;
    authorizationType = type;
    return true;
}

void ClientRegistrationHandler::DeleteSavedCookies()
{
    WorkgroupConnection::DeleteSavedCookiesForDomain(kDisplayName);
}

void ClientRegistrationHandler::UpdateClientLoginInformation(std::unique_ptr<AuthorizationData> authorization)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Checked before the stored login is read, so a null authorization changes nothing.
    if (!authorization)
        throw Factory().CreateException(20, 155);
    const std::shared_ptr<ClientLoginInformation> login = m_secureStorage->GetClientLoginInformation();
    login->SetAuthorization(std::move(authorization));
    m_secureStorage->SaveClientLoginInformation(login);
}

void ClientRegistrationHandler::CheckSignIn(std::unique_ptr<AuthorizationData> authorization, const TString &siteUri)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!authorization)
        throw Factory().CreateException(20, 155);
    m_connectionHandler->CheckSignIn(std::move(authorization), siteUri);
}

std::shared_ptr<ClientLoginInformation> ClientRegistrationHandler::GetClientLoginInformation()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_secureStorage->GetClientLoginInformation();
}

std::shared_ptr<SiteCollection> ClientRegistrationHandler::GetSites(std::unique_ptr<AuthorizationData> authorization)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A temporary login that only carries the authorization to the proxy; it is not saved, so
    // asking for sites does not register the client.
    auto login = std::make_shared<ClientLoginInformation>();
    login->SetAuthorization(std::move(authorization));
    return m_remoteAgentProxy->GetSites(login);
}

bool ClientRegistrationHandler::QueryServerAuthenticationMode()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_connectionHandler->QueryServerAuthenticationMode();
}

// Cookies are deleted first, so an earlier session's are not reused. When the service needs a
// site, the chooser picks one into chosenSite and the sign-in is repeated with it, until it
// succeeds, fails otherwise or the chooser declines. The mutex stays held while the dialog and the
// chooser run, so other threads' calls wait.
std::shared_ptr<SAMLConnection> ClientRegistrationHandler::SignIn(
    const TString &clientName, const TString &site, IWebAuthenticationDialog *dialog, const SiteChooser &siteChooser)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    DeleteSavedCookies();
    TString chosenSite = site;
    for (;;) {
        try {
            return m_connectionHandler->SignIn(clientName, chosenSite, dialog, siteChooser);
        } catch (const SiteRequiredException &exception) {
            TString displayName;
            if (!siteChooser || !siteChooser(exception.GetSites(), chosenSite, displayName, 0))
                throw;
        }
    }
}

std::shared_ptr<SAMLConnection> ClientRegistrationHandler::SignInWithRefreshToken(const TString &clientName,
    const WorkgroupConnection::OnlineCredential &onlineCredential, const NameChooser &nameChooser)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    DeleteSavedCookies();
    std::shared_ptr<SAMLConnection> saml = m_connectionHandler->SignInWithRefreshToken(clientName, onlineCredential);
    // A credential that does not qualify signs nobody in: nothing to register.
    if (!saml)
        return saml;
    Connection &connection = *saml->GetConnection();
    // There is no replace option on this path: a stored login raises even though the sign-in
    // itself has succeeded.
    if (IsClientRegistered())
        RaiseAlreadyRegistered();
    // A taken client name leads to another round: the chooser supplies a new name, it is set on
    // the connection's login information, and registration starts again from the first step. With
    // no chooser, or when it declines, the conflict is passed on without the warning that other
    // DataSyncExceptions get.
    for (;;) {
        try {
            m_remoteAgentProxy->RegisterAgent(connection.GetClientLoginInformation(), GetTimeZoneId());
            m_connectionHandler->CreateConnectionsFromCredential(connection, onlineCredential);
            m_secureStorage->SaveClientLoginInformation(connection.GetClientLoginInformation());
            return saml;
        } catch (const ClientNameConflictException &) {
            TString newName;
            if (!nameChooser || !nameChooser(newName))
                throw;
            connection.GetClientLoginInformation()->SetClientName(newName);
        } catch (const DataSyncException &exception) {
            WarnRegistrationFailed(exception);
            throw;
        }
    }
}

} // namespace VizoRuze
