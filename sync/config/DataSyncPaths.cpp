/*
 * Builds the client's data folder and the two file paths under it afresh on each call; both file
 * paths go through GetDataDirectory, so an empty repository folder raises there too.
 */
#include "sync/config/DataSyncPaths.h"

#include "platform/corcore/AppConfig.h"
#include "sync/core/ExceptionFactory.h"

namespace VizoRuze {

TPath GetDataDirectory()
{
    const TPath repository = AppConfig::GetInstance().GetUserRepositoryDir();
    if (repository.IsEmpty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(21, 193);
    return repository / TPath(u"CorSyncClient");
}

TPath GetConfigurationFilePath()
{
    return GetDataDirectory() / TPath(u"CorSyncClientConfiguration.txt");
}

TPath GetInstallationFilePath()
{
    return GetDataDirectory() / TPath(u"CorSyncClientInstallation.txt");
}

} // namespace VizoRuze
