#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

class ConnectionFullName;
class DataConnection;
class DataSource;
class Database_Variable_DataModel;

namespace NamespaceUtils {

// The connection of the data source that the full name names: the root when it names none (or
// names the root itself), else the leaf of that name. Null when the name is of another data
// source or the data source has no such connection.
RefCntPtr<DataConnection> GetConnection(const RefCntPtr<DataSource> &dataSource, const ConnectionFullName &name);
RefCntPtr<DataConnection> GetConnection(const DataSource &dataSource, const ConnectionFullName &name);
bool HasConnection(const DataSource &dataSource, const ConnectionFullName &name);

} // namespace NamespaceUtils

// Fills the variable's selection values with the distinct values of its relation's value column
// (the variable's "relation-name" and "value-attribute" attributes), read through the connection,
// which is connected first when it is not. The names are quoted by the connection; a connection
// that does not read SQL, or a variable without the two attributes, is a DataSourceException
// (type 5 and type 4).
void EnumerateVariableSelectionValues(DataConnection &connection, Database_Variable_DataModel &variable);
