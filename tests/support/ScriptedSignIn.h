#pragma once

#include "platform/corworkgroup/IWebAuthenticationDialog.h"
#include "platform/corworkgroup/WorkgroupTypes.h"
#include "tools/hosted-standin/ServiceModel.h"

#include <string>

namespace CorTest {

// The authenticator of an unattended sign-in: it never shows a dialog.
inline NoDlgWorkgroupAuthenticator &NoDialogAuthenticator()
{
    static NoDlgWorkgroupAuthenticator authenticator;
    return authenticator;
}

// The platform's sign-in page as a script: a user name and password, or a cancel.
class ScriptedDialog : public IWebAuthenticationDialog
{
public:
    ScriptedDialog(std::string userName = CorStandin::Demo::kUserName,
        std::string password = CorStandin::Demo::kPassword, bool cancel = false)
        : m_userName(std::move(userName)), m_password(std::move(password)), m_cancel(cancel)
    { }
    bool GetCredentials(const TString &, const TString &site, TString &userName, TString &password) override
    {
        ++calls;
        askedSite = site.toUtf8();
        if (m_cancel)
            return false;
        userName = TString::fromUtf8(m_userName);
        password = TString::fromUtf8(m_password);
        return true;
    }
    int calls = 0;
    std::string askedSite;

private:
    std::string m_userName;
    std::string m_password;
    bool m_cancel;
};

} // namespace CorTest
