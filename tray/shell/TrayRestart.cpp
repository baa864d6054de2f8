/*
 * Builds the argument list for a restarted instance and launches that instance, with the current
 * rights or elevated. Both launchers pass the running program's arguments through
 * MakeChildArguments, which drops the options left by an earlier restart with BuildChildArguments
 * and appends fresh ones, so options do not pile up over repeated restarts. A failed launch or an
 * unknown program path is logged and returned as false. Nothing here ends the current process;
 * after a true result that is left to the caller.
 */
#include "tray/shell/TrayRestart.h"

#include "platform/corcore/TApplication.h"
#include "platform/os/ProcessApi.h"
#include "sync/core/Logger.h"
#include "sync/startup/ProcessException.h"
#include "sync/startup/ProcessHelpers.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace VizoRuze::TrayRestart {

namespace {

// BuildChildArguments drops the names listed here. An option added to MakeChildArguments needs its
// name here too, or a second restart would pass it twice.
const std::array<const char16_t *, 3> kOwnOptions = {u"Restart", u"Elevated", u"Interval"};

// "-DName" or "-DName=<value>" for one of this program's own restart options.
bool IsOwnRestartOption(const TString &argument)
{
    return std::any_of(kOwnOptions.begin(), kOwnOptions.end(), [&argument](const char16_t *name) {
        const TString option = TString(u"-D") + name;
        // The "=" keeps longer names apart: "-DInterval" and "-DInterval=5" match,
        // "-DIntervalMax=5" does not.
        return argument == option || argument.startsWith(option + u"=");
    });
}

TString RestartOptionPair(const char16_t *name, const TString &value)
{
    return TString(u"-D") + name + u"=" + value;
}

void LogRestartLaunchFailure(const TString &what, int error)
{
    Logger::LogError(what + u": " + Os::FormatSystemMessage(error));
}

} // namespace

std::vector<TString> BuildChildArguments(const std::vector<TString> &arguments)
{
    std::vector<TString> kept;
    std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(kept),
        [](const TString &argument) { return !IsOwnRestartOption(argument); });
    return kept;
}

std::vector<TString> MakeChildArguments(
    const std::vector<TString> &arguments, int parentId, ElevatedRequest request, std::optional<int> interval)
{
    std::vector<TString> child = BuildChildArguments(arguments);
    // Given "-DRestart=77" and "page", parent id 4120 and interval 30, the child gets "page",
    // "-DRestart=4120", "-DInterval=30".
    child.push_back(RestartOptionPair(u"Restart", TString::number(static_cast<long long>(parentId))));
    if (request != ElevatedRequest::None)
        child.push_back(RestartOptionPair(
            u"Elevated", TString(request == ElevatedRequest::StartService ? u"StartSvc" : u"StopSvc")));
    if (interval)
        child.push_back(RestartOptionPair(u"Interval", TString::number(static_cast<long long>(*interval))));
    return child;
}

bool LaunchChildProcess(int interval, bool intervalGiven)
{
    try {
        const TPath executable = GetExecutablePath();
        // The program path must come first, as argv[0]; the elevated launch passes it separately
        // instead.
        std::vector<std::string> argv{executable.Utf8()};
        for (const TString &argument : MakeChildArguments(TApplication::GetCommandLineArguments(), ::getpid(),
                 ElevatedRequest::None, intervalGiven ? std::optional<int>(interval) : std::nullopt))
            argv.push_back(argument.toUtf8());
        Os::ProcessId child = 0;
        if (const int error = Os::CreateProcess(argv, false, &child); error != 0) {
            LogRestartLaunchFailure(TString(u"The restart child could not be started"), error);
            return false;
        }
        return true;
    } catch (const ProcessException &exception) {
        Logger::LogError(TString(u"The program's own path is unknown: ") + exception.GetMessage());
        return false;
    }
}

bool LaunchElevatedChildProcess(int interval, bool intervalGiven, bool startService)
{
    try {
        const TPath executable = GetExecutablePath();
        const std::vector<TString> arguments = MakeChildArguments(TApplication::GetCommandLineArguments(), ::getpid(),
            startService ? ElevatedRequest::StartService : ElevatedRequest::StopService,
            intervalGiven ? std::optional<int>(interval) : std::nullopt);
        if (Os::RunElevated(executable, arguments))
            return true;
        // RunElevated tells just success or failure, so the reason comes from the last error;
        // another system call placed in between could overwrite it.
        LogRestartLaunchFailure(TString(u"The elevated restart child could not be started"), Os::GetLastError());
        return false;
    } catch (const ProcessException &exception) {
        Logger::LogError(TString(u"The program's own path is unknown: ") + exception.GetMessage());
        return false;
    }
}

} // namespace VizoRuze::TrayRestart
