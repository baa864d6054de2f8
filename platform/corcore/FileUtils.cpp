#include "platform/corcore/FileUtils.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

TPath CurrentPath()
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? TPath() : TPath(current);
}

bool DirectoryExists(const TPath &folder)
{
    if (folder.IsEmpty())
        return false;
    std::error_code error;
    return std::filesystem::is_directory(folder.StdPath(), error);
}

bool FileExists(const TPath &file)
{
    if (file.IsEmpty())
        return false;
    std::error_code error;
    return std::filesystem::is_regular_file(file.StdPath(), error);
}

bool CreateDirectory(const TPath &folder)
{
    if (folder.IsEmpty())
        return false;
    std::error_code error;
    std::filesystem::create_directory(folder.StdPath(), error);
    return DirectoryExists(folder);
}

bool RemovePath(const TPath &path)
{
    if (path.IsEmpty())
        return false;
    std::error_code error;
    std::filesystem::remove(path.StdPath(), error);
    return !std::filesystem::exists(std::filesystem::symlink_status(path.StdPath(), error));
}

DateTime LastWriteTime(const TPath &file)
{
    struct stat status;
    if (file.IsEmpty() || ::stat(file.Utf8().c_str(), &status) != 0)
        return DateTime();
    const int64_t microseconds = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000 + status.st_mtim.tv_nsec / 1000;
    return DateTime::FromMicroseconds(microseconds);
}
