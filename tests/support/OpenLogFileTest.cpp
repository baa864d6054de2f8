/*
 * Checks that reading the log file while another thread logs loses none of that thread's lines.
 * The writer logs numbered lines and publishes a count after each; the test thread takes the
 * count, reads the file and looks for every number below it. A flag from the reader lets the
 * writer stop, and a last read after the join covers all lines.
 */
#include "tests/support/OpenLogFile.h"

#include "platform/corcore/LogImpl.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kNumberedLinePrefix[] = "open-log line #";

// The numbers of the writer's lines that the text holds.
std::vector<bool> NumberedLinesIn(const std::string &text, int lineCount)
{
    std::vector<bool> seen(static_cast<size_t>(lineCount), false);
    const std::string prefix(kNumberedLinePrefix);
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const char *first = text.data() + at + prefix.size();
        int number = -1;
        // Parsing stops at the ";" the writer adds, so "#12;" gives 12. Without digits the number
        // stays -1 and is skipped, as are lines beyond the count.
        std::from_chars(first, text.data() + text.size(), number);
        if (number >= 0 && number < lineCount)
            seen[static_cast<size_t>(number)] = true;
    }
    return seen;
}

int FirstMissingBelow(const std::vector<bool> &seen, int count)
{
    for (int number = 0; number < count; ++number) {
        if (!seen[static_cast<size_t>(number)])
            return number;
    }
    return -1;
}

TEST(OpenLogFile, AReadWhileAnotherThreadLogsLosesNoLineOfThatThread)
{
    CorTest::TempDir folder;
    const std::filesystem::path file = folder / "log.txt";
    LogImpl::Get().Open(TPath(file));

    // The writer keeps going until the reader is done, so every read overlaps some writing.
    constexpr int kLineCount = 20000;
    constexpr int kOverlappingReads = 5;
    std::atomic<int> written{0};
    std::atomic<bool> readerDone{false};
    std::thread writer([&] {
        for (int number = 0; number < kLineCount || !readerDone; ++number) {
            LogMessage(TLog::Information, TString::fromUtf8(kNumberedLinePrefix + std::to_string(number) + ";"));
            written = number + 1;
        }
    });
    for (int reads = 1; written < kLineCount || reads <= kOverlappingReads; ++reads) {
        // The count must be taken before the file is read; otherwise lines logged in between would
        // be reported missing.
        const int before = written;
        const int missing = FirstMissingBelow(NumberedLinesIn(CorTest::ReadOpenLogFile(file), before), before);
        if (missing >= 0) {
            ADD_FAILURE() << "line " << missing << " was written before read " << reads << " but is not in it";
            break;
        }
    }
    // Must come before the join, since the writer runs on until it sees the flag.
    readerDone = true;
    writer.join();

    const int total = written;
    EXPECT_EQ(FirstMissingBelow(NumberedLinesIn(CorTest::ReadOpenLogFile(file), total), total), -1)
        << "every line the writer logged is in the file";
    LogImpl::Get().Close();
}

} // namespace
