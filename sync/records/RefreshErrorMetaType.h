#pragma once

#include "sync/records/DataSourceRefreshError.h"

#include <QMetaType>

#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<VizoRuze::DataSourceRefreshError>)

namespace VizoRuze {

// Lets a refresh error record cross queued signals and invocations under the name
// "shared_ptr<DataSourceRefreshError>"; returns the meta type id.
int RegisterDataSourceRefreshErrorMetaType();

} // namespace VizoRuze
