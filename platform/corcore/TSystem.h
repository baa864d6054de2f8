#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <optional>

// The platform's view of the operating system.
class TSystem
{
public:
    // The name of the local 8-bit encoding: the systems we run on use UTF-8.
    static TString Local8BitEncoding();
    // A variable of the process environment, or the default when it is not set.
    static TString EnvironmentString(const TString &name, const TString &defaultValue = TString());
    // Sets a variable of the process environment; false when the system refuses it.
    static bool SetEnvironmentString(const TString &name, const TString &value);
    // The calling thread's id as the system numbers threads; never 0, so 0 can stand for none.
    static std::uint64_t ThreadID();
    // The machine's name as other machines know it: the host name up to its first dot (the
    // client registers under it). Empty when the system names none.
    static TString ComputerName();
    // Whether the caller runs on the Qt main thread (the thread of the application object).
    static bool IsDesktopMainThread();
    // Blocks the calling thread for the time.
    static void Sleep(std::uint32_t milliseconds);
    // Test seam: called in place of the wait; an empty function puts the real wait back.
    static void SetSleepForTesting(std::function<void(std::uint32_t milliseconds)> sleep);
    // Whether the operating system is a 64-bit one (it has two registry views).
    static bool OSIs64Bit();
    // Test seam: the answer to give; empty puts the system's back.
    static void SetOSIs64BitForTesting(std::optional<bool> is64Bit);
};

// The folder of a loaded module; the null module is the running program.
TPath GetModuleDirectory(const void *module);
// Only for tests: the folder GetModuleDirectory answers; an empty folder puts the program's back.
void SetModuleDirectoryForTesting(const TPath &folder);
// The running program's folder.
TPath ExecutablePath();

// DirectoryExists for folders the program itself owns (the program's folders and the repository).
bool DirectoryExistsProg(const TPath &folder);
