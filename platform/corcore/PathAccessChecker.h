#pragma once

#include "platform/corsys/TPath.h"

#include <memory>
#include <vector>

// Decides which files a session may open by path. Paths are compared after making them absolute,
// resolving "." and ".." and every symbolic link that exists, so that neither "allowed/../x" nor a
// link inside an allowed folder leads out of it.
class PathAccessChecker
{
public:
    // A checker that allows every path (the in-process data server's: its files are this
    // machine's own data sources).
    static std::shared_ptr<PathAccessChecker> MakeWithAllPathsAllowed();
    // A checker that allows the folders given and everything below them.
    static std::shared_ptr<PathAccessChecker> MakeWithAllowedPaths(const std::vector<TPath> &folders);

    // A folder the platform itself writes and reads (unpacked archives, temporary files), allowed
    // whatever else is.
    void AddInternalAllowedPath(const TPath &folder);
    bool IsPathAllowed(const TPath &path) const;
    bool AllowsAllPaths() const { return m_allowAll; }

private:
    explicit PathAccessChecker(bool allowAll) : m_allowAll(allowAll) { }

    bool m_allowAll;
    std::vector<TPath> m_allowedFolders;
};
