/*
 * Allows a path when its resolved form lies in or below one of the allowed folders. Both sides go
 * through the same resolution before they are compared, and a path that is empty or cannot be made
 * absolute is refused. Without any folder, a checker that does not allow everything refuses every
 * path.
 */
#include "platform/corcore/PathAccessChecker.h"

#include <filesystem>
#include <system_error>

namespace {

std::filesystem::path Resolved(const TPath &path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path.StdPath(), error);
    if (error)
        return {};
    // The weak form accepts a path whose last parts do not exist yet, so a file about to be
    // created can be checked too.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

bool IsInside(const std::filesystem::path &path, const std::filesystem::path &folder)
{
    // Compares whole parts, not characters: "/data" contains "/data/x" but not "/database".
    auto pathPart = path.begin();
    for (auto folderPart = folder.begin(); folderPart != folder.end(); ++folderPart, ++pathPart) {
        // A trailing separator of the folder is an empty last part.
        if (folderPart->empty() && std::next(folderPart) == folder.end())
            return true;
        if (pathPart == path.end() || *pathPart != *folderPart)
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<PathAccessChecker> PathAccessChecker::MakeWithAllPathsAllowed()
{
    return std::shared_ptr<PathAccessChecker>(new PathAccessChecker(true));
}

std::shared_ptr<PathAccessChecker> PathAccessChecker::MakeWithAllowedPaths(const std::vector<TPath> &folders)
{
    std::shared_ptr<PathAccessChecker> checker(new PathAccessChecker(false));
    for (const TPath &folder : folders)
        checker->AddInternalAllowedPath(folder);
    return checker;
}

void PathAccessChecker::AddInternalAllowedPath(const TPath &folder)
{
    if (!folder.IsEmpty())
        m_allowedFolders.push_back(folder);
}

bool PathAccessChecker::IsPathAllowed(const TPath &path) const
{
    if (m_allowAll)
        return true;
    if (path.IsEmpty())
        return false;
    const std::filesystem::path resolved = Resolved(path);
    if (resolved.empty())
        return false;
    for (const TPath &folder : m_allowedFolders) {
        // Folders are resolved anew on each call, so a symbolic link changed since the folder was
        // added is followed to its present target.
        const std::filesystem::path resolvedFolder = Resolved(folder);
        if (!resolvedFolder.empty() && IsInside(resolved, resolvedFolder))
            return true;
    }
    return false;
}
