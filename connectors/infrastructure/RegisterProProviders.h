#pragma once

#include "connectors/infrastructure/ProviderRow.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corsys/RefCntObject.h"

#include <cstddef>

namespace Connect {

class IRegistry;
class Provider;

// One step of the registration: the class it registers its provider under, how the provider is
// made, and when the step runs. Built with the builders below.
struct ProviderStep
{
    // Gets the platform's provider of the class when the step wraps it, else null.
    using Maker = RefCntPtr<Provider> (*)(RefCntPtr<Provider> platformProvider);

    const char16_t *connectionClass = nullptr;
    // Null while the connector is not compiled in: the step registers nothing.
    Maker make = nullptr;
    // The provider wraps the one the platform registered for the class before.
    bool wrapsPlatformProvider = false;
    // Also a step when not all providers are registered.
    bool always = false;
    // The step runs only while the feature is on (0 for always), or in test mode where that
    // counts too.
    FeatureId feature = 0;
    bool orInTestMode = false;

    constexpr explicit ProviderStep(const char16_t *className) : connectionClass(className) { }

    constexpr ProviderStep Make(Maker maker) const { return impl::WithColumn<&ProviderStep::make>(*this, maker); }
    constexpr ProviderStep Wraps(Maker maker) const
    {
        return impl::WithColumn<&ProviderStep::wrapsPlatformProvider>(Make(maker), true);
    }
    constexpr ProviderStep Always() const { return impl::WithColumn<&ProviderStep::always>(*this, true); }
    constexpr ProviderStep OnlyWith(FeatureId id) const { return impl::WithColumn<&ProviderStep::feature>(*this, id); }
    constexpr ProviderStep OnlyWithOrInTestMode(FeatureId id) const
    {
        return impl::WithColumn<&ProviderStep::orInTestMode>(OnlyWith(id), true);
    }
};

struct ProviderSteps
{
    const ProviderStep *steps;
    std::size_t count;
};

// Every connector's step, in the order they run (RegisterProProviders.cpp).
ProviderSteps GetProviderSteps();

// Walks the steps: with all, every one; without, only the few that are always offered. Feature
// flags and test mode are asked as each step comes. For the classes the platform describes itself
// (Essbase, Firebird, Netezza, Salesforce) the provider wraps the platform's, and a class the
// platform has not registered is the logic exception "prov": what was registered before stays,
// no later provider is made. Nothing is caught.
void RegisterProviderSteps(IRegistry &registry, bool all, const ProviderSteps &steps);

// The registration of the connectors compiled in: RegisterProviderSteps over GetProviderSteps.
void RegisterProProviders(IRegistry &registry, bool all);

} // namespace Connect
