#pragma once

#include "platform/corsys/TString.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/core/SecureString.h"
#include "tray/core/DataSyncServerState.h"
#include "tray/dialogs/IDataSyncLoginDelegate.h"
#include "tray/signin/SignInUi.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

class BrowserAuthenticationHelper;
class QNetworkReply;

namespace VizoRuze {
class DataSyncException;
class IDataSyncClient;
} // namespace VizoRuze

// The tray's sign-in controller: the start-up decision, the password sign-in with the choice of
// site and the registration of this computer, the browser sign-in, the saved sign-ins, log-out,
// and the states it reports to the application object. Everything runs on the Qt main thread.
class DataSyncLogin : public QObject, public IDataSyncLoginDelegate
{
    Q_OBJECT

public:
    // What the controller uses of the application object: the object whose slots it invokes by
    // name ("OnStateChanged", "OnStarted", "ShowTrayIcon"), the engine, the user-interface state
    // and quitting.
    struct Application
    {
        QObject *object = nullptr;
        std::function<VizoRuze::IDataSyncClient *()> engine;
        std::function<void(int uiState)> setUiState;
        std::function<void()> quit;
    };

    // A name conflict this many times ends the registration: the name counter runs to 999.
    static constexpr int kMaxRegistrationAttempts = 999;

    // The controller over the tray's own dialogs (DialogSignInUi), or over the windows given.
    explicit DataSyncLogin(Application application);
    DataSyncLogin(Application application, std::unique_ptr<SignInUi> windows);
    ~DataSyncLogin() override;

    // The start-up decision: the registration kind of a stored login (0 tokens, 1 user credentials).
    void LoginOnStartup(int32_t &registrationKind);
    // The password sign-in; with useGivenSite the site is the one given, else the user's sites
    // decide (the sites dialog when there are several).
    bool Login(const TString &email, const VizoRuze::SecureString &password, const TString &siteUri,
        const TString &siteDisplayName, bool useGivenSite);
    void DismissLoginUi();
    void ShowLoginForRegistration();
    void ShowLoginForReauthentication(bool always);
    void ShowServerLostDialog();
    void ShowLoginError(const TString &message);

    bool BeginUnauthorizedHandling();
    bool IsUnauthorizedHandlingPending();
    void ClearLoginRequests();
    bool IsLoginUiActive();
    bool IsLoginDialogVisible() const;
    bool IsClientRegistered();
    bool GetRegistrationState(int32_t &registrationKind);

    // The site chooser handed to the engine: sites as (URI, name), the preselected name in and the
    // chosen URI out, the chosen name out, and a string id to show first (0 for none).
    bool ChooseSite(const SignInUi::SiteList &sites, TString &siteUri, TString &siteName, uint32_t messageId);
    // The client-name generator: "<computer>_<counter>" for the counters 1 to 999, then false.
    bool MakeClientName(TString &clientName, int &counter);

    bool LoginWithSavedToken(const WorkgroupConnection::OnlineCredential &record);

    // IDataSyncLoginDelegate
    bool LoginWithPassword(const QString &email, VizoRuze::SecureString::Ptr password) override;
    void QuitApplication() override;
    void LogoutClient() override;
    const TString &GetSiteUri() override;
    const TString &GetSiteDisplayName() override;
    bool GetServerAuthenticationMode() override;
    bool LoginClient(QWidget *parent) override;

    virtual bool LoginWithSavedCredentials();
    virtual void OnLoginDialogDismissed() { }
    // A log-out whose unregistration the hosted service never got (it could not be reached): this
    // computer is signed out here, and the site may still list it as its client.
    virtual void OnLogoutNotToldToService(const VizoRuze::DataSyncException &) { }

    SignInUi &GetSignInUi() const { return *m_windows; }
    bool IsLoginFailed() const { return m_loginFailed; }
    bool IsReauthenticating() const { return m_reauthenticate; }
    bool IsRegistrationForced() const { return m_forceRegistration; }

public Q_SLOTS:
    void Logout();
    void HandleLoginDialogDismissed();
    void handleReplyFinished(QNetworkReply *reply);
    void DismissSamlLoginDialog();

protected:
    VizoRuze::IDataSyncClient &Engine() const;
    void ReportState(VizoRuze::DataSyncServerState state);
    void InvokeApplication(const char *slot);
    SignInUi &Windows() const { return *m_windows; }

private:
    bool BeginBrowserLogin();
    void EndBrowserLogin();
    void RefreshSiteInfo();
    // The failure of a sign-in: state 10 and the box over the sign-in dialog.
    void ReportLoginFailure(const TString &text);
    // True when the reply may carry the user's password: https from the configured service's
    // host and port, and an address that is the page's password post.
    bool IsServicePasswordReply(const QNetworkReply &reply) const;

    Application m_application;
    TString m_siteUri;
    TString m_siteDisplayName;
    // The password read from the browser page until the stored credentials take it over.
    VizoRuze::SecureString::Ptr m_password;
    std::unique_ptr<SignInUi> m_windows;
    bool m_loginFailed = false;
    bool m_reauthenticate = false;
    bool m_forceRegistration = false;
    bool m_unauthorizedPending = false;
    std::mutex m_loginMutex;
    bool m_browserLoginActive = false;
    std::shared_ptr<BrowserAuthenticationHelper> m_browserPage;
};
