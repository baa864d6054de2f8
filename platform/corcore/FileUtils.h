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
// The file's last modification in UTC, to the microsecond (readers compare it to notice an edit
// made within the same second); the base epoch when the file does not exist.
DateTime LastWriteTime(const TPath &file);
