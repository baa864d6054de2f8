/*
 * Offers process, token and shell calls in the style of Windows on top of Linux system calls.
 * OpenProcess and OpenProcessToken put objects into one table and hand out their addresses as
 * handles; the other calls look a handle up there before using it, and CloseHandle takes it out
 * and deletes the object. Programs are started through CreateProcess, which both ShellExecute
 * functions use. Errors travel in errno, read through GetLastError, except that CreateProcess
 * returns its error number. Module paths and elevation can be replaced for tests, under a mutex of
 * their own.
 */
#include "platform/os/ProcessApi.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char **environ;

namespace Os {

namespace {

// The common base of what a handle can point to. The virtual destructor lets CloseHandle delete an
// object without knowing its type, and makes the dynamic_cast in Lookup possible.
class HandleObject
{
public:
    virtual ~HandleObject() = default;
};

// Holds a pidfd where the kernel has them: waits and signals then reach the process that was
// opened, never a later one that reused its id.
class ProcessObject : public HandleObject
{
public:
    // If the kernel gives no pidfd, m_pidfd is negative and the users of this object fall back to
    // the plain process id.
    explicit ProcessObject(ProcessId process)
        : m_process(process), m_pidfd(static_cast<int>(::syscall(SYS_pidfd_open, process, 0)))
    { }
    ~ProcessObject() override
    {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    ProcessId GetProcessId() const { return m_process; }
    int GetPidfd() const { return m_pidfd; }

private:
    ProcessId m_process;
    int m_pidfd;
};

// Carries no data: its type alone marks the handle as a token. GetTokenInformation works out the
// elevation anew at each call.
class TokenObject : public HandleObject
{ };

// A fixed value that is never in the handle table. Functions that accept it must test for it
// before Lookup, which would not find it.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct HandleTable
{
    std::mutex mutex;
    std::set<HANDLE> handles;
};

// Created at first use, so it is ready even for calls made while other static objects are being
// set up.
HandleTable &Handles()
{
    static HandleTable table;
    return table;
}

// Ownership passes to the table here; CloseHandle is the one place that takes it back, so a handle
// that is not closed keeps its object.
HANDLE Register(std::unique_ptr<HandleObject> object)
{
    HandleTable &table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    HANDLE handle = object.release();
    table.handles.insert(handle);
    return handle;
}

// Null for an unknown handle and for one of another type, such as a token passed where a process
// is wanted. Membership is tested first because the cast reads the object, which must not happen
// with a stale or made-up value. The lock covers only the lookup: the caller must not let the
// handle be closed while it uses the result.
template<typename T>
T *Lookup(HANDLE handle)
{
    HandleTable &table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.handles.count(handle) == 0)
        return nullptr;
    return dynamic_cast<T *>(static_cast<HandleObject *>(handle));
}

// Guards both test replacements below; their accessors do not lock, so callers hold this mutex
// around them.
std::mutex &SeamMutex()
{
    static std::mutex mutex;
    return mutex;
}

ModulePathSource &TestModulePathSource()
{
    static ModulePathSource source;
    return source;
}

std::optional<ElevationStandIn> &TestElevation()
{
    static std::optional<ElevationStandIn> elevation;
    return elevation;
}

bool SystemModulePath(ProcessId process, TString *path)
{
    // Process 0 stands for the calling process.
    const std::string link = process == 0 ? std::string("/proc/self/exe") : "/proc/" + std::to_string(process) + "/exe";
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error) {
        SetLastError(error.value());
        return false;
    }
    *path = TString::fromUtf8(target.string());
    return true;
}

bool ModulePath(ProcessId process, TString *path)
{
    // The source is copied and called after the mutex is released, so it may itself call functions
    // that take this mutex.
    ModulePathSource source;
    {
        std::lock_guard<std::mutex> lock(SeamMutex());
        source = TestModulePathSource();
    }
    return source ? source(process, path) : SystemModulePath(process, path);
}

// Returns the length without the null when the path fits, or size itself when it was cut. For
// "/bin", a buffer of 5 gets the whole path and the result is 4; a buffer of 4 gets "/bi" and a
// null, and the result is also 4. Only the last error tells the two apart, which is why success
// sets it to 0.
uint32_t CopyPath(const TString &path, char16_t *buffer, uint32_t size)
{
    if (size == 0) {
        SetLastError(kErrorInsufficientBuffer);
        return 0;
    }
    if (path.size() >= size) {
        std::copy(path.begin(), path.begin() + (size - 1), buffer);
        buffer[size - 1] = 0;
        SetLastError(kErrorInsufficientBuffer);
        return size;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    SetLastError(0);
    return static_cast<uint32_t>(path.size());
}

uint32_t ModuleFileName(ProcessId process, char16_t *buffer, uint32_t size)
{
    TString path;
    if (!ModulePath(process, &path))
        return 0;
    return CopyPath(path, buffer, size);
}

ElevationStandIn CurrentElevation()
{
    {
        std::lock_guard<std::mutex> lock(SeamMutex());
        if (TestElevation())
            return *TestElevation();
    }
    ElevationStandIn elevation;
    const char *flag = std::getenv("CORSYNC_ELEVATED");
    elevation.elevated = ::geteuid() == 0 || (flag && std::strcmp(flag, "1") == 0);
    return elevation;
}

bool IsProgramFile(const std::string &path)
{
    struct stat status
    { };
    // The regular-file test is needed because folders usually carry the execute bit too.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool LooksLikeAddress(const TString &text)
{
    const size_t scheme = text.find(u"://");
    return scheme != TString::npos && scheme > 0;
}

// Reaps the child so that it leaves no zombie; the opener's outcome is not waited for.
void ReapInBackground(pid_t child)
{
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
}

// Atomic because it is read and set without SeamMutex.
std::atomic<bool> s_elevationDeclined{false};

// This process's environment with the "NAME=value" entries set over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string> &overrides)
{
    std::vector<std::string> variables;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        // The "=" is part of the comparison, so an override of "PATHEXT=..." does not remove PATH.
        // Dropping the old entry leaves no doubt about which of two equal names the child would
        // see.
        const bool replaced = std::any_of(overrides.begin(), overrides.end(),
            [&name](const std::string &entry) { return entry.compare(0, name.size() + 1, name + "=") == 0; });
        if (!replaced)
            variables.push_back(variable);
    }
    variables.insert(variables.end(), overrides.begin(), overrides.end());
    return variables;
}

} // namespace

// errno belongs to the calling thread, so each thread has its own last error. Many library calls
// change it: read it right after the failure.
int GetLastError()
{
    return errno;
}

void SetLastError(int error)
{
    errno = error;
}

TString FormatSystemMessage(int error)
{
    if (error == 0)
        return TString();
    char buffer[1024] = {};
    // The GNU form returns the text, which may or may not be the buffer.
    const char *text = ::strerror_r(error, buffer, sizeof(buffer));
    return TString::fromLocal(text ? text : "");
}

TString GetLastErrorMessage()
{
    const int error = GetLastError();
    if (error == 0)
        return TString();
    // The system's texts are short; a longer one is cut where a 1024-character buffer would cut it.
    return FormatSystemMessage(error).left(1023);
}

void SetModulePathSourceForTesting(ModulePathSource source)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    TestModulePathSource() = std::move(source);
}

