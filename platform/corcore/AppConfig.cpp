/*
 * Keeps the process's settings in one shared object, which threads may read and change at the same
 * time. Values go in and out as copies under a single mutex, so a caller holds a consistent value
 * of its own, but two calls in a row may see different states. The log folder, the installation
 * root and the routing id are worked out from the process's surroundings on every read until a
 * setter supplies them.
 */
#include "platform/corcore/AppConfig.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

// An unset variable and one set to nothing both give an empty path, so LogGetDefaultDir needs a
// single test before it turns to the next variable.
TPath FromEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    return (value && *value) ? TPath(TString(value)) : TPath();
}

} // namespace

AppConfig &AppConfig::GetInstance()
{
    static AppConfig instance;
    return instance;
}

// With no folder set and only HOME present as /home/user, the result is
// /home/user/.local/state/Corvane/Logs. CORSYNC_LOG_DIR is returned as it stands, with nothing
// appended. When none of the three variables gives a folder the path is empty, and callers must be
// ready for that.
TPath AppConfig::LogGetDefaultDir() const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The optional tells a folder that was set from none at all: even an empty path, once set,
        // is returned here without asking the environment.
        if (m_logDefaultDir)
            return *m_logDefaultDir;
    }
    TPath folder = FromEnvironment("CORSYNC_LOG_DIR");
    if (!folder.IsEmpty())
        return folder;
    folder = FromEnvironment("XDG_STATE_HOME");
    if (folder.IsEmpty()) {
        folder = FromEnvironment("HOME");
        if (folder.IsEmpty())
            return TPath();
        folder.Append(TPath(u".local/state"));
    }
    return folder.Append(TPath(u"Corvane/Logs"));
}

void AppConfig::SetLogDefaultDir(const TPath &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logDefaultDir = folder;
}

void AppConfig::ResetLogDefaultDir()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only this brings the environment lookup back; setting an empty path would not.
    m_logDefaultDir.reset();
}

TPath AppConfig::GetUserRepositoryDir() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_userRepositoryDir;
}

void AppConfig::SetUserRepositoryDir(const TPath &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_userRepositoryDir = folder;
}

namespace {

// T is deduced from the member and from the value, so the two types must match exactly; that is
// why setters of optional members wrap their argument first. The copy is made for the parameter,
// before the lock, and is only moved under it. The mutex is not recursive, so the caller must not
// hold it.
template<typename T>
void Store(std::mutex &mutex, T &member, T value)
{
    std::lock_guard<std::mutex> lock(mutex);
    member = std::move(value);
}

// The returned copy is complete before the guard releases the mutex, so no Store can change the
// member halfway through.
template<typename T>
T Load(std::mutex &mutex, const T &member)
{
    std::lock_guard<std::mutex> lock(mutex);
    return member;
}

} // namespace

void AppConfig::SetBuildType(int buildType)
{
    Store(m_mutex, m_buildType, buildType);
}
int AppConfig::GetBuildType() const
{
    return Load(m_mutex, m_buildType);
}
void AppConfig::SetTestMode(bool testMode)
{
    Store(m_mutex, m_testMode, testMode);
}
bool AppConfig::IsTestMode() const
{
    return Load(m_mutex, m_testMode);
}

void AppConfig::SetUnitTestFlag(bool unitTest)
{
    Store(m_mutex, m_unitTestFlag, unitTest);
}

