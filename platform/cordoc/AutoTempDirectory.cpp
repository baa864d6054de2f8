/*
 * Creates a uniquely named folder on construction and removes the whole tree on destruction unless
 * it was detached. The path is set only after the folder exists, so a failed constructor leaves
 * nothing to remove.
 */
#include "platform/cordoc/AutoTempDirectory.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

AutoTempDirectory::AutoTempDirectory(const TempFileProperties &properties)
{
    std::error_code error;
    const std::filesystem::path parent =
        properties.folder.IsEmpty() ? std::filesystem::temp_directory_path(error) : properties.folder.StdPath();
    if (error)
        throw CorvaneException(TString(u"The temporary folder is not known."));
    std::string pattern = (parent / (properties.prefix.toUtf8() + "-XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700 and never takes an existing one.
    if (!::mkdtemp(pattern.data())) {
        throw CorvaneException(TFormatString(u"Cannot create a temporary folder in %1: %2")
                                   .arg(TString::fromUtf8(parent.string()))
                                   .arg(TString::fromUtf8(std::strerror(errno))));
    }
    // mkdtemp has by now replaced the X characters in the pattern with the real name.
    m_path = TPath(std::filesystem::path(pattern));
}

AutoTempDirectory::~AutoTempDirectory()
{
    if (m_detached || m_path.IsEmpty())
        return;
    // A failed removal is ignored, since a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(m_path.StdPath(), ignored);
}
