/*
 * Carries out the tray's sign-ins and its log-out, and reports the outcome to the application
 * object as a state. A client gets signed in by password (Login), through a browser page
 * (LoginClient) or from a saved token (LoginWithSavedToken); each route works on the engine,
 * enables auto-start and reports the signed-in state, and turns a DataSyncException into an error
 * text. LoginOnStartup falls back from an existing registration to the saved records and then to
 * the dialog. The browser and token routes share one busy flag, so they exclude each other, and
 * each BeginBrowserLogin that returns true must be matched by EndBrowserLogin.
 */
#include "tray/signin/DataSyncLogin.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TSystem.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corsys/TStringMetaType.h"
#include "platform/corui/BrowserAuthenticationHelper.h"
#include "platform/corworkgroup/WorkgroupExceptions.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/connection/Connection.h"
#include "sync/connection/SAMLConnection.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/http/CertificateStoreSetting.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/records/ClientLoginInformationBuilder.h"
#include "sync/remote/Site.h"
#include "tray/signin/DialogSignInUi.h"
#include "tray/signin/ErrorTexts.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>
#include <queue>

using namespace VizoRuze;

namespace {

constexpr uint32_t kBrowserPageTitle = 1603112862;
// A DataSyncException of this category ends the registration loop in Login as if the registration
// had succeeded.
constexpr uint32_t kComponentsAlreadyStarted = 2;
const TString kDisplayName(u"Corvane Online sync client");

// On a computer called "DESK" the counter 1 gives "DESK_1".
TString NumberedClientName(int counter)
{
    return TFormatString(u"%1_%2").arg(TSystem::ComputerName()).arg(counter);
}

// The text a failed sign-in shows: the service's message for its error replies, else the text of
// the failure's category.
TString FailureText(const DataSyncException &failure)
{
    if (const auto *webResponse = dynamic_cast<const DataSyncWebResponseException *>(&failure))
        return ErrorTexts::GetServerErrorText(*webResponse);
    return ErrorTexts::GetErrorTypeText(static_cast<int32_t>(failure.GetCategory()));
}

SignInUi::SiteList SiteListOf(const SiteCollection &sites)
{
    SignInUi::SiteList list;
    for (const Site::Ptr &site : sites.GetSites())
        list.emplace_back(site->GetUri(), site->GetName());
    return list;
}

} // namespace

DataSyncLogin::DataSyncLogin(Application application, std::unique_ptr<SignInUi> windows)
    : m_application(std::move(application)), m_windows(std::move(windows))
{ }

// Delegates with null windows first. Until the body has run m_windows is null, and the other
// methods use it without a test.
DataSyncLogin::DataSyncLogin(Application application) : DataSyncLogin(std::move(application), nullptr)
{
    // The dialogs take this controller as their delegate, so they are made once it exists.
    m_windows = std::make_unique<DialogSignInUi>(*this);
}

DataSyncLogin::~DataSyncLogin() = default;

// The engine is asked for at each call rather than kept, so a replaced engine is picked up. An
// empty function and a null result both end in ThrowLogicException, which lets callers use the
// reference without a test.
IDataSyncClient &DataSyncLogin::Engine() const
{
    IDataSyncClient *engine = m_application.engine ? m_application.engine() : nullptr;
    if (!engine)
        ThrowLogicException(TString(u"DataSyncLogin.cpp"), __LINE__, TString(u"engine != NULL"));
    return *engine;
}

void DataSyncLogin::ReportState(VizoRuze::DataSyncServerState state)
{
    if (!m_application.object)
        return;
    // Registered on first use: a duplicate instance, which never runs, registers no types.
    VizoRuze::RegisterDataSyncServerStateMetaType();
    RegisterTStringMetaType();
    // The application's slot is found by the argument type names "DataSyncServerState" and "TString".
    const TString noMessage;
    // On the object's own thread this is a direct call; from another thread Qt queues it and
    // copies the arguments, which is why both types are registered above and why pointers to
    // locals are enough.
    QMetaObject::invokeMethod(m_application.object, "OnStateChanged", Qt::AutoConnection,
        QGenericArgument("DataSyncServerState", &state), QGenericArgument("TString", &noMessage));
}

