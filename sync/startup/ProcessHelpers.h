#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"
#include "platform/os/ProcessApi.h"

namespace VizoRuze {

// The process helpers; their failures raise ProcessException with the system's text of the error.
TPath GetExecutablePath();
TPath GetExecutableDirectory();
TPath GetProcessImagePath(Os::HANDLE process);
// 0 when the paths are the same without regard to case.
int ComparePathsNoCase(const TPath &first, const TPath &second);
bool IsProcessElevated();
// Opens a file or address for the user; a program file is started. The path is one argument of
// the started program, never part of a shell command line.
void ShellOpen(const TPath &path);
// Ends the own process at once with exit code 9.
bool TerminateCurrentProcess();

} // namespace VizoRuze
