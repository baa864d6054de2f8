#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// The process services the client expects of Windows, with the same contracts: results and the
// calling thread's last error (here errno, which is per thread as well).
namespace Os {

using HANDLE = void *;
using ProcessId = int;

// A buffer too small for the answer (Windows' ERROR_INSUFFICIENT_BUFFER).
constexpr int kErrorInsufficientBuffer = ERANGE;
constexpr uint32_t kTokenQuery = 8;
constexpr int kTokenElevation = 20;
// ShellExecute's answers at or below 32 are failures.
constexpr intptr_t kShellFileNotFound = 2;
constexpr intptr_t kShellNoAssociation = 31;

int GetLastError();
void SetLastError(int error);
// The system's text for an error code; empty for 0.
TString FormatSystemMessage(int error);
// The system's text for the calling thread's last error; empty when there is none.
TString GetLastErrorMessage();

// Where module paths come from: the running program (process id 0) or another process. The answer
// is false when the process or its program cannot be found (the last error tells why).
using ModulePathSource = std::function<bool(ProcessId process, TString *path)>;
// Test seam: an empty source puts the system's back (/proc/<pid>/exe).
void SetModulePathSourceForTesting(ModulePathSource source);

// As GetModuleFileNameW of the null module: copies at most size - 1 characters and a terminating
// zero; returns the characters copied, or size with the last error kErrorInsufficientBuffer when
// the path was cut, or 0 on failure.
uint32_t GetModuleFileName(char16_t *buffer, uint32_t size);
// As GetModuleFileNameExW of a process handle and the null module.
uint32_t GetModuleFileNameEx(HANDLE process, char16_t *buffer, uint32_t size);

// The pseudo handle of the own process: closing it does nothing.
HANDLE GetCurrentProcess();
// A handle of another process; null when it does not exist.
HANDLE OpenProcess(ProcessId process);
// Closes a handle made here; false (EBADF) for anything else.
bool CloseHandle(HANDLE handle);

// The elevation stand-in. A process counts as elevated when it runs as root, or when the elevation
// layer started it (the environment variable CORSYNC_ELEVATED is 1).
struct ElevationStandIn
{
    bool tokenOpens = true;
    bool informationReadable = true;
    bool elevated = false;
};
// Test seam: replaces what the process token answers; an empty value puts the system's back.
void SetElevationForTesting(std::optional<ElevationStandIn> elevation);

bool OpenProcessToken(HANDLE process, uint32_t access, HANDLE *token);
// Only kTokenElevation: a 4-byte word, not 0 when elevated.
bool GetTokenInformation(HANDLE token, int informationClass, void *buffer, uint32_t size, uint32_t *returned);

// Opens a file or address for the user: a program file is started as it is; anything else goes to
// the desktop's opener (xdg-open). Either is started from an argument vector, never through a shell
// command line, so no character of the path is interpreted. Returns a value above 32 on success,
// else kShellFileNotFound or kShellNoAssociation with the last error set.
intptr_t ShellExecuteOpen(const TPath &path);

// Starts a program from an argument vector, never through a shell or a joined command line, so each
// argument reaches the child whole; the child is reaped in the background once it ends. searchPath
// looks a name without '/' up in PATH. The child gets this process's environment with the
// "NAME=value" entries of environment set over it, and, when directory is not empty, that working
// folder; of this process's descriptors it gets the standard streams only. 0 and the child's id, or
// the error.
int CreateProcess(const std::vector<std::string> &arguments, bool searchPath, ProcessId *child,
    const std::vector<std::string> &environment = {}, const std::string &directory = {});

// The elevated start (the shell's "runas" verb): the program file with its arguments, one argument
// each, and CORSYNC_ELEVATED=1 in its environment, so that the elevation stand-in answers
// "elevated" in it; a non-empty directory is its working folder. It does not wait for the program.
// False, with the last error set, when the program cannot be started or the prompt is declined.
bool ShellExecuteRunAs(
    void *ownerWindow, const TPath &file, const std::vector<TString> &parameters, const TPath &directory);
// ShellExecuteRunAs with no owner window and no directory.
bool RunElevated(const TPath &file, const std::vector<TString> &parameters);
// Test seam: true makes every elevated start fail as a declined prompt does (ECANCELED, Windows'
// ERROR_CANCELLED).
void SetElevationDeclinedForTesting(bool declined);

// Ends a process with the exit code; for the own process it does not return.
bool TerminateProcess(HANDLE process, unsigned exitCode);

// WaitForSingleObject's answers for a process handle.
constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
// Waits at most the time for the process to end: kWaitObject0 once it has, kWaitTimeout when it
// still runs, kWaitFailed for a handle that is no process's.
uint32_t WaitForSingleObject(HANDLE process, uint32_t milliseconds);
// The real user id the process runs as (the own process for GetCurrentProcess); false (ESRCH)
// once it has ended.
bool GetProcessOwnerUid(HANDLE process, uid_t *uid);

} // namespace Os