void DataSyncLogin::InvokeApplication(const char *slot)
{
    if (m_application.object)
        QMetaObject::invokeMethod(m_application.object, slot, Qt::AutoConnection);
}

// Tries the existing registration, then the saved records, then the sign-in dialog, and returns at
// the first that applies. The application must supply setUiState, which is called without a test,
// whereas quit may be left empty.
void DataSyncLogin::LoginOnStartup(int32_t &registrationKind)
{
    if (GetRegistrationState(registrationKind)) {
        if (ClientAdmin::IsLiveQueryEnabled(0) && registrationKind != AuthorizationData::AUTHORIZATION_TOKENS) {
            // A password sign-in cannot serve live queries: the user signs in again and the client
            // is registered anew.
            Engine().DeleteSavedCookies();
            InvokeApplication("ShowTrayIcon");
            ShowLoginForRegistration();
            return;
        }
        if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
            Q_EMIT hub->OnClientLoggedIn();
        // The state is set before "OnStarted" is invoked, so the slot already finds it: 1 for an
        // existing registration, 2 below for a sign-in from a saved record.
        m_application.setUiState(1);
        InvokeApplication("OnStarted");
        return;
    }
    if (LoginWithSavedCredentials()) {
        m_application.setUiState(2);
        InvokeApplication("OnStarted");
        if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
            Q_EMIT hub->OnClientLoggedIn();
        return;
    }
    InvokeApplication("ShowTrayIcon");
    m_windows->ShowLoginDialog();
}

// Missing input returns false with no state reported and no error box. The empty site arguments
// with useGivenSite false make Login ask the engine for the user's sites.
bool DataSyncLogin::LoginWithPassword(const QString &email, SecureString::Ptr password)
{
    if (email.isEmpty() || !password || password->isEmpty())
        return false;
    return Login(TString::fromQString(email), *password, TString(), TString(), false);
}

void DataSyncLogin::ReportLoginFailure(const TString &text)
{
    // Set before the state is reported, so that a slot called directly from ReportState already
    // finds IsLoginFailed true.
    m_loginFailed = true;
    ReportState(VizoRuze::kServerStateSignInFailed);
    m_windows->ShowError(text);
}

