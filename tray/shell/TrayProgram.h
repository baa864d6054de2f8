#pragma once

namespace VizoRuze {

// The tray program from start to end: the process brought up in its fixed order, the application
// object created, run unless it must not be, and everything taken down again. Returns the exit
// code: the event loop's, -99 without a system tray, the failed start's (-1 for category 0), or 0
// for a start that handed over to the running instance.
int RunTrayProgram(int argc, char **argv);

// The code a desktop without a system tray exits with, and the text shown then.
constexpr int kNoSystemTrayExitCode = -99;
constexpr int kNoSystemTrayStringId = 230791314;

} // namespace VizoRuze
