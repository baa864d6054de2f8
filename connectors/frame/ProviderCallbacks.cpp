/*
 * Turns a connector's static driver table into a set and narrows an attribute map before the
 * platform extracts from it.
 */
#include "connectors/frame/ProviderCallbacks.h"

#include "platform/cordata/ValidatingConnector.h"

namespace ProviderCallbacks {

std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(const DriverTable &table)
{
    return std::set<DataConnectionDiagnostics::DriverDetails>(table.begin(), table.end());
}

AttributeMap ExtractUnknownKeychainAttributes(
    AttributeMap &attributes, std::initializer_list<const char16_t *> ownAttributes)
{
    // Erases from the caller's own map, so these attributes are gone there too.
    for (const char16_t *attribute : ownAttributes)
        attributes.erase(TString(attribute));
    return ValidatingConnector::ExtractUnknownKeychainAttributes(attributes);
}

} // namespace ProviderCallbacks
