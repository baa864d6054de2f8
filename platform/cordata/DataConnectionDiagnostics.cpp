/*
 * Finds the enumerator function registered for the class the attributes name and returns the set
 * of drivers it gives.
 */
#include "platform/cordata/DataConnectionDiagnostics.h"

#include "platform/cordatamodel/DataConnectionAttrs.h"

ClassRegistry<DataConnectionDiagnostics::DriverEnumerator> DataConnectionDiagnostics::sDriverEnumerators;

std::set<DataConnectionDiagnostics::DriverDetails> DataConnectionDiagnostics::EnumerateSupportedDrivers(
    const AttributeMap &attributes)
{
    const auto enumerator = sDriverEnumerators.Find(LookupString(attributes, DataConnectionAttrs::attrClass));
    // Find returns an optional that holds a function pointer, so a class never registered and one
    // registered with a null pointer both end in an empty set.
    if (!enumerator || !*enumerator)
        return {};
    return (*enumerator)(attributes);
}