uint32_t GetModuleFileName(char16_t *buffer, uint32_t size)
{
    return ModuleFileName(0, buffer, size);
}

uint32_t GetModuleFileNameEx(HANDLE process, char16_t *buffer, uint32_t size)
{
    if (process == kCurrentProcess)
        return ModuleFileName(0, buffer, size);
    ProcessObject *object = Lookup<ProcessObject>(process);
    if (!object) {
        SetLastError(EBADF);
        return 0;
    }
    return ModuleFileName(object->GetProcessId(), buffer, size);
}

HANDLE GetCurrentProcess()
{
    return kCurrentProcess;
}

HANDLE OpenProcess(ProcessId process)
{
    // Signal 0 only tests whether the process exists, and EPERM means that it does but belongs to
    // somebody else. Ids of 0 and below are refused first, since kill would take them as process
    // groups.
    if (process <= 0 || (::kill(process, 0) != 0 && errno != EPERM)) {
        SetLastError(ESRCH);
        return nullptr;
    }
    return Register(std::make_unique<ProcessObject>(process));
}

bool CloseHandle(HANDLE handle)
{
    if (handle == kCurrentProcess)
        return true;
    HandleTable &table = Handles();
    // Declared outside the locked block so that the object is destroyed, and its pidfd closed,
    // after the table is unlocked.
    std::unique_ptr<HandleObject> object;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        // Taken out of the table before it is deleted, so that Lookup cannot find an object that
        // is going away. An unknown value fails without being dereferenced.
        if (table.handles.erase(handle) == 0) {
            SetLastError(EBADF);
            return false;
        }
        object.reset(static_cast<HandleObject *>(handle));
    }
    return true;
}