bool AppConfig::GetUnitTestFlag() const
{
    return Load(m_mutex, m_unitTestFlag);
}
void AppConfig::SetCorvaneSupportPath(const TPath &folder)
{
    Store(m_mutex, m_corvaneSupportPath, folder);
}
TPath AppConfig::GetCorvaneSupportPath() const
{
    return Load(m_mutex, m_corvaneSupportPath);
}
void AppConfig::SetAllowAltPathsFlag(bool allow)
{
    Store(m_mutex, m_allowAltPaths, allow);
}
bool AppConfig::GetAllowAltPathsFlag() const
{
    return Load(m_mutex, m_allowAltPaths);
}
void AppConfig::SetUseProxyCredential(bool use)
{
    Store(m_mutex, m_useProxyCredential, use);
}
bool AppConfig::GetUseProxyCredential() const
{
    return Load(m_mutex, m_useProxyCredential);
}
void AppConfig::SetProxyUsername(const TString &userName)
{
    Store(m_mutex, m_proxyUsername, userName);
}
TString AppConfig::GetProxyUsername() const
{
    return Load(m_mutex, m_proxyUsername);
}
void AppConfig::SetProxyPassword(const TString &password)
{
    // One lock covers the overwriting and the assignment; with two, a reader could get a password
    // of zeros in between.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fill(m_proxyPassword.begin(), m_proxyPassword.end(), u'\0');
    m_proxyPassword = password;
}
TString AppConfig::GetProxyPassword() const
{
    return Load(m_mutex, m_proxyPassword);
}
void AppConfig::SetIsInteractive(bool interactive)
{
    Store(m_mutex, m_interactive, interactive);
}
bool AppConfig::IsInteractive() const
{
    return Load(m_mutex, m_interactive);
}
void AppConfig::SetAppOptions(const AppOptions::Map &options)
{
    Store(m_mutex, m_appOptions, options);
}
AppOptions::Map AppConfig::GetAppOptions() const
{
    return Load(m_mutex, m_appOptions);
}
int AppConfig::GetDesktopProcessType() const
{
    return Load(m_mutex, m_desktopProcessType);
}
bool AppConfig::IsDesktop() const
{
    return GetDesktopProcessType() != 0;
}
void AppConfig::SetDriverDebug(bool driverDebug)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_driverDebug = driverDebug;
}

bool AppConfig::GetDriverDebug() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_driverDebug;
}

void AppConfig::SetIsServer(bool server)
{
    Store(m_mutex, m_server, server);
}
bool AppConfig::IsServer() const
{
    return Load(m_mutex, m_server);
}
void AppConfig::SetIsExternalProtocolServer(bool external)
{
    Store(m_mutex, m_externalProtocolServer, external);
}
bool AppConfig::GetIsExternalProtocolServer() const
{
    return Load(m_mutex, m_externalProtocolServer);
}
void AppConfig::SetVuvirExtractQueryingEnabled(bool enabled)
{
    Store(m_mutex, m_vuvirExtractQueryingEnabled, enabled);
}
bool AppConfig::IsVuvirExtractQueryingEnabled() const
{
    return Load(m_mutex, m_vuvirExtractQueryingEnabled);
}
void AppConfig::SetRepositoryLanguage(const TString &language)
{
    Store(m_mutex, m_repositoryLanguage, language);
}
TString AppConfig::GetRepositoryLanguage() const
{
    return Load(m_mutex, m_repositoryLanguage);
}
void AppConfig::SetInstallRootDir(const TPath &folder)
{
    Store(m_mutex, m_installRootDir, std::optional<TPath>(folder));
}

TString AppConfig::GetServerRoutingId() const
{
    // A set id is used even when it is empty; without one, process 4321 gives "4321".
    const std::optional<TString> routingId = Load(m_mutex, m_serverRoutingId);
    return routingId ? *routingId : TString::number(static_cast<long long>(getpid()));
}

void AppConfig::SetServerRoutingId(const TString &routingId)
{
    Store(m_mutex, m_serverRoutingId, std::optional<TString>(routingId));
}

TString AppConfig::GetAppTitle(int buildType)
{
    switch (buildType) {
    case 0:
        return TString(u"Corvane Desktop");
    case 1:
        return TString(u"Corvane Online Sync Client");
    default:
        return TString(u"Corvane");
    }
}

void AppConfig::SetDesktopProcessType(int processType, std::function<void()> mainThreadFunction)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_desktopProcessType = processType;
    m_desktopMainThreadFunction = std::move(mainThreadFunction);
}

TPath AppConfig::GetInstallRootDir() const
{
    const std::optional<TPath> folder = Load(m_mutex, m_installRootDir);
    if (folder)
        return *folder;
    std::error_code error;
    // The error code keeps a failed read of the link from throwing; the caller gets an empty path
    // instead.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return TPath();
    // The first step drops the program's name, the second its folder: /opt/app/bin/prog gives
    // /opt/app.
    return TPath(program.parent_path().parent_path());
}
