/*
 * Registers the shared pointer type with Qt at run time, by name.
 */
#include "sync/records/RefreshErrorMetaType.h"

namespace VizoRuze {

int RegisterDataSourceRefreshErrorMetaType()
{
    return qRegisterMetaType<std::shared_ptr<DataSourceRefreshError>>("shared_ptr<DataSourceRefreshError>");
}

} // namespace VizoRuze
