#include "platform/corcore/FileUtils.h"

#include <filesystem>
#include <system_error>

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