void SetElevationForTesting(std::optional<ElevationStandIn> elevation)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    TestElevation() = elevation;
}

bool OpenProcessToken(HANDLE process, uint32_t access, HANDLE *token)
{
    // Only the current process's token can be opened, and only with query access asked for.
    if (process != kCurrentProcess || (access & kTokenQuery) == 0 || !token) {
        SetLastError(EACCES);
        return false;
    }
    if (!CurrentElevation().tokenOpens) {
        SetLastError(EACCES);
        return false;
    }
    *token = Register(std::make_unique<TokenObject>());
    return true;
}

bool GetTokenInformation(HANDLE token, int informationClass, void *buffer, uint32_t size, uint32_t *returned)
{
    if (!Lookup<TokenObject>(token)) {
        SetLastError(EBADF);
        return false;
    }
    const ElevationStandIn elevation = CurrentElevation();
    if (informationClass != kTokenElevation || !elevation.informationReadable) {
        SetLastError(EINVAL);
        return false;
    }
    if (!buffer || size < sizeof(uint32_t)) {
        SetLastError(kErrorInsufficientBuffer);
        return false;
    }
    // The answer is one 32-bit word, 1 or 0, so the buffer needs at least 4 bytes and *returned
    // becomes 4.
    const uint32_t word = elevation.elevated ? 1 : 0;
    std::memcpy(buffer, &word, sizeof(word));
    if (returned)
        *returned = sizeof(word);
    return true;
}

// An executable file is run directly; other paths and addresses go to xdg-open. Addresses skip the
// existence test, as they name nothing on disk. The result says whether the program or xdg-open
// could be started, not whether the target was opened.
intptr_t ShellExecuteOpen(const TPath &path)
{
    const std::string target = path.Utf8();
    const bool address = LooksLikeAddress(path.String());
    struct stat status
    { };
    if (target.empty() || (!address && ::stat(target.c_str(), &status) != 0)) {
        SetLastError(ENOENT);
        return kShellFileNotFound;
    }
    const bool program = !address && IsProgramFile(target);
    const std::vector<std::string> arguments =
        program ? std::vector<std::string>{target} : std::vector<std::string>{"xdg-open", target};
    ProcessId child = 0;
    // xdg-open is given without a folder and so is searched for in PATH; a program is run from the
    // path that was just checked.
    if (const int result = CreateProcess(arguments, !program, &child); result != 0) {
        SetLastError(result);
        return kShellNoAssociation;
    }
    SetLastError(0);
    return 42;
}

