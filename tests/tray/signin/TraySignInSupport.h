#pragma once

#include "platform/corsys/TString.h"
#include "tray/signin/DataSyncLogin.h"
#include "tray/signin/SignInUi.h"

#include "tests/sync/engine/EngineTestSupport.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CorTest {

// Unqualified, so that the slot reads "OnStateChanged(DataSyncServerState,TString)" as the
// application's does.
using VizoRuze::DataSyncServerState;

// The application object as the controller sees it: the slots it invokes by name, recorded.
class RecordingApplication : public QObject
{
    Q_OBJECT

public:
    std::vector<int> states;
    int started = 0;
    int trayShown = 0;
    std::vector<int> uiStates;
    int quits = 0;

public Q_SLOTS:
    void OnStateChanged(DataSyncServerState state, TString message)
    {
        states.push_back(state);
        (void)message;
    }
    void OnStarted() { ++started; }
    void ShowTrayIcon() { ++trayShown; }
};

// What the scripted windows were asked to show, and how they answer the sites dialog.
struct WindowLog
{
    int loginShown = 0;
    bool loginVisible = false;
    int loginRejected = 0;
    int serverLostShown = 0;
    std::vector<TString> errors;
    std::vector<TString> warnings;
    std::vector<SignInUi::SiteList> offeredSites;
    std::vector<TString> preselected;
    int sitesRejected = 0;
    // Picks the site (URI, name) or cancels; by default the first site offered.
    std::function<bool(const SignInUi::SiteList &, TString &, TString &)> chooseSite;
    // Runs when the sign-in dialog is shown (the dialog's browser sign-in, for example).
    std::function<void()> onShowLogin;
};

class ScriptedWindows : public SignInUi
{
public:
    explicit ScriptedWindows(std::shared_ptr<WindowLog> log) : m_log(std::move(log)) { }

    void ShowLoginDialog() override
    {
        ++m_log->loginShown;
        m_log->loginVisible = true;
        if (m_log->onShowLogin)
            m_log->onShowLogin();
    }
    bool IsLoginDialogVisible() const override { return m_log->loginVisible; }
    void RejectLoginDialog() override
    {
        ++m_log->loginRejected;
        m_log->loginVisible = false;
    }
    void ShowServerLostDialog() override { ++m_log->serverLostShown; }
    void ShowError(const TString &text) override { m_log->errors.push_back(text); }
    void ShowWarning(const TString &text) override { m_log->warnings.push_back(text); }
    bool ChooseSite(const SiteList &sites, const TString &preselectedName, TString &siteUri, TString &siteName) override
    {
        m_log->offeredSites.push_back(sites);
        m_log->preselected.push_back(preselectedName);
        if (m_log->chooseSite)
            return m_log->chooseSite(sites, siteUri, siteName);
        siteUri = sites.front().first;
        siteName = sites.front().second;
        return true;
    }
    void RejectSitesDialog() override { ++m_log->sitesRejected; }
    bool IsSitesDialogRunning() const override { return false; }

private:
    std::shared_ptr<WindowLog> m_log;
};

// The engine over the stand-in and a controller over it with recorded windows and application.
class SignInEnvironment
{
public:
    // With dialogs, the controller shows the tray's own dialogs in place of the scripted windows.
    explicit SignInEnvironment(uint32_t clientMode = 1, bool dialogs = false);
    ~SignInEnvironment();

    // A new controller over the same engine, as a new start of the program makes it.
    void MakeLogin(bool dialogs);

    // A user of one site (made in the stand-in's model), and the site.
    static constexpr char kSoloUser[] = "solo.user@example.com";
    static constexpr char kSoloPassword[] = "Solo-Pass-7";
    static constexpr char kSoloSite[] = "solo";
    static constexpr char kSoloSiteName[] = "Solo";
    void AddSoloUser();
    // Takes the agent names "<computer>", "<computer>_1", … for the first count names, as another
    // computer of the same name would have.
    void TakeClientNames(const std::string &siteUri, int count);
    // The REST list of the user's sites answers these (URI, name) pairs once.
    void ScriptSites(const std::vector<std::pair<std::string, std::string>> &sites);

    std::string ComputerName() const;
    std::string ServiceUrl();

    EngineEnvironment engine;
    RecordingApplication application;
    std::shared_ptr<WindowLog> windows = std::make_shared<WindowLog>();
    std::unique_ptr<DataSyncLogin> login;
};

} // namespace CorTest
