/*
 * Wraps the system's process calls and turns their error codes into ProcessException. Both path
 * queries share ReadModulePath, which owns the growing buffer, while the small lambdas supply the
 * actual call. Handles obtained here are held in SmartHandle, so they are released on the throwing
 * paths as well.
 */
#include "sync/startup/ProcessHelpers.h"

#include "sync/hub/SmartHandle.h"
#include "sync/startup/ProcessException.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace VizoRuze {

namespace {

constexpr uint32_t kFirstBufferSize = 1024;
// The longest path the system gives is 32767 characters and its terminating zero.
constexpr uint32_t kLargestBufferSize = 32769;

[[noreturn]] void ThrowLastError()
{
    throw ProcessException(Os::GetLastErrorMessage());
}

// Asks for a module path with a buffer that doubles until the path fits.
TPath ReadModulePath(const std::function<uint32_t(char16_t *, uint32_t)> &read)
{
    std::vector<char16_t> buffer(kFirstBufferSize, 0);
    for (;;) {
        const uint32_t result = read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (result == 0)
            ThrowLastError();
        // A path that was cut short also gives a nonzero result, so the last error, not the
        // result, tells whether the buffer was large enough.
        if (Os::GetLastError() != Os::kErrorInsufficientBuffer)
            return TPath(TString(buffer.data(), result));
        // The sizes run 1024, 2048, 4096, 8192, 16384, 32768. The next would be 65536, above the
        // limit of 32769, so the loop ends with an exception after six tries at most.
        const size_t doubled = buffer.size() * 2;
        if (doubled > kLargestBufferSize)
            ThrowLastError();
        buffer.assign(doubled, 0);
    }
}

} // namespace

TPath GetExecutablePath()
{
    return ReadModulePath([](char16_t *buffer, uint32_t size) { return Os::GetModuleFileName(buffer, size); });
}

TPath GetExecutableDirectory()
{
    TPath path = GetExecutablePath();
    return path.RemoveFilename();
}

TPath GetProcessImagePath(Os::HANDLE process)
{
    return ReadModulePath(
        [process](char16_t *buffer, uint32_t size) { return Os::GetModuleFileNameEx(process, buffer, size); });
}

int ComparePathsNoCase(const TPath &first, const TPath &second)
{
    return first.String().CompareNoCase(second.String());
}

bool IsProcessElevated()
{
    SmartHandle<void *, WINDOWS_HANDLE_RELEASER> token;
    if (!Os::OpenProcessToken(Os::GetCurrentProcess(), Os::kTokenQuery, token.Receive()))
        ThrowLastError();
    uint32_t elevation = 0;
    uint32_t returned = 0;
    // A failed query counts as not elevated, whereas a failure to open the token above raises an
    // exception.
    if (!Os::GetTokenInformation(token.Get(), Os::kTokenElevation, &elevation, sizeof(elevation), &returned))
        return false;
    return elevation != 0;
}

void ShellOpen(const TPath &path)
{
    const intptr_t result = Os::ShellExecuteOpen(path);
    // ShellExecute reports success by a value above 32; values up to 32 are error codes.
    if (result > 32)
        return;
    // Fetched before the message is put together, since calls made in between could replace the
    // last error.
    const TString errorText = Os::GetLastErrorMessage();
    throw ProcessException(TString(u"ShellExecute() failed with error code: ") +
        TString::number(static_cast<long long>(result)) + u", error message: " + errorText);
}

bool TerminateCurrentProcess()
{
    SmartHandle<void *, WINDOWS_HANDLE_RELEASER> process(Os::GetCurrentProcess());
    return Os::TerminateProcess(process.Get(), 9);
}

} // namespace VizoRuze
