#pragma once

#include "platform/corsys/TString.h"

#include <vector>

// Writes the calling thread's call stack to the log, one frame a line, for failures whose origin
// the log should show.
class TStackWalkerLogFile
{
public:
    // The frames of the calling thread, innermost first (this call's own frame left out).
    static std::vector<TString> CaptureCallstack();
    void ShowCallstack();
};