// Builds the login, settles the site, then either registers this computer or renews the sign-in of
// a registered one. False means a cancelled site choice or a DataSyncException; other exception
// types pass through to the caller.
bool DataSyncLogin::Login(const TString &email, const SecureString &password, const TString &siteUri,
    const TString &siteDisplayName, bool useGivenSite)
{
    m_siteUri = siteUri;
    m_siteDisplayName = siteDisplayName;
    try {
        ClientLoginInformationBuilder builder;
        builder.SetClientName(TSystem::ComputerName())
            .SetUserEmail(email)
            .SetUserName(SecureString::MakeFromCopy(email))
            .SetUserPassword(SecureString::MakeFromCopy(password.Get()));
        const std::shared_ptr<ClientLoginInformation> login = builder.Build();
        IDataSyncClient &engine = Engine();

        if (useGivenSite) {
            login->SetSiteUri(siteUri);
            login->SetSiteDisplayName(siteDisplayName);
        } else {
            // The engine gets a clone of the authorization, so login keeps its own for the
            // registration or renewal below.
            const std::shared_ptr<SiteCollection> sites = engine.GetSites(login->GetAuthorization()->Clone());
            // A null collection counts as 0 sites. With 0 neither branch below runs, and login
            // keeps the site it was built with.
            const std::size_t siteCount = sites ? sites->GetSites().size() : 0;
            if (siteCount == 1) {
                const Site::Ptr &site = sites->GetSites().front();
                m_siteDisplayName = site->GetName();
                login->SetSiteUri(site->GetUri());
                login->SetSiteDisplayName(site->GetName());
            } else if (siteCount > 1) {
                TString chosenUri;
                TString chosenName;
                // A cancelled choice is not a failure: it returns without an error box or a new
                // state.
                if (!m_windows->ChooseSite(SiteListOf(*sites), m_siteDisplayName, chosenUri, chosenName))
                    return false;
                m_siteDisplayName = chosenName;
                login->SetSiteUri(chosenUri);
                login->SetSiteDisplayName(chosenName);
            }
        }

        // A renewal renews a registered client's sign-in; a client that is not registered (a
        // log-out unregistered it) is registered, or the renewal of nothing fails (3.103's click
        // after a log-out asks for a renewal).
        const bool renew = m_reauthenticate && !useGivenSite && engine.IsClientRegistered();
        // A registered client with m_reauthenticate set is renewed, unless the site was given: a
        // saved record passes useGivenSite and so registers.
        if (!renew) {
            Connection connection(login);
            // Each conflict renames login for the next attempt. "DESK" is tried first, "DESK_1"
            // second, and attempt 999 uses "DESK_998". The connection is built once, so the retry
            // relies on it seeing the new name through the shared login.
            for (int attempt = 1; attempt <= kMaxRegistrationAttempts; ++attempt) {
                try {
                    engine.RegisterClient(connection, false);
                    break;
                } catch (const ClientNameConflictException &conflict) {
                    // The last name taken too: the sign-in fails with the conflict's text rather
                    // than report a client that was never registered.
                    if (attempt == kMaxRegistrationAttempts)
                        throw;
                    login->SetClientName(NumberedClientName(attempt));
                } catch (const DataSyncException &failure) {
                    // Any other category is thrown again. A rethrow leaves this inner try
                    // altogether and reaches the outer handler, which reports the failure.
                    if (failure.GetCategory() != kComponentsAlreadyStarted)
                        throw;
                    break;
                }
            }
        } else {
            // The check comes before the update: if it throws, the update is skipped and the
            // engine keeps its former login information.
            engine.CheckSignIn(login->GetAuthorization()->Clone(), login->GetSiteUri());
            engine.UpdateClientLoginInformation(login->GetAuthorization()->Clone());
        }

        // This class declares no such slot. metaObject() is virtual, so a derived class that
        // declares one is found; testing first spares Qt's warning about a missing method.
        if (metaObject()->indexOfMethod("OnDataSourceRefreshCompleted()") >= 0)
            QMetaObject::invokeMethod(this, "OnDataSourceRefreshCompleted", Qt::AutoConnection);
        engine.EnableAutoStart();
        m_loginFailed = false;
        // A cancelled or failed attempt does not get here, so the request stays set and the next
        // try is still treated as a renewal.
        m_reauthenticate = false;
        ReportState(VizoRuze::kServerStateSignedIn);
        return true;
    } catch (const DataSyncException &failure) {
        ReportLoginFailure(FailureText(failure));
        return false;
    }
}

// Unregisters through the service first and falls back to a local log-out when that throws. Both
// paths turn auto-start off and report the signed-out state, so the user ends up signed out even
// when the service could not be told.
void DataSyncLogin::LogoutClient()
{
    Logger::LogInfo(TString(u"Trying to log out of VizoRuze Client application"));
    IDataSyncClient &engine = Engine();
    try {
        engine.UnregisterClient();
        engine.DisableAutoStart();
        m_application.setUiState(0);
        ReportState(VizoRuze::kServerStateSignedOut);
    } catch (const DataSyncException &failure) {
        Logger::LogWarning(TString(u"The hosted service was not told of the log-out: ") + failure.GetMessage());
        // A second failure is dropped on purpose, since the steps after it must still run to
        // complete the log-out on this computer.
        try {
            engine.LogOutAndUnregister();
        } catch (const DataSyncException &) { }
        engine.DisableAutoStart();
        ReportState(VizoRuze::kServerStateSignedOut);
        m_loginFailed = false;
        // Called last, so an override finds the log-out finished and the state already reported.
        OnLogoutNotToldToService(failure);
        return;
    }
    m_loginFailed = false;
}

