#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

// The user's repository: the folder in the user's documents where the platform keeps its
// documents, with one sub-folder per kind.
class CorvaneRepository
{
public:
    enum Directory { Root = 0, RecentFiles = 9 };

    // The folder name of a kind of directory; the names are the same in every language here.
    // An unknown kind gives the empty text.
    static TString GetDirectoryName(int directory, const TString &language);
};

// The folder of the recent-files list.
class RecentFileList
{
public:
    static TPath GetFolder();
    static void SetFolder(const TPath &folder);
};

class RepositoryCommandsUtils
{
public:
    // Copies every sub-folder of the source, with its content, into the target; files already in the
    // target are kept unless overwrite is set. Raises CorvaneException when the copy fails.
    static void CopyLocalizedSubdirs(const TPath &source, const TPath &target, bool overwrite);
};
