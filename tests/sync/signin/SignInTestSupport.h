#pragma once

#include "platform/corworkgroup/IWebAuthenticationDialog.h"
#include "sync/signin/ConnectionHandler.h"

#include "tests/sync/connection/ConnectionTestSupport.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace CorTest {

// The platform's sign-in page as a script: a user name and password, or a cancel.
class ScriptedDialog : public IWebAuthenticationDialog
{
public:
    ScriptedDialog(std::string userName = CorStandin::Demo::kUserName,
        std::string password = CorStandin::Demo::kPassword, bool cancel = false)
        : m_userName(std::move(userName)), m_password(std::move(password)), m_cancel(cancel)
    { }
    bool GetCredentials(const TString &, const TString &, TString &userName, TString &password) override
    {
        ++calls;
        if (m_cancel)
            return false;
        userName = TString::fromUtf8(m_userName);
        password = TString::fromUtf8(m_password);
        return true;
    }
    int calls = 0;

private:
    std::string m_userName;
    std::string m_password;
    bool m_cancel;
};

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
