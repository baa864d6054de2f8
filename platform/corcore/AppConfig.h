#pragma once

#include "platform/corcore/AppOptions.h"
#include "platform/corsys/TPath.h"

#include <functional>
#include <mutex>
#include <optional>

// The platform's process configuration. Folders that tests must control are settable, so that a
// test never writes into the real user's folders.
class AppConfig
{
public:
    static AppConfig &GetInstance();

    // $CORSYNC_LOG_DIR, else $XDG_STATE_HOME/Corvane/Logs, else ~/.local/state/Corvane/Logs, unless set.
    TPath LogGetDefaultDir() const;
    void SetLogDefaultDir(const TPath &folder);
    void ResetLogDefaultDir();

    // The user's repository folder, where the client keeps its data folder. Set at start-up by the
    // repository initialisation (and by tests); empty until then.
    TPath GetUserRepositoryDir() const;
    void SetUserRepositoryDir(const TPath &folder);

    // The start-up configuration of the process (set once by the program's entry, read from any
    // thread afterwards).
    void SetBuildType(int buildType);
    int GetBuildType() const;
    void SetTestMode(bool testMode);
    bool IsTestMode() const;
    // The process runs the platform's unit tests: writers leave out what differs between machines
    // (driver choices, empty character sets), so that written documents compare with stored ones.
    void SetUnitTestFlag(bool unitTest);
    bool GetUnitTestFlag() const;
    void SetCorvaneSupportPath(const TPath &folder);
    TPath GetCorvaneSupportPath() const;
    // Whether client libraries may also be looked for in the platform's support folder, beside the
    // program's own; off unless set.
    void SetAllowAltPathsFlag(bool allow);
    bool GetAllowAltPathsFlag() const;
    void SetUseProxyCredential(bool use);
    bool GetUseProxyCredential() const;
    // The credentials for the proxy in use; a replaced password is wiped.
    void SetProxyUsername(const TString &userName);
    TString GetProxyUsername() const;
    void SetProxyPassword(const TString &password);
    TString GetProxyPassword() const;
    void SetIsInteractive(bool interactive);
    bool IsInteractive() const;
    // The application options; a copy, so that a reader never sees them change under it.
    void SetAppOptions(const AppOptions::Map &options);
    AppOptions::Map GetAppOptions() const;
    // "Corvane Desktop" for build type 0, "Corvane Online Sync Client" for 1, else "Corvane".
    static TString GetAppTitle(int buildType);
    // A desktop process type other than 0 makes the process a desktop one; the function is the
    // desktop's main-thread routine, kept for the platform's own use.
    void SetDesktopProcessType(int processType, std::function<void()> mainThreadFunction);
    int GetDesktopProcessType() const;
    bool IsDesktop() const;
    // A server process (the platform's own data server executable); false in the sync client.
    void SetIsServer(bool server);
    bool IsServer() const;
    // The driver-debug switch: connectors that can guard and trace their client libraries do so
    // while it is on. Off unless set.
    void SetDriverDebug(bool driverDebug);
    bool GetDriverDebug() const;
    // A process that serves protocols to other processes; its catalogue queries are not cached.
    void SetIsExternalProtocolServer(bool external);
    bool GetIsExternalProtocolServer() const;
    void SetVuvirExtractQueryingEnabled(bool enabled);
    bool IsVuvirExtractQueryingEnabled() const;
    void SetRepositoryLanguage(const TString &language);
    TString GetRepositoryLanguage() const;
    // The installation's root: the folder above the program's folder, unless set.
    TPath GetInstallRootDir() const;
    void SetInstallRootDir(const TPath &folder);
    // The routing id of this process's data server, which its sessions' context ids end with: the
    // process id in base 10, unless set.
    TString GetServerRoutingId() const;
    void SetServerRoutingId(const TString &routingId);

private:
    AppConfig() = default;

    mutable std::mutex m_mutex;
    std::optional<TPath> m_logDefaultDir;
    TPath m_userRepositoryDir;
    int m_buildType = 0;
    bool m_driverDebug = false;
    bool m_testMode = false;
    bool m_unitTestFlag = false;
    TPath m_corvaneSupportPath;
    bool m_allowAltPaths = false;
    bool m_useProxyCredential = false;
    TString m_proxyUsername;
    TString m_proxyPassword;
    bool m_interactive = true;
    AppOptions::Map m_appOptions;
    int m_desktopProcessType = 0;
    std::function<void()> m_desktopMainThreadFunction;
    bool m_server = false;
    bool m_externalProtocolServer = false;
    bool m_vuvirExtractQueryingEnabled = false;
    TString m_repositoryLanguage;
    std::optional<TPath> m_installRootDir;
    std::optional<TString> m_serverRoutingId;
};
