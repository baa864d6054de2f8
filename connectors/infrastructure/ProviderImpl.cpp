/*
 * Holds the parts of the provider template that do not depend on its arguments: cached sign-in
 * option maps, look-ups in them both ways, and defaults drawn from the connection type. On a
 * cell's first use a maker wraps a map in a boost::any, and the extractor yields the raw pointer
 * that the cell then serves.
 */
#include "connectors/infrastructure/ProviderImpl.h"

#include "platform/corcore/InitOnce.h"

#include <boost/any.hpp>

#include <memory>

namespace Connect::impl {

namespace {

boost::any *MakeBuiltAuthOptions(void *context)
{
    const auto build = *static_cast<const AuthOptionBuilder *>(context);
    return new boost::any(std::shared_ptr<AuthOptionMap>(build()));
}

boost::any *MakeAuthOptionCopy(void *context)
{
    const auto &provider = *static_cast<const Provider *>(context);
    return new boost::any(std::make_shared<AuthOptionMap>(provider.GetSupportedAuthOptions()));
}

} // namespace

void *ExtractAuthOptionMap(boost::any *made)
{
    // The cast copies the shared_ptr and drops the copy, so the pointer stays good only while the
    // any lives. The type must match exactly what both makers store, or the cast throws.
    return boost::any_cast<std::shared_ptr<AuthOptionMap>>(*made).get();
}

const AuthOptionMap &AuthOptionsOnce(void **cell, AuthOptionBuilder build)
{
    // The context is the address of a parameter, valid only during this call.
    InitOnce(cell, &MakeBuiltAuthOptions, &build, &ExtractAuthOptionMap);
    return *static_cast<const AuthOptionMap *>(InitOnceLoad(cell));
}

const AuthOptionMap &AuthOptionCopyOnce(void **cell, const Provider &provider)
{
    InitOnce(cell, &MakeAuthOptionCopy, const_cast<Provider *>(&provider), &ExtractAuthOptionMap);
    return *static_cast<const AuthOptionMap *>(InitOnceLoad(cell));
}

TString AuthAttributeOf(const AuthOptionMap &options, AuthenticationEnums::AuthOption option)
{
    const auto found = options.find(option);
    return found == options.end() ? TString() : found->second.first;
}

AuthenticationEnums::AuthOption AuthOptionOf(const AuthOptionMap &options, const TString &value)
{
    for (const auto &entry : options) {
        if (entry.second.first == value)
            return entry.first;
    }
    // An unmatched value is thus indistinguishable from a real AuthDatabase match.
    return AuthenticationEnums::AuthDatabase;
}

UIGroup UIGroupForConnectionType(DSConnectionConfig::ConnectionType type)
{
    if (type == DSConnectionConfig::ConnectionTypeUnknown)
        return UIGroupOther;
    if (type == DSConnectionConfig::ConnectionTypeFile)
        return UIGroupFile;
    // Web and published connections land here too.
    return UIGroupServer;
}

bool MayNeedAuthForConnectionType(DSConnectionConfig::ConnectionType type)
{
    return type == DSConnectionConfig::ConnectionTypeServer || type == DSConnectionConfig::ConnectionTypeWeb ||
        type == DSConnectionConfig::ConnectionTypePublished;
}

} // namespace Connect::impl
