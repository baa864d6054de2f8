#pragma once

#include "platform/corsys/TPath.h"

// Folder helpers of the platform.
bool DirectoryExists(const TPath &folder);
bool FileExists(const TPath &file);
// Creates one folder; its parent must exist. True when the folder exists afterwards.
bool CreateDirectory(const TPath &folder);
