#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/SecureString.h"

class QString;
class QWidget;

// How the sign-in, server-lost and error dialogs and the list window reach the sign-in
// controller. A typed password travels only inside a SecureString.
class IDataSyncLoginDelegate
{
public:
    // False at once, with nothing done, when the e-mail or the password is empty.
    virtual bool LoginWithPassword(const QString &email, VizoRuze::SecureString::Ptr password) = 0;
    virtual void QuitApplication() = 0;
    virtual void LogoutClient() = 0;
    // The signed-in site's URI and display name, read afresh from the stored login.
    virtual const TString &GetSiteUri() = 0;
    virtual const TString &GetSiteDisplayName() = 0;
    // True when the service signs its users in through single sign-on.
    virtual bool GetServerAuthenticationMode() = 0;
    // The browser sign-in, its page over the given window.
    virtual bool LoginClient(QWidget *parent) = 0;

protected:
    ~IDataSyncLoginDelegate() = default;
};
