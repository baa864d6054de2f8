/*
 * Puts POSIX and std::filesystem calls behind the platform's paths and keeps this user's temporary
 * folders. The plain queries, the creation and the removal use the error_code forms, so a failing
 * call ends in false or an empty path instead of an exception. MakeProgramTempFolder creates and
 * checks the temporary folders and throws when it cannot; FindProgramTempFolder only looks and
 * answers with an empty path. Both take the place from ProgramTempFolderPath and judge both levels
 * with IsOwnPrivateFolder, so they agree on which folder is meant and when it is acceptable.
 */
#include "platform/corcore/FileUtils.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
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
    // The answer comes from a fresh look, because create_directory returns false for a folder that
    // was already there.
    return DirectoryExists(folder);
}

bool RemovePath(const TPath &path)
{
    if (path.IsEmpty())
        return false;
    std::error_code error;
    std::filesystem::remove(path.StdPath(), error);
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // present.
    return !std::filesystem::exists(std::filesystem::symlink_status(path.StdPath(), error));
}

TPath JoinPath(const TPath &folder, const TString &name)
{
    return folder / TPath(name);
}

DateTime LastWriteTime(const TPath &file)
{
    struct stat status;
    if (file.IsEmpty() || ::stat(file.Utf8().c_str(), &status) != 0)
        return DateTime();
    // The cast widens the seconds before they are multiplied, and the nanoseconds are cut to whole
    // microseconds: 5 s and 1999 ns give 5000001.
    const int64_t microseconds = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000 + status.st_mtim.tv_nsec / 1000;
    return DateTime::FromMicroseconds(microseconds);
}

namespace {

std::filesystem::path ProgramTempFolderPath(const TString &kind, std::error_code &error)
{
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    // With /tmp, user 1000 and the kind "definitions" this is /tmp/corsync-1000/definitions. The
    // id is the effective one, which IsOwnPrivateFolder compares the owner with.
    return temporary / ("corsync-" + std::to_string(::geteuid())) / kind.toUtf8();
}

// A real folder (not a link) that the user owns and no one else may write to.
bool IsOwnPrivateFolder(const std::filesystem::path &folder)
{
    struct stat status;
    // lstat describes a link itself, so S_ISDIR fails for a link to a folder; stat would follow it
    // and accept the target.
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

TPath MakeProgramTempFolder(const TString &kind)
{
    std::error_code error;
    const std::filesystem::path folder = ProgramTempFolderPath(kind, error);
    if (error)
        throw CorvaneException(TString(u"The temporary folder is not known."));
    // The parent comes first: mkdir makes one level only, and the parent has to pass the ownership
    // check before anything is made inside it.
    for (const std::filesystem::path &level : {folder.parent_path(), folder}) {
        // mkdir makes it the user's alone (umask can only take rights away); an existing one is checked.
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            throw CorvaneException(TFormatString(u"Cannot make the folder %1: %2")
                                       .arg(TString::fromUtf8(level.string()))
                                       .arg(TString::fromUtf8(std::strerror(errno))));
        if (!IsOwnPrivateFolder(level))
            throw CorvaneException(TFormatString(u"The folder %1 is not this user's own; temporary files are not "
                                                 u"kept there.")
                                       .arg(TString::fromUtf8(level.string())));
    }
    return TPath(folder);
}

TPath FindProgramTempFolder(const TString &kind)
{
    std::error_code error;
    const std::filesystem::path folder = ProgramTempFolderPath(kind, error);
    if (error || !IsOwnPrivateFolder(folder.parent_path()) || !IsOwnPrivateFolder(folder))
        return TPath();
    // Links above the two checked levels, such as a linked system temporary folder, are resolved
    // here. MakeProgramTempFolder returns its path unresolved, so the two may spell the same
    // folder differently.
    const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    return error ? TPath() : TPath(resolved);
}

TString GetInvalidFilenameChars(bool)
{
    TString characters;
    // Code 0 is the first character of the result, so the text must be read by its length and not
    // up to a terminator.
    for (char16_t code = 0; code < 32; ++code)
        characters.push_back(code);
    return characters + u"\"*/:<>?\\|";
}
