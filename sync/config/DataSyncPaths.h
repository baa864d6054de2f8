#pragma once

#include "platform/corsys/TPath.h"

namespace VizoRuze {

// The client's data folder: the platform's user repository folder and "CorSyncClient". An empty
// repository folder raises (21, 193).
TPath GetDataDirectory();
// The data folder and "CorSyncClientConfiguration.txt".
TPath GetConfigurationFilePath();

} // namespace VizoRuze
