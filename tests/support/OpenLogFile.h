#pragma once

#include "platform/corcore/LogImpl.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>

namespace CorTest {

// What the open log file holds so far. The log writes every line whole and flushes it under its
// lock, so the file already holds each line logged before this call. The log stays open: closing
// it to read would drop the lines other threads log meanwhile. A last line without its end is one
// still being written, after the call began, and is left out.
inline std::string ReadOpenLogFile(const std::filesystem::path &file)
{
    std::string text = ReadFile(file);
    const std::string::size_type lastEnd = text.rfind('\n');
    text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    return text;
}

} // namespace CorTest
