#pragma once

#include "platform/corsys/TString.h"

// Windows' MessageBoxW for the code that reports before any window can be shown: the name builders
// run before the program's QApplication exists, and the service never has one. The message becomes
// one line on the standard error stream and one error line in the log (when it is open); the answer
// is always the OK button's.
namespace Os {

constexpr unsigned kMessageBoxOk = 0; // MB_OK
constexpr int kMessageBoxIdOk = 1; // IDOK

// The owner window is not used: there is none.
int MessageBoxW(void *owner, const TString &text, const TString &caption, unsigned type);

} // namespace Os
