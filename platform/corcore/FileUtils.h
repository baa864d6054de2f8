#pragma once

#include "platform/corcore/DateTime.h"
#include "platform/corsys/TPath.h"

// Folder helpers of the platform.
// The process's current folder.
TPath CurrentPath();
bool DirectoryExists(const TPath &folder);
bool FileExists(const TPath &file);
// Creates one folder; its parent must exist. True when the folder exists afterwards.
bool CreateDirectory(const TPath &folder);
// Removes a file, a link (never what it points at) or an empty folder; never a folder's contents.
// True when nothing is at the path afterwards.
bool RemovePath(const TPath &path);
// The path of a name inside a folder.
TPath JoinPath(const TPath &folder, const TString &name);
// The file's last modification in UTC, to the microsecond (readers compare it to notice an edit
// made within the same second); the base epoch when the file does not exist.
DateTime LastWriteTime(const TPath &file);

// The characters no file name may hold: the codes 0 to 31 and "*/:<>?\| (the strictest systems'
// list, so that a name made of what is left is a file name everywhere). The platform's flag chooses
// no other list here: one list serves every caller.
TString GetInvalidFilenameChars(bool forPath);

// Folders of this program's own for one kind of temporary file: <system temporary folder>/
// corsync-<user id>/<kind>. Only the program writes there, so a request that asks for one of its
// files to be deleted ("temp-file") can be held to them. The system temporary folder is shared:
// a folder of that name that is a link, or that another user owns, is never taken.
inline constexpr const char16_t *kDefinitionFilesKind = u"definitions";
// Makes the folders when missing, for the user alone (0700); a CorvaneException naming the folder
// when it cannot be made or is not the user's own.
TPath MakeProgramTempFolder(const TString &kind);
// The folder, resolved, when it exists as the user's own; empty otherwise.
TPath FindProgramTempFolder(const TString &kind);
