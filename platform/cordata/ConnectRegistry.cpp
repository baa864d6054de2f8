/*
 * Keeps one provider for each connection class in a map behind a mutex. Connectors register
 * theirs, and callers look them up by class name.
 */
#include "platform/cordata/ConnectRegistry.h"

#include "platform/cordata/FederatedSQLConnection.h"

namespace Connect {

Provider::~Provider() = default;

bool Provider::HasReservedTrait() const
{
    return false;
}

Registry &Registry::Instance()
{
    // Built on the first call; C++ makes that initialisation safe when several threads arrive
    // together.
    static Registry registry;
    return registry;
}

void Registry::RegisterProvider(const TString &connectionClass, RefCntPtr<Provider> provider)
{
    COR_CHECK(provider);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_providers[connectionClass] = std::move(provider);
}

RefCntPtr<Provider> Registry::FindProvider(const TString &connectionClass) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_providers.find(connectionClass);
    // The pointer is copied while the lock is held, so the caller's reference keeps the provider
    // alive even if Clear or a later registration drops it from the map.
    return found == m_providers.end() ? RefCntPtr<Provider>() : found->second;
}

std::vector<TString> Registry::GetConnectionClasses() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<TString> classes;
    for (const auto &entry : m_providers)
        classes.push_back(entry.first);
    return classes;
}

void Registry::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_providers.clear();
}

bool Registry::IsFederatedConnection(const TString &connectionClass)
{
    return connectionClass == FederatedConstants::valueClassAttr;
}

TString Registry::GetClassForFederatedConnection()
{
    return TString(FederatedConstants::valueClassAttr);
}

} // namespace Connect
