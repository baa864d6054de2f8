#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <map>
#include <mutex>
#include <vector>

namespace Connect {

// A connector's description to the platform (its factories, dialects, drivers, display names).
// The operations, in the order of the virtual table, are the connector catalogue's interface;
// the first ones are declared here, the catalogue's further ones follow them.
class Provider : public RefCntObject
{
public:
    ~Provider() override = default;
    virtual bool CanInstantiateProtocol() const = 0;
    virtual bool CanParticipateInFederatedConnection() const = 0;
};

// Where connectors enter their providers, keyed by connection class.
class IRegistry
{
public:
    virtual ~IRegistry() = default;
    // A later provider for a class replaces the earlier one.
    virtual void RegisterProvider(const TString &connectionClass, RefCntPtr<Provider> provider) = 0;
    // Null when the class has no provider.
    virtual RefCntPtr<Provider> FindProvider(const TString &connectionClass) const = 0;
};

// The platform's connector registry.
class Registry : public IRegistry
{
public:
    static Registry &Instance();

    void RegisterProvider(const TString &connectionClass, RefCntPtr<Provider> provider) override;
    RefCntPtr<Provider> FindProvider(const TString &connectionClass) const override;
    std::vector<TString> GetConnectionClasses() const;
    // Only for a registration run that starts over (tests).
    void Clear();

    // The class joins other connections (the federated root class).
    static bool IsFederatedConnection(const TString &connectionClass);
    // The class of the federated root connection (FederatedConstants::valueClassAttr).
    static TString GetClassForFederatedConnection();

private:
    mutable std::mutex m_mutex;
    std::map<TString, RefCntPtr<Provider>> m_providers;
};

} // namespace Connect
