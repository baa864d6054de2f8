#pragma once

#include "platform/corui/WebAuthenticationWidget.h"
#include "platform/corworkgroup/IWebAuthenticationDialog.h"

// The browser page as the server connection's sign-in dialog: the user signs in on the service's
// single sign-on page, and the e-mail and password the page sent become the sign-in's credentials.
class BrowserAuthenticationHelper : public WebAuthenticationWidget, public IWebAuthenticationDialog
{
    Q_OBJECT

public:
    // The title and the program's display name name the window; a width or height of 0 keeps the
    // page's own size.
    BrowserAuthenticationHelper(const TString &title, const TString &displayName, QWidget *parent, int width,
        int height, const std::vector<TString> &certificateStoreNames);
    ~BrowserAuthenticationHelper() override;

    // False when the user closed or cancelled the page. A page that sent the password anywhere but
    // to the service raises AuthenticationException, and nothing it sent is handed out.
    bool GetCredentials(const TString &serverUrl, const TString &site, TString &userName, TString &password) override;
};
