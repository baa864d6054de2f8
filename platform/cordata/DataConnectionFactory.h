#pragma once

#include "platform/cordata/DataConnection.h"

#include <optional>

// The connection implementations of the registered classes: a factory and the dialect functions.
struct DataConnectionImpl
{
    ConnectionFactory factory = nullptr;
    SimpleDialectFunc simpleDialect = nullptr;
    FullDialectFunc fullDialect = nullptr;
};

namespace DataConnectionImpls {

// A later registration of a class replaces the earlier one.
void Register(
    const TString &className, ConnectionFactory factory, SimpleDialectFunc simpleDialect, FullDialectFunc fullDialect);
std::optional<DataConnectionImpl> Find(const TString &className);
void Clear();
// Only for a test that starts a class's registration over.
void Remove(const TString &className);

// The class's dialect for a server (and driver) version: the full function where the class has
// one, else the simple one; null when the class has neither.
const BaseDialect *GetDialect(
    const AttributeMap &attributes, const VersionNumber &serverVersion, const VersionNumber *driverVersion);

} // namespace DataConnectionImpls

// A new, unconnected connection of the class the attributes name. A class without a registered
// factory is a DataSourceException (type 2) naming the class.
RefCntPtr<DataConnection> DataConnectionFactory(const AttributeMap &attributes);