void DataSyncLogin::Logout()
{
    DismissLoginUi();
    LogoutClient();
}

void DataSyncLogin::QuitApplication()
{
    DismissLoginUi();
    if (m_application.quit)
        m_application.quit();
}

// Closes whichever sign-in windows are open: the browser page and its site chooser, then the
// sign-in dialog and its chooser.
void DataSyncLogin::DismissLoginUi()
{
    // The flag is copied so that the mutex is free before any window is touched. std::mutex is not
    // recursive, and a window callback that reached IsLoginUiActive or EndBrowserLogin on this
    // thread would lock it again.
    bool browserActive = false;
    {
        std::lock_guard<std::mutex> lock(m_loginMutex);
        browserActive = m_browserLoginActive;
    }
    if (browserActive) {
        // Queued, so the page is cancelled from the event loop after this method has returned. The
        // sign-in may have ended by then, which is why DismissSamlLoginDialog tests m_browserPage
        // again.
        if (m_browserPage)
            QMetaObject::invokeMethod(this, "DismissSamlLoginDialog", Qt::QueuedConnection);
        m_windows->RejectSitesDialog();
    }
    if (m_windows->IsLoginDialogVisible()) {
        m_windows->RejectLoginDialog();
        m_windows->RejectSitesDialog();
    }
}

void DataSyncLogin::RefreshSiteInfo()
{
    const std::shared_ptr<ClientLoginInformation> login = Engine().GetClientLoginInformation();
    // Without stored login information the members keep their last values, such as the site name
    // that Login has just set.
    if (!login)
        return;
    m_siteUri = login->GetSiteUri();
    m_siteDisplayName = login->GetSiteDisplayName();
}

// The reference is to a member that each refresh may overwrite; a caller that needs the value for
// longer should copy it.
const TString &DataSyncLogin::GetSiteUri()
{
    RefreshSiteInfo();
    return m_siteUri;
}

const TString &DataSyncLogin::GetSiteDisplayName()
{
    RefreshSiteInfo();
    return m_siteDisplayName;
}

// Prefers the hub's client. Engine() is the fallback and throws when the application has no engine
// either.
bool DataSyncLogin::GetServerAuthenticationMode()
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    IDataSyncClient *engine = hub ? hub->GetDataSyncClient() : nullptr;
    return engine ? engine->QueryServerAuthenticationMode() : Engine().QueryServerAuthenticationMode();
}

void DataSyncLogin::ShowLoginForRegistration()
{
    if (IsUnauthorizedHandlingPending())
        return;
    // Set before the dialog opens, because a browser sign-in started from there passes it to
    // RegisterClient.
    m_forceRegistration = true;
    m_windows->ShowLoginDialog();
}

// A caller that itself holds the mark from BeginUnauthorizedHandling needs always set to true, or
// its own mark would keep the dialog from opening.
void DataSyncLogin::ShowLoginForReauthentication(bool always)
{
    if (IsUnauthorizedHandlingPending() && !always)
        return;
    m_reauthenticate = true;
    m_windows->ShowLoginDialog();
}

void DataSyncLogin::ShowServerLostDialog()
{
    m_windows->ShowServerLostDialog();
}

void DataSyncLogin::ShowLoginError(const TString &message)
{
    m_loginFailed = true;
    ReportState(VizoRuze::kServerStateSignInFailed);
    m_windows->ShowError(message);
}

// Test and set happen under one lock: the first caller gets true and later ones false until
// ClearLoginRequests resets the mark.
bool DataSyncLogin::BeginUnauthorizedHandling()
{
    std::lock_guard<std::mutex> lock(m_loginMutex);
    if (m_unauthorizedPending)
        return false;
    m_unauthorizedPending = true;
    return true;
}

bool DataSyncLogin::IsUnauthorizedHandlingPending()
{
    std::lock_guard<std::mutex> lock(m_loginMutex);
    return m_unauthorizedPending;
}