// Returns 0 or an error number, and sets *child only on success. A thread in the background
// collects the exit status, so callers must not wait for the child with waitpid themselves.
int CreateProcess(const std::vector<std::string> &arguments, bool searchPath, ProcessId *child,
    const std::vector<std::string> &environment, const std::string &directory)
{
    if (arguments.empty())
        return EINVAL;
    // The spawn call wants writable char pointers. argv and envp point into copies and variables,
    // which must stay unchanged until the child is started.
    std::vector<std::string> copies = arguments;
    std::vector<char *> argv;
    for (std::string &argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = ChildEnvironment(environment);
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (const int result = ::posix_spawn_file_actions_init(&actions); result != 0)
        return result;
    // No handle inheritance: only the standard streams reach the child, not this process's log file,
    // sockets or locks that were opened without close-on-exec.
    int result = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The change of folder takes place in the child before the program is started, so a relative
    // program path is then resolved from the new folder.
    if (result == 0 && !directory.empty())
        result = ::posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t spawned = 0;
    if (result == 0) {
        result = searchPath ? ::posix_spawnp(&spawned, argv[0], &actions, nullptr, argv.data(), envp.data())
                            : ::posix_spawn(&spawned, argv[0], &actions, nullptr, argv.data(), envp.data());
    }
    ::posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return result;
    ReapInBackground(spawned);
    *child = spawned;
    return 0;
}

void SetElevationDeclinedForTesting(bool declined)
{
    s_elevationDeclined = declined;
}

bool ShellExecuteRunAs(
    void * /*ownerWindow*/, const TPath &file, const std::vector<TString> &parameters, const TPath &directory)
{
    if (s_elevationDeclined) {
        SetLastError(ECANCELED);
        return false;
    }
    std::vector<std::string> arguments{file.Utf8()};
    for (const TString &parameter : parameters)
        arguments.push_back(parameter.toUtf8());
    ProcessId child = 0;
    // The file is not searched for in PATH. The variable goes to this child alone; this process's
    // own environment is not changed.
    const int result = CreateProcess(arguments, false, &child, {"CORSYNC_ELEVATED=1"}, directory.Utf8());
    SetLastError(result);
    return result == 0;
}

bool RunElevated(const TPath &file, const std::vector<TString> &parameters)
{
    return ShellExecuteRunAs(nullptr, file, parameters, TPath());
}

bool TerminateProcess(HANDLE process, unsigned exitCode)
{
    // Ends at once, without running destructors or exit handlers. The exit code is used only here;
    // another process is killed by SIGKILL and has no exit code of its own.
    if (process == kCurrentProcess)
        std::_Exit(static_cast<int>(exitCode));
    ProcessObject *object = Lookup<ProcessObject>(process);
    if (!object) {
        SetLastError(EBADF);
        return false;
    }
    // Through the pidfd the signal cannot hit a later process with the same id; the plain id is
    // used only when there is no pidfd.
    if (object->GetPidfd() >= 0)
        return ::syscall(SYS_pidfd_send_signal, object->GetPidfd(), SIGKILL, nullptr, 0) == 0;
    return ::kill(object->GetProcessId(), SIGKILL) == 0;
}

uint32_t WaitForSingleObject(HANDLE process, uint32_t milliseconds)
{
    ProcessObject *object = Lookup<ProcessObject>(process);
    if (!object) {
        SetLastError(EBADF);
        return kWaitFailed;
    }
    if (object->GetPidfd() >= 0) {
        // A pidfd becomes readable when its process ends, so poll can wait for it, even though it
        // is not a child of this process.
        pollfd entry{object->GetPidfd(), POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            // The time left is worked out anew each turn, so a wait of 100 ms that a signal
            // interrupts after 30 goes on for about 70. It is kept from going below 0, because
            // poll takes a negative time as no limit.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (ready > 0)
                return kWaitObject0;
            if (ready == 0)
                return kWaitTimeout;
            if (errno != EINTR)
                return kWaitFailed;
        }
    }
    // Without pidfds: the process has ended once its id is gone (or left only as a zombie).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The state is looked at before the clock, so a limit of 0 still reports a process that has
    // already ended. The process is tested every 10 ms.
    for (;;) {
        uid_t owner = 0;
        if (!GetProcessOwnerUid(process, &owner))
            return kWaitObject0;
        if (std::chrono::steady_clock::now() >= deadline)
            return kWaitTimeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool GetProcessOwnerUid(HANDLE process, uid_t *uid)
{
    ProcessId processId = 0;
    if (process == kCurrentProcess) {
        processId = ::getpid();
    } else {
        ProcessObject *object = Lookup<ProcessObject>(process);
        if (!object) {
            SetLastError(EBADF);
            return false;
        }
        processId = object->GetProcessId();
    }
    // The real user id, from the "Uid:" line (real, effective, saved, file system); a zombie has
    // no owner any more.
    std::ifstream status("/proc/" + std::to_string(processId) + "/status");
    std::string line;
    while (status && std::getline(status, line)) {
        // The kernel writes the "State:" line before "Uid:", so a zombie is noticed before its
        // user id would be returned.
        if (line.rfind("State:", 0) == 0 && line.find("zombie") != std::string::npos)
            break;
        if (line.rfind("Uid:", 0) != 0)
            continue;
        unsigned long value = 0;
        // Skips the 4 characters of "Uid:" and then the blanks, and reads the first number only:
        // "Uid:", a tab, 1000, a tab and 1001 give 1000.
        const char *begin = line.c_str() + 4;
        while (*begin == '\t' || *begin == ' ')
            ++begin;
        const char *end = begin;
        while (*end >= '0' && *end <= '9')
            value = value * 10 + static_cast<unsigned long>(*end++ - '0');
        if (end == begin)
            break;
        *uid = static_cast<uid_t>(value);
        return true;
    }
    // Reached when the status file could not be opened, for a zombie, or without a readable "Uid:"
    // line; the wait without a pidfd takes this result as the end of the process.
    SetLastError(ESRCH);
    return false;
}

} // namespace Os
