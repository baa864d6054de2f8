/*
 * Wires a ConnectionHandler to the inherited storage and records the hub's logout signals as short
 * names in a shared list. Tests sign in and fill the pool through it, then read back stored
 * logins, live refresh tokens and the signals received.
 */
#include "tests/sync/signin/SignInTestSupport.h"

#include "sync/hub/ClientAdmin.h"

#include <QCoreApplication>

namespace CorTest {

using namespace VizoRuze;

HandlerEnvironment::HandlerEnvironment(ConnectionHandler::Seams seams)
    : handler(std::make_shared<ConnectionHandler>(storage, nullptr, std::move(seams)))
    , m_listener(std::make_unique<QObject>())
    , m_signals(std::make_shared<std::vector<std::string>>())
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    // The lambdas share ownership of the list instead of capturing this. The listener is the
    // connection context, so destroying it ends the connections to the hub.
    auto signals = m_signals;
    QObject::connect(
        hub.get(), &ClientAdmin::OnClientNotFound, m_listener.get(), [signals] { signals->push_back("not-found"); });
    QObject::connect(hub.get(), &ClientAdmin::OnClientGotUnauthorized, m_listener.get(),
        [signals] { signals->push_back("unauthorized"); });
    QObject::connect(
        hub.get(), &ClientAdmin::OnClientLoggedOut, m_listener.get(), [signals] { signals->push_back("logged-out"); });
}

HandlerEnvironment::~HandlerEnvironment()
{
    // The handler goes first, while the listener and the base's storage still exist.
    handler.reset();
    m_listener.reset();
}

SAMLConnection::Ptr HandlerEnvironment::SignInAndFillPool(const char16_t *clientName)
{
    ScriptedDialog dialog;
    SAMLConnection::Ptr saml = handler->SignIn(TString(clientName), TString(), &dialog,
        [](const WorkgroupSiteList &, TString &, TString &, uint32_t) { return true; });
    handler->CreateConnections(*saml->GetConnection());
    storage->SaveClientLoginInformation(saml->GetConnection()->GetClientLoginInformation());
    return saml;
}

std::vector<std::string> HandlerEnvironment::LiveRefreshTokens()
{
    std::vector<std::string> tokens;
    for (const auto &set : Standin().Model().LiveTokenSets())
        tokens.push_back(set.refreshToken);
    return tokens;
}

std::vector<ClientLoginInformation::Ptr> HandlerEnvironment::StoredTokens(const char16_t *clientName) const
{
    std::vector<ClientLoginInformation::Ptr> logins;
    storage->LoadConnectionTokens(TString(clientName), logins);
    return logins;
}

std::string HandlerEnvironment::TakeSignals()
{
    // Delivers queued signals before reading. Names are joined in order of arrival, such as
    // "not-found,logged-out", and the list is then emptied.
    QCoreApplication::processEvents();
    std::string text;
    for (const std::string &name : *m_signals)
        text += (text.empty() ? "" : ",") + name;
    m_signals->clear();
    return text;
}

} // namespace CorTest
