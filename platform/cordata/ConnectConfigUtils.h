#pragma once

class DataSource;

namespace ConnectConfigUtils {

// A data source of one connection, or a federated one over a single leaf.
bool IsSingleConnectionDataSource(const DataSource &dataSource);

} // namespace ConnectConfigUtils
