#pragma once

#include "platform/corsys/TPath.h"

#include <filesystem>
#include <string>

namespace CorTest {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &StdPath() const { return m_path; }
    TPath Path() const { return TPath(m_path); }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Reads a whole file as bytes; empty when it does not exist.
std::string ReadFile(const std::filesystem::path &file);
void WriteFile(const std::filesystem::path &file, const std::string &content);

// A path the build names relative to the running program's folder (cor_program_relative_paths):
// the same text in every clone, so that the compile cache hits in a clone in another folder, and
// found from any working directory.
std::string FromProgramFolder(const char *relative);

// Sets an environment variable for the scope and restores the old value after.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string m_name;
    std::string m_oldValue;
    bool m_hadValue = false;
};

} // namespace CorTest
