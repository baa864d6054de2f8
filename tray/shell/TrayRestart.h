#pragma once

#include "platform/corsys/TString.h"

#include <optional>
#include <vector>

// How the tray program starts the new instance of a restart: its own executable with the program's
// arguments, less its own restart options, plus "-DRestart=<this process's id>", "-DElevated=..."
// for an elevated restart, and "-DInterval=<seconds>" when the option was given. The child starts
// from this list, one argument each, never from a joined command line: an argument holding a blank
// (a URL handed in from a web page) would otherwise become several options in the child.
namespace VizoRuze::TrayRestart {

// The elevated restart's request to the child.
enum class ElevatedRequest { None, StartService, StopService };

// The arguments without the options "Restart", "Elevated" and "Interval" ("-DName" and "-DName=..."
// exactly, as the option parser reads them); every other argument, one that merely holds one of
// the words included, keeps its place.
std::vector<TString> BuildChildArguments(const std::vector<TString> &arguments);

// The child's whole argument list after the program path.
std::vector<TString> MakeChildArguments(
    const std::vector<TString> &arguments, int parentId, ElevatedRequest request, std::optional<int> interval);

// Starts the child with the same rights; false when it could not be started (logged).
bool LaunchChildProcess(int interval, bool intervalGiven);
// Starts the child as administrator (the elevation helper); false when it could not be started or
// the elevation was declined (logged).
bool LaunchElevatedChildProcess(int interval, bool intervalGiven, bool startService);

} // namespace VizoRuze::TrayRestart
