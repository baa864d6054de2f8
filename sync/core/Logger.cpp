/*
 * Opens the platform log for the sync core and passes lines to it with the session and site in
 * front. Init must come first: it stores the path and settings, then creates the single instance,
 * whose constructor opens the log and raises the open flag. From then on Log tests that flag,
 * formats the text and hands it over; closing lowers the flag, and later lines are dropped. The
 * settings are not locked, whereas the prefix texts have a mutex of their own.
 */
#include "sync/core/Logger.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/LanguageCode.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "sync/core/ExceptionFactory.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace VizoRuze {

namespace {

const char16_t kSourceFile[] = u"modules/hosted/datasync/main/Logger";

struct LoggerState
{
    TPath logFilePath;
    TString minimalSeverity;
    TString detail;
    // The last member is destroyed first: ~Logger calls Close, which still reads logFilePath.
    std::unique_ptr<Logger> instance;
};

LoggerState &State()
{
    static LoggerState state;
    return state;
}

// Set with release once the log is open and read with acquire, so a thread that sees true also
// sees the finished opening.
std::atomic<bool> s_open{false};

// Guards the prefix texts: a sign-in replaces them while other threads format lines.
std::shared_mutex &PrefixMutex()
{
    static std::shared_mutex mutex;
    return mutex;
}

TString &SessionId()
{
    static TString sessionId;
    return sessionId;
}

TString &SiteName()
{
    static TString siteName;
    return siteName;
}

} // namespace

void Logger::Init(const TString &fileName, const TString &minimalSeverity, const TString &detail)
{
    LoggerState &state = State();
    if (!state.logFilePath.IsEmpty())
        ThrowLogicException(TString(kSourceFile), __LINE__, TString(u"s_logFilePath.empty()"));
    // Stored before GetInstance, because the constructor refuses an empty path and Open takes all
    // three settings from the state.
    state.logFilePath = GetLogFilePath(fileName);
    state.minimalSeverity = minimalSeverity;
    state.detail = detail;
    GetInstance();
}

TPath Logger::GetLogFilePath(const TString &fileName)
{
    TPath path = AppConfig::GetInstance().LogGetDefaultDir();
    path.Append(TPath(u"CorSyncClient"));
    path.Append(TPath(fileName));
    return path;
}

Logger &Logger::GetInstance()
{
    // The first call comes from Init on the main thread, before any worker exists.
    LoggerState &state = State();
    if (!state.instance)
        state.instance.reset(new Logger());
    return *state.instance;
}

Logger::Logger()
{
    if (State().logFilePath.IsEmpty())
        ThrowLogicException(TString(kSourceFile), __LINE__, TString(u"!s_logFilePath.empty()"));
    Open();
}

Logger::~Logger()
{
    Close();
}

void Logger::Open()
{
    const LoggerState &state = State();
    CreateDirectoryRecursively(state.logFilePath.Parent());
    LogImpl &log = LogImpl::Get();
    log.Open(state.logFilePath);
    log.SetMinimalAcceptedSeverity(state.minimalSeverity);
    log.SetDetail(state.detail);
    LanguageCode language;
    language.SetLanguageCode(LanguageCode::GetUILanguageCode().GetISOString(), false);
    log.WriteHeader(language.GetLCID());
    s_open.store(true, std::memory_order_release);
}

void Logger::Close()
{
    if (State().logFilePath.IsEmpty())
        return;
    LogImpl::Get().Close();
    s_open.store(false, std::memory_order_release);
}

void Logger::CloseLog()
{
    GetInstance().Close();
}

void Logger::Log(TLog::Severity severity, const TString &text)
{
    if (!s_open.load(std::memory_order_acquire))
        return;
    LogMessage(severity, FormatMessage(text));
}

void Logger::LogDetail(LogDetail::LogDetailEnums kind, const TString &text)
{
    LogDetailMsg(kind, text, false);
}

void Logger::SetSessionContext(const TString &sessionId, const TString &siteName)
{
    // Both texts change under one exclusive lock, so no line pairs a new session with an old site.
    std::unique_lock<std::shared_mutex> lock(PrefixMutex());
    SessionId() = sessionId;
    SiteName() = siteName;
}

TString Logger::FormatMessage(const TString &text)
{
    std::shared_lock<std::shared_mutex> lock(PrefixMutex());
    // Without a session the site is left out too. Session "s1" with site "north" turns "done" into
    // "[sessionId=s1 site=north] done".
    if (SessionId().isEmpty())
        return text;
    if (SiteName().isEmpty())
        return TFormatString(u"[sessionId=%1] %2").arg(SessionId()).arg(text);
    return TFormatString(u"[sessionId=%1 site=%2] %3").arg(SessionId()).arg(SiteName()).arg(text);
}

void Logger::ResetForTesting()
{
    LoggerState &state = State();
    // Destroying the instance runs Close, which does nothing once the path is empty, so the path
    // is cleared only afterwards.
    state.instance.reset();
    LogImpl::Get().Close();
    s_open.store(false, std::memory_order_release);
    state.logFilePath = TPath();
    state.minimalSeverity.clear();
    state.detail.clear();
    std::unique_lock<std::shared_mutex> lock(PrefixMutex());
    SessionId().clear();
    SiteName().clear();
}

void CreateDirectoryRecursively(const TPath &folder)
{
    if (folder.IsEmpty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(10, 84);
    if (DirectoryExists(folder))
        return;
    // Climbs until a folder exists, then creates on the way back: when only a exists, a/b/c
    // creates a/b and then a/b/c. If the path runs empty first, the exception above ends the
    // recursion.
    CreateDirectoryRecursively(folder.Parent());
    CreateDirectory(folder);
}

} // namespace VizoRuze
