/*
 * Answers questions about the operating system, the process and the calling thread through POSIX,
 * Linux and Qt calls. The sleep, the 64-bit answer and the module folder can each be replaced by a
 * process-wide test override, which is looked up on every call before the real answer is used. The
 * overrides are guarded by a mutex or held in an atomic, so one thread may set them while another
 * reads.
 */
#include "platform/corcore/TSystem.h"

#include "platform/corcore/FileUtils.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex &SleepMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(std::uint32_t)> &TestSleep()
{
    static std::function<void(std::uint32_t)> sleep;
    return sleep;
}

} // namespace

void TSystem::Sleep(std::uint32_t milliseconds)
{
    std::function<void(std::uint32_t)> sleep;
    {
        std::lock_guard<std::mutex> lock(SleepMutex());
        // Copied out so that the replacement runs without the lock: it may take long, or call
        // SetSleepForTesting itself, which would otherwise deadlock.
        sleep = TestSleep();
    }
    if (sleep) {
        sleep(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TSystem::SetSleepForTesting(std::function<void(std::uint32_t milliseconds)> sleep)
{
    std::lock_guard<std::mutex> lock(SleepMutex());
    TestSleep() = std::move(sleep);
}

namespace {

// -1 means no override; 0 and 1 are the forced answers false and true.
std::atomic<int> g_osIs64BitForTesting{-1};

} // namespace

bool TSystem::OSIs64Bit()
{
    const int forced = g_osIs64BitForTesting.load();
    if (forced >= 0)
        return forced == 1;
    return sizeof(void *) == 8;
}

void TSystem::SetOSIs64BitForTesting(std::optional<bool> is64Bit)
{
    g_osIs64BitForTesting.store(is64Bit ? (*is64Bit ? 1 : 0) : -1);
}

bool TSystem::IsDesktopMainThread()
{
    // Before the application object exists no thread counts as the main one.
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

std::uint64_t TSystem::ThreadID()
{
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}

TString TSystem::ComputerName()
{
    // The extra byte stays zero, so the text is terminated even if gethostname cuts a long name
    // off.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return TString();
    std::string text(name);
    // "build7.lan" becomes "build7"; a name without a dot is kept whole.
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos)
        text.resize(dot);
    return TString::fromUtf8(text);
}

TString TSystem::Local8BitEncoding()
{
    return TString(u"UTF-8");
}

TString TSystem::EnvironmentString(const TString &name, const TString &defaultValue)
{
    const char *value = ::getenv(name.toUtf8().c_str());
    return value ? TString::fromUtf8(value) : defaultValue;
}

bool TSystem::SetEnvironmentString(const TString &name, const TString &value)
{
    if (name.empty() || name.contains(u'='))
        return false;
    // The last argument, 1, makes setenv overwrite a variable that is already set.
    return ::setenv(name.toUtf8().c_str(), value.toUtf8().c_str(), 1) == 0;
}

namespace {

std::mutex s_moduleDirectoryMutex;
TPath s_moduleDirectoryForTesting;

} // namespace

void SetModuleDirectoryForTesting(const TPath &folder)
{
    std::lock_guard<std::mutex> lock(s_moduleDirectoryMutex);
    s_moduleDirectoryForTesting = folder;
}

TPath GetModuleDirectory(const void *)
{
    {
        std::lock_guard<std::mutex> lock(s_moduleDirectoryMutex);
        if (!s_moduleDirectoryForTesting.IsEmpty())
            return s_moduleDirectoryForTesting;
    }
    // Our modules are linked into the program: every module's folder is the program's.
    std::error_code error;
    // The link /proc/self/exe names the running program's file. If it cannot be read, the result
    // is an empty path and no exception.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? TPath() : TPath(program.parent_path());
}

TPath ExecutablePath()
{
    return GetModuleDirectory(nullptr);
}

bool DirectoryExistsProg(const TPath &folder)
{
    return DirectoryExists(folder);
}
