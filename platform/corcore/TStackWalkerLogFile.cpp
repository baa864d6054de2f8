/*
 * Takes the calling thread's stack with glibc's backtrace, turns the frames into text and logs
 * them after a line with their count.
 */
#include "platform/corcore/TStackWalkerLogFile.h"

#include "platform/corcore/LogImpl.h"

#include <cstdlib>
#include <execinfo.h>

namespace {

constexpr int kMaxFrames = 64;

} // namespace

std::vector<TString> TStackWalkerLogFile::CaptureCallstack()
{
    void *frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    std::vector<TString> lines;
    char **symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return lines;
    // Frame 0 is this function itself, so at most 63 lines come back.
    for (int index = 1; index < count; ++index)
        lines.push_back(TString::fromLocal(symbols[index]));
    // backtrace_symbols allocates one block for the array and its strings, so a single free
    // releases both.
    std::free(symbols);
    return lines;
}

void TStackWalkerLogFile::ShowCallstack()
{
    const std::vector<TString> lines = CaptureCallstack();
    LogMessage(TLog::Information, u"Call stack (" + TString::number(static_cast<int>(lines.size())) + u" frames):");
    for (const TString &line : lines)
        LogMessage(TLog::Information, u"    " + line);
}