// Leaves m_reauthenticate alone; a successful Login or LoginWithSavedToken resets that one.
void DataSyncLogin::ClearLoginRequests()
{
    std::lock_guard<std::mutex> lock(m_loginMutex);
    m_forceRegistration = false;
    m_unauthorizedPending = false;
}

// The inner block releases the mutex before the windows are asked, for the same reason as in
// DismissLoginUi.
bool DataSyncLogin::IsLoginUiActive()
{
    {
        std::lock_guard<std::mutex> lock(m_loginMutex);
        if (m_browserLoginActive)
            return true;
    }
    return m_windows->IsLoginDialogVisible();
}

bool DataSyncLogin::IsLoginDialogVisible() const
{
    return m_windows->IsLoginDialogVisible();
}

bool DataSyncLogin::IsClientRegistered()
{
    return Engine().IsClientRegistered();
}

bool DataSyncLogin::GetRegistrationState(int32_t &registrationKind)
{
    return Engine().GetClientRegistrationState(registrationKind);
}

void DataSyncLogin::HandleLoginDialogDismissed()
{
    OnLoginDialogDismissed();
}

// After a false result the caller must not call EndBrowserLogin, since that would clear the flag
// and the page of the sign-in already running.
bool DataSyncLogin::BeginBrowserLogin()
{
    std::lock_guard<std::mutex> lock(m_loginMutex);
    if (m_browserLoginActive)
        return false;
    m_browserLoginActive = true;
    return true;
}

void DataSyncLogin::EndBrowserLogin()
{
    std::lock_guard<std::mutex> lock(m_loginMutex);
    m_browserLoginActive = false;
    m_browserPage.reset();
}

bool DataSyncLogin::ChooseSite(const SignInUi::SiteList &sites, TString &siteUri, TString &siteName, uint32_t messageId)
{
    if (messageId != 0)
        m_windows->ShowWarning(LookupTStr(messageId));
    // Locals take the choice, so a cancelled one leaves the caller's siteUri and siteName as they
    // were.
    TString chosenUri;
    TString chosenName;
    if (!m_windows->ChooseSite(sites, siteUri, chosenUri, chosenName))
        return false;
    siteUri = chosenUri;
    siteName = chosenName;
    return true;
}

// The counter goes up before it is used: 0 gives "DESK_1" and leaves 1. A counter of 999 becomes
// 1000, and the method returns false with clientName unchanged, which tells the engine that no
// names are left.
bool DataSyncLogin::MakeClientName(TString &clientName, int &counter)
{
    ++counter;
    if (counter >= kMaxRegistrationAttempts + 1)
        return false;
    clientName = NumberedClientName(counter);
    return true;
}

bool DataSyncLogin::IsServicePasswordReply(const QNetworkReply &reply) const
{
    const QUrl url = reply.url();
    if (!url.toString().contains(QStringLiteral("sendPassword")))
        return false;
    const QUrl service(
        DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetServiceUrl().toQString());
    return url.scheme() == QStringLiteral("https") && service.scheme() == QStringLiteral("https") &&
        url.host().compare(service.host(), Qt::CaseInsensitive) == 0 && url.port(443) == service.port(443);
}

// Copies the password out of the page when its password post finishes. This works while the page
// still shows the form, since the field is looked up in the current frame. A later matching reply
// replaces the earlier value.
void DataSyncLogin::handleReplyFinished(QNetworkReply *reply)
{
    if (!reply || !m_browserPage || !IsServicePasswordReply(*reply))
        return;
    QWebView *view = m_browserPage->getWebView();
    QWebPage *page = view ? view->page() : nullptr;
    if (!page || !page->currentFrame())
        return;
    QWebElement field = page->currentFrame()->findFirstElement(QStringLiteral("input#password"));
    // The script reads the live "value" property, which holds what was typed; the HTML attribute
    // would give the initial text. If the field is not found the result is an empty string, which
    // LoginClient later rejects.
    TString password = TString::fromQString(field.evaluateJavaScript(QStringLiteral("this.value")).toString());
    m_password = SecureString::Make(password);
}

