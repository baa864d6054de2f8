#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <functional>

// Saves an XML text as the platform saves documents: UTF-8, the file replaced in one step.
// overwrite false keeps an existing file (false is answered); withByteOrderMark puts the UTF-8
// mark first. A failure is answered false after the callback got its text.
bool SaveXMLFile(const TPath &file, const TString &text, bool overwrite, bool withByteOrderMark,
    const std::function<void(const TString &failure)> &onFailure);
