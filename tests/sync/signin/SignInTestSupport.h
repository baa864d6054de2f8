#pragma once

#include "platform/corworkgroup/IWebAuthenticationDialog.h"
#include "sync/signin/ConnectionHandler.h"

#include "tests/support/ScriptedSignIn.h"
#include "tests/sync/connection/ConnectionTestSupport.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace CorTest {

// A connection handler over the stand-in, with the hub's logout signals counted.
class HandlerEnvironment : public ServiceEnvironment
{
public:
    explicit HandlerEnvironment(VizoRuze::ConnectionHandler::Seams seams = {});
    ~HandlerEnvironment();

    // Signs the demo user in through the handler (token mode) and fills the pool, as a registration
    // does, storing the login.
    VizoRuze::SAMLConnection::Ptr SignInAndFillPool(const char16_t *clientName = u"client");
    // The refresh tokens the stand-in holds live.
    std::vector<std::string> LiveRefreshTokens();
    // The stored pooled logins of the client.
    std::vector<VizoRuze::ClientLoginInformation::Ptr> StoredTokens(const char16_t *clientName = u"client") const;
    // Counts of OnClientNotFound, OnClientGotUnauthorized and OnClientLoggedOut since the last call.
    std::string TakeSignals();

    std::shared_ptr<VizoRuze::ConnectionHandler> handler;

private:
    std::unique_ptr<QObject> m_listener;
    std::shared_ptr<std::vector<std::string>> m_signals;
};

} // namespace CorTest
