/*
 * Creates an empty, uniquely named file and deletes it on destruction, together with whatever file
 * the current path names by then. The created path is remembered apart from the current one, so
 * changing the latter never loses the first file.
 */
#include "platform/cordoc/AutoTempFile.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void RemoveQuietly(const TPath &path)
{
    if (path.IsEmpty())
        return;
    std::error_code ignored;
    std::filesystem::remove(path.StdPath(), ignored);
}

} // namespace

AutoTempFile::AutoTempFile(const TempFileProperties &properties)
{
    std::error_code error;
    std::filesystem::path folder =
        properties.folder.IsEmpty() ? std::filesystem::temp_directory_path(error) : properties.folder.StdPath();
    if (error)
        throw CorvaneException(TString(u"The temporary folder is not known."));
    const std::string suffix = properties.extension.toUtf8();
    // mkstemps needs the suffix length to find the X characters before it: ".cds" gives 4.
    std::string pattern = (folder / (properties.prefix.toUtf8() + "-XXXXXX" + suffix)).string();
    // mkstemps creates the file with mode 0600 and never opens an existing one.
    const int descriptor = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (descriptor < 0) {
        throw CorvaneException(TFormatString(u"Cannot create a temporary file in %1: %2")
                                   .arg(TString::fromUtf8(folder.string()))
                                   .arg(TString::fromUtf8(std::strerror(errno))));
    }
    // Only the name is kept; users open the file again by its path.
    close(descriptor);
    m_createdPath = TPath(TString::fromUtf8(pattern));
    m_path = m_createdPath;
}

AutoTempFile::~AutoTempFile()
{
    // Without a SetPath both paths are equal, and one removal is enough.
    if (m_path != m_createdPath)
        RemoveQuietly(m_path);
    RemoveQuietly(m_createdPath);
}