void DataSyncLogin::DismissSamlLoginDialog()
{
    if (m_browserPage)
        m_browserPage->cancel();
}

// Signs in through a browser page and registers this computer with the connection that results.
// While the engine's SignIn runs, handleReplyFinished stores the password, ChooseSite answers for
// the site, and DismissSamlLoginDialog can cancel the page.
bool DataSyncLogin::LoginClient(QWidget *parent)
{
    if (!BeginBrowserLogin())
        return false;
    // Declared right after BeginBrowserLogin succeeds, so its destructor runs on each return and
    // on exceptions below. It wipes a password still held here before dropping it, then frees the
    // busy flag and the page.
    struct EndOnExit
    {
        DataSyncLogin &login;
        ~EndOnExit()
        {
            if (login.m_password)
                login.m_password->Clear();
            login.m_password.reset();
            login.EndBrowserLogin();
        }
    } endOnExit{*this};
    try {
        IDataSyncClient &engine = Engine();
        // Cookies kept from an earlier sign-in could let the page resume that session instead of
        // asking who signs in.
        engine.DeleteSavedCookies();
        auto page = std::make_shared<BrowserAuthenticationHelper>(
            LookupTStr(kBrowserPageTitle), kDisplayName, parent, 0, 0, ConfiguredCertificateStoreNames());
        {
            // The page is stored and connected before SignIn starts, because the reply handler and
            // the dismissal look for it in m_browserPage while SignIn is still running.
            std::lock_guard<std::mutex> lock(m_loginMutex);
            m_browserPage = page;
        }
        qRegisterMetaType<QNetworkReply *>("QNetworkReply*");
        connect(page.get(), &WebAuthenticationWidget::replyFinished, this, &DataSyncLogin::handleReplyFinished);
        const std::shared_ptr<SAMLConnection> result = engine.SignIn(TSystem::ComputerName(), TString(), page.get(),
            [this](const SignInUi::SiteList &sites, TString &siteUri, TString &siteName, uint32_t messageId) {
                return ChooseSite(sites, siteUri, siteName, messageId);
            });
        // An empty result is treated as a cancellation: it goes to the quiet handler below, with
        // no error box and no failed state.
        if (!result || !result->GetConnection())
            throw CorvaneCancelException();
        Connection &connection = *result->GetConnection();
        const std::shared_ptr<ClientLoginInformation> login = connection.GetClientLoginInformation();
        m_siteDisplayName = result->GetName();
        m_siteUri = login->GetSiteUri();
        AuthorizationData *authorization = login->GetAuthorization();
        if (AuthorizationData::IsUserCredentials(authorization)) {
            // Without the password the page sent, the stored credentials could never sign in.
            if (!m_password || m_password->isEmpty())
                throw DataSyncException(20, LookupTStr(662718052));
            authorization->SetField(AuthorizationData::USER_PASSWORD, std::move(m_password));
        }
        // Names are numbered as in Login: the plain computer name first, then "_1" up to "_998",
        // and a conflict on attempt 999 is reported as a failure.
        for (int attempt = 1; attempt <= kMaxRegistrationAttempts; ++attempt) {
            try {
                engine.RegisterClient(connection, m_forceRegistration);
                break;
            } catch (const ClientNameConflictException &) {
                if (attempt == kMaxRegistrationAttempts)
                    throw;
                login->SetClientName(NumberedClientName(attempt));
            }
        }
        engine.EnableAutoStart();
        m_loginFailed = false;
        ReportState(VizoRuze::kServerStateSignedIn);
        return true;
    } catch (const CorvaneCancelException &) {
        // A cancelled sign-in and a missing site return quietly. These handlers must stay ahead of
        // the DataSyncException one, as handlers are tried in order.
        return false;
    } catch (const SiteRequiredException &) {
        return false;
    } catch (const DataSyncException &failure) {
        ReportLoginFailure(FailureText(failure));
        return false;
    }
}

