#pragma once

#include "platform/corcore/LogImpl.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>

namespace CorTest {

// What the open log file holds so far: the log is closed so every line reaches the file, read, and
// opened again on the same file.
inline std::string ReadOpenLogFile(const std::filesystem::path &file)
{
    LogImpl::Get().Close();
    std::string text = ReadFile(file);
    LogImpl::Get().Open(TPath(file));
    return text;
}

} // namespace CorTest
