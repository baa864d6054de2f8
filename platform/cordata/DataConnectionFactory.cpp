/*
 * Holds one registry of connection implementations by class name and makes connections and
 * dialects from it. GetDialect and DataConnectionFactory both read the class from the attributes,
 * look up its entry through Find and call the functions in it, so registration has to come first.
 * For an unregistered class GetDialect returns null, while DataConnectionFactory throws.
 */
#include "platform/cordata/DataConnectionFactory.h"

#include "platform/cordata/ClassRegistry.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

constexpr int kUnsupported = 2;

ClassRegistry<DataConnectionImpl> &Impls()
{
    // Built on the first call, so a registration made while another file's statics are initialized
    // still finds a constructed registry.
    static ClassRegistry<DataConnectionImpl> registry;
    return registry;
}

} // namespace

namespace DataConnectionImpls {

void Register(
    const TString &className, ConnectionFactory factory, SimpleDialectFunc simpleDialect, FullDialectFunc fullDialect)
{
    Impls().Register(className, DataConnectionImpl{factory, simpleDialect, fullDialect});
}

std::optional<DataConnectionImpl> Find(const TString &className)
{
    return Impls().Find(className);
}

void Remove(const TString &className)
{
    Impls().Remove(className);
}

void Clear()
{
    Impls().Clear();
}

const BaseDialect *GetDialect(
    const AttributeMap &attributes, const VersionNumber &serverVersion, const VersionNumber *driverVersion)
{
    const std::optional<DataConnectionImpl> impl = Find(LookupString(attributes, DataConnectionAttrs::attrClass));
    if (!impl)
        return nullptr;
    // The full function decides alone when present: a null from it is returned as it is, without
    // trying the simple one.
    if (impl->fullDialect)
        return impl->fullDialect(attributes, serverVersion, driverVersion);
    return impl->simpleDialect ? impl->simpleDialect(serverVersion) : nullptr;
}

} // namespace DataConnectionImpls

RefCntPtr<DataConnection> DataConnectionFactory(const AttributeMap &attributes)
{
    const TString className = LookupString(attributes, DataConnectionAttrs::attrClass);
    const std::optional<DataConnectionImpl> impl = DataConnectionImpls::Find(className);
    // An entry may carry dialect functions and no factory; for making a connection that counts the
    // same as no entry.
    if (!impl || !impl->factory)
        throw DataSourceException(
            TString(u"No connection is registered for the connection class \"") + className + u"\".", kUnsupported);
    RefCntPtr<DataConnection> connection = impl->factory(attributes);
    COR_CHECK(connection);
    return connection;
}