// Signs in from a stored token without a page, yet holds the browser flag, so it returns false at
// once while a browser sign-in is open.
bool DataSyncLogin::LoginWithSavedToken(const WorkgroupConnection::OnlineCredential &record)
{
    if (!BeginBrowserLogin())
        return false;
    struct EndOnExit
    {
        DataSyncLogin &login;
        ~EndOnExit() { login.EndBrowserLogin(); }
    } endOnExit{*this};
    try {
        IDataSyncClient &engine = Engine();
        engine.DeleteSavedCookies();
        int counter = 0;
        // The counter is captured by reference to carry on from one name request to the next:
        // "_1", then "_2". The callback must therefore not be used after this call returns.
        const std::shared_ptr<SAMLConnection> result = engine.SignInWithRefreshToken(TSystem::ComputerName(), record,
            [this, &counter](TString &clientName) { return MakeClientName(clientName, counter); });
        // A record the engine cannot use signs nobody in.
        if (!result || !result->GetConnection())
            return false;
        m_siteDisplayName = record.m_displayName;
        m_siteUri = result->GetConnection()->GetClientLoginInformation()->GetSiteUri();
        engine.EnableAutoStart();
        m_loginFailed = false;
        ReportState(VizoRuze::kServerStateSignedIn);
        m_reauthenticate = false;
        return true;
    } catch (const DataSyncException &failure) {
        ShowLoginError(FailureText(failure));
        return false;
    }
}

// Reads the saved records into a queue and tries them in turn until one signs in. Each failing
// attempt may show its own error box before the next record is tried.
bool DataSyncLogin::LoginWithSavedCredentials()
{
    const TString serviceUrl = DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetServiceUrl();
    using Entry = std::pair<std::shared_ptr<WorkgroupConnection::OnlineCredential>, TString>;
    // The earliest time stamp first; records of equal time keep the order they were read in.
    struct Later
    {
        // std::priority_queue keeps the greatest element on top, so the comparison is reversed to
        // bring up the earliest. Records read as 10:00, 09:00, 09:00 come out as the second, the
        // third, then the first.
        bool operator()(const std::pair<Entry, std::size_t> &left, const std::pair<Entry, std::size_t> &right) const
        {
            const QDateTime &leftTime = left.first.first->m_timeStamp;
            const QDateTime &rightTime = right.first.first->m_timeStamp;
            if (leftTime != rightTime)
                return leftTime > rightTime;
            return left.second > right.second;
        }
    };
    std::priority_queue<std::pair<Entry, std::size_t>, std::vector<std::pair<Entry, std::size_t>>, Later> records;
    std::size_t readOrder = 0;
    const bool read = WorkgroupConnection::ReadOnlineCredentialInfo(serviceUrl,
        [&records, &readOrder](
            const std::shared_ptr<WorkgroupConnection::OnlineCredential> &record, const TString &key) {
            records.push({Entry(record, key), readOrder++});
        });
    bool signedIn = false;
    // When reading fails the loop is skipped, even if some records had already been queued.
    while (read && !signedIn && !records.empty()) {
        // Copied before pop, which destroys the queue's element; the shared pointer in the copy
        // keeps record valid for the rest of the pass.
        const Entry entry = records.top().first;
        records.pop();
        const WorkgroupConnection::OnlineCredential &record = *entry.first;
        if (record.m_hasUserCredentials) {
            // A record without a user name or password is passed over and stays in the store.
            if (record.m_userName.isEmpty() || record.m_password.isEmpty())
                continue;
            const SecureString::Ptr password = SecureString::MakeFromCopy(record.m_password);
            // The record names its site, so Login neither fetches the site list nor opens the
            // chooser.
            signedIn = Login(record.m_userName, *password, record.m_siteUri, record.m_displayName, true);
        } else {
            signedIn = LoginWithSavedToken(record);
        }
        // Removed after success alone, so that a record that failed, perhaps for want of a
        // connection, can be tried again at a later start.
        if (signedIn)
            WorkgroupConnection::RemoveOnlineCredentialInfo(serviceUrl, entry.second);
    }
    return signedIn;
}
