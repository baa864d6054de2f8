#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/corsys/TPath.h"

#include <functional>

// The version of a vendor client installed in a folder, from its libraries' version resources,
// the product's code telling which library to read. Libraries here carry no such resources, so
// the version is left as it was unless a test installs a reader.
void GetClientVersionFromPath(const TPath &directory, VersionNumber &version, int productCode);

using ClientVersionReader = std::function<void(const TPath &directory, VersionNumber &version, int productCode)>;
// An empty reader puts the platform's back.
void SetClientVersionReaderForTesting(ClientVersionReader reader);
