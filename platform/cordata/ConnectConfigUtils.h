#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

class DataConnection;
class DataSource;

namespace ConnectConfigUtils {

// A data source of one connection, or a federated one over a single leaf.
bool IsSingleConnectionDataSource(const DataSource &dataSource);

// Whether the connection connects, signing in with the user name and password given in place of
// its own (empty: its own). A connected one signing in as it is answers at once; otherwise a copy
// tries and is let go, so the connection itself never changes. False without a connection, and
// when the copy's connect fails.
bool CanBeConnected(const RefCntPtr<DataConnection> &connection, const TString &userName, const TString &password);

// The connection signs in through OAuth (its authentication attribute says so).
bool IsUsingOAuth(const AttributeMap &attributes);

} // namespace ConnectConfigUtils
