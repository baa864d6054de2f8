#include "platform/cordata/ConnectConfigUtils.h"

#include "platform/cordata/DataSource.h"

bool ConnectConfigUtils::IsSingleConnectionDataSource(const DataSource &dataSource)
{
    return !dataSource.IsFederated() || dataSource.GetLeafConnectionCount() == 1;
}
