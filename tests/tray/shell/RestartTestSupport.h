#pragma once

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/CorvaneCmdLine.h"
#include "platform/corcore/TApplication.h"
#include "platform/os/ProcessApi.h"
#include "sync/core/Logger.h"
#include "tray/shell/TSingleApplication.h"

#include "tests/support/OpenLogFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace CorTest {

// Counts the occurrences of a part in a text.
inline size_t CountOccurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

inline std::vector<std::string> ReadNulSeparated(const std::filesystem::path &file)
{
    const std::string bytes = CorTest::ReadFile(file);
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin < bytes.size()) {
        const size_t end = bytes.find('\0', begin);
        parts.push_back(bytes.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return parts;
}

// Waits for a state of other processes; false when it did not come within the limit.
inline bool AwaitProcessState(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The restart child of a parent: the process of the program whose arguments name the parent.
inline std::optional<pid_t> FindRestartChild(long long parent, const std::string &program)
{
    const std::string option = "-DRestart=" + std::to_string(parent);
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::vector<std::string> argv = ReadNulSeparated(entry.path() / "cmdline");
        if (argv.empty() || argv.front() != program)
            continue;
        for (const std::string &argument : argv) {
            if (argument == option)
                return static_cast<pid_t>(std::stoi(name));
        }
    }
    return std::nullopt;
}

// Ends a process that is not this one's child, and waits for its end.
inline void EndProcess(pid_t process)
{
    Os::HANDLE handle = Os::OpenProcess(process);
    if (!handle)
        return;
    Os::TerminateProcess(handle, static_cast<unsigned>(-1));
    EXPECT_EQ(Os::kWaitObject0, Os::WaitForSingleObject(handle, 10000));
    Os::CloseHandle(handle);
}

// A single-instance application of the test's own, whose restart starts the program the test
// names: the program's own path comes through the module path seam, so a restart starts that
// program (true for a child that starts, a missing file for one that cannot) with the arguments
// the test handed over.
class InProcessRestartFixture : public ::testing::Test
{
protected:
    static constexpr const char16_t *kLogName = u"restart-test.txt";

    static void SetUpTestSuite()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("CORSYNC_ELEVATED");
        VizoRuze::Logger::Init(TString(kLogName), TString(), TString());
    }

    void SetUp() override
    {
        eventFolder = std::make_unique<ScopedEnv>("CORSYNC_EVENT_DIR", (folders.StdPath() / "events").c_str());
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        SetOwnProgram("/bin/true");
        logAtStart = LogText();
    }

    void TearDown() override
    {
        application.reset();
        Os::SetModulePathSourceForTesting({});
        Os::SetElevationDeclinedForTesting(false);
        TApplication::SetCommandLineArguments(std::vector<TString>());
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
    }

    // The options are those the start-up reads from the arguments.
    void StartApplication(const std::vector<TString> &arguments)
    {
        TApplication::SetCommandLineArguments(arguments);
        std::vector<TString> commandLine{TString(u"notused")};
        commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
        AppConfig::GetInstance().SetAppOptions(CorvaneCmdLine::ParseCmdLine(commandLine));
        application =
            std::make_unique<VizoRuze::TSingleApplication>(QStringLiteral("restart-test-server"), argc, nullptr);
        ASSERT_FALSE(application->IsRunning());
    }

    static void SetOwnProgram(const std::string &path)
    {
        Os::SetModulePathSourceForTesting([path](Os::ProcessId process, TString *found) {
            if (process != 0) {
                Os::SetLastError(ESRCH);
                return false;
            }
            *found = TString::fromUtf8(path);
            return true;
        });
    }

    static std::string LogText()
    {
        return ReadOpenLogFile(VizoRuze::Logger::GetLogFilePath(TString(kLogName)).StdPath());
    }

    // How often the part was logged since the test began.
    size_t LoggedSinceStart(const std::string &part) const
    {
        return CountOccurrences(LogText(), part) - CountOccurrences(logAtStart, part);
    }

    TempDir folders;
    std::unique_ptr<ScopedEnv> eventFolder;
    std::string logAtStart;
    int argc = 0;
    std::unique_ptr<VizoRuze::TSingleApplication> application;
};

} // namespace CorTest
