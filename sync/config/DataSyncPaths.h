#pragma once

#include "platform/corsys/TPath.h"

namespace VizoRuze {

// The client's data folder: the platform's user repository folder and "CorSyncClient". An empty
// repository folder raises (21, 193).
TPath GetDataDirectory();
// The data folder and "CorSyncClientConfiguration.txt".
TPath GetConfigurationFilePath();
// The data folder and "CorSyncClientInstallation.txt": the service instances that ran before an
// upgrade, kept until the upgrade is done.
TPath GetInstallationFilePath();

} // namespace VizoRuze
