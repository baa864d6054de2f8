/*
 * Supplies the repository's fixed folder names, holds the process-wide recent-files folder and
 * copies the sub-folders of one folder into another. The three parts are independent; only the
 * recent-files folder is state, kept in a GuardedValue.
 */
#include "platform/corcore/CorvaneRepository.h"

#include "platform/corcore/GuardedValue.h"
#include "platform/corsys/CorvaneException.h"

#include <filesystem>
#include <system_error>

namespace {

struct DirectoryName
{
    int directory;
    const char16_t *name;
};

constexpr DirectoryName kDirectoryNames[] = {
    {CorvaneRepository::Root, u"My Corvane Repository"},
    {CorvaneRepository::RecentFiles, u"Recent Files"},
};

// Built on the first call, so code that runs during static initialization can use it as well.
GuardedValue<TPath> &RecentFolder()
{
    static GuardedValue<TPath> folder;
    return folder;
}

} // namespace

TString CorvaneRepository::GetDirectoryName(int directory, const TString &)
{
    for (const DirectoryName &entry : kDirectoryNames) {
        if (entry.directory == directory)
            return TString(entry.name);
    }
    return TString();
}

TPath RecentFileList::GetFolder()
{
    return RecentFolder().Get();
}

void RecentFileList::SetFolder(const TPath &folder)
{
    RecentFolder().Set(folder);
}

void RepositoryCommandsUtils::CopyLocalizedSubdirs(const TPath &source, const TPath &target, bool overwrite)
{
    namespace fs = std::filesystem;
    // One of the two must be given: with neither, fs::copy reports an error at the first file that
    // already exists.
    const fs::copy_options options = fs::copy_options::recursive |
        (overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::skip_existing);
    std::error_code listError;
    fs::directory_iterator folders(source.StdPath(), listError);
    if (listError)
        throw CorvaneException(TString(u"Failed to read the folder ") + source.String() + u".");
    for (const fs::directory_entry &entry : folders) {
        std::error_code kindError;
        // The link test is needed because is_directory follows links, and a link to a folder would
        // be copied as a folder. Files lying directly in the source are skipped too.
        if (entry.is_symlink(kindError) || !entry.is_directory(kindError))
            continue;
        const fs::path destination = target.StdPath() / entry.path().filename();
        std::error_code copyError;
        // Creates the target as well when it is missing; a folder that already exists is no error.
        fs::create_directories(destination, copyError);
        if (!copyError)
            fs::copy(entry.path(), destination, options, copyError);
        // The first failure ends the copy, and folders copied before it stay in the target.
        if (copyError)
            throw CorvaneException(TString(u"Failed to copy the folder ") + TPath(entry.path()).String() + u".");
    }
}
