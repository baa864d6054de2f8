#include "platform/corcore/TSystem.h"

#include "platform/corcore/FileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/syscall.h>
#include <unistd.h>

std::uint64_t TSystem::ThreadID()
{
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
}

TString TSystem::Local8BitEncoding()
{
    return TString(u"UTF-8");
}

bool TSystem::SetEnvironmentString(const TString &name, const TString &value)
{
    if (name.empty() || name.contains(u'='))
        return false;
    return ::setenv(name.toUtf8().c_str(), value.toUtf8().c_str(), 1) == 0;
}

TPath GetModuleDirectory(const void *)
{
    // Our modules are linked into the program: every module's folder is the program's.
    std::error_code error;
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
