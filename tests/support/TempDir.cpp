/*
 * Helpers that give a test its own folder, file access, paths beside the program and temporary
 * environment changes, with the destructors doing the cleanup.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <time.h>

namespace CorTest {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "corsync-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code reports a failed removal without throwing out of the
    // destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string ReadFile(const std::filesystem::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

void WriteFile(const std::filesystem::path &file, const std::string &content)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << content;
}

std::string FromProgramFolder(const char *relative)
{
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::filesystem::path path = (folder / relative).lexically_normal();
    // A folder's own "." leaves a trailing separator.
    return (path.has_filename() ? path : path.parent_path()).string();
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : m_name(name)
{
    // Copied before the change, which may invalidate the pointer. The flag tells an unset variable
    // from an empty one.
    if (const char *old = std::getenv(name)) {
        m_hadValue = true;
        m_oldValue = old;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
    // Makes a changed TZ take effect on local time at once.
    tzset();
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadValue)
        setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    else
        unsetenv(m_name.c_str());
    tzset();
}

} // namespace CorTest
