#pragma once

namespace Connect {

class IRegistry;

// Enters the providers of the connectors compiled in. With all, every one (some only under their
// feature flag); for the classes the platform describes itself (Essbase, Firebird, Netezza,
// Salesforce) the provider wraps the platform's, and a class the platform has not registered is
// the logic exception. Without all, only the few that are always offered. The registry's
// exceptions propagate.
void RegisterProProviders(IRegistry &registry, bool all);

} // namespace Connect
