#pragma once

#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/ValidatingConnector.h"

#include <atomic>

namespace Connect {
class IRegistry;
} // namespace Connect

// One set of data source classes that registers itself with the platform's registries.
//
// The order of the virtual operations is the platform's: the destructor, RegisterProviders,
// RegisterConnections, RegisterAll, RegisterLegacyMethods, RegisterConnectionImpl.
class RegisterDataSources
{
public:
    RegisterDataSources() = default;
    RegisterDataSources(const RegisterDataSources &) = delete;
    RegisterDataSources &operator=(const RegisterDataSources &) = delete;
    virtual ~RegisterDataSources() = default;

    // Enters the set's connector providers in the connector registry.
    virtual void RegisterProviders(Connect::IRegistry &registry);
    // Enters the set's connection classes through the registrar of the running registration.
    virtual void RegisterConnections(RegisterDataSources &registrar);

    // Registers this set, then the extra set when one is installed (and is not this one): its
    // RegisterAll, its providers (in Connect::Registry::Instance()) and its connections (through
    // this registrar).
    void Execute();

    // The connection implementation of a class: its factory and dialect functions
    // (DataConnectionImpls). A later registration of a class replaces the earlier one.
    virtual void RegisterConnectionImpl(const TString &className, ConnectionFactory factory,
        SimpleDialectFunc simpleDialect, FullDialectFunc fullDialect);
    // The validation function of a class (ValidatingConnector::sValidationMethods).
    void RegisterValidationMethods(const TString &className, ValidatingConnector::ValidationMethod method);
    // The configuration factory of a class (DSConnectionConfig::sConnectionConfigFactory).
    void RegisterConnectionConfig(const TString &className, DSConnectionConfig::Factory factory);

    // The program's own data sources, registered with every platform registration that runs after
    // they are installed; not owned (the installer keeps the object for the process's life).
    static std::atomic<RegisterDataSources *> extraDataSources;

    // Only for a test that starts a class's registration over: the class leaves every per-class
    // registry a registration fills (not the connector registry's providers).
    static void ForgetClassForTesting(const TString &className);

protected:
    virtual void RegisterAll() { }
    virtual void RegisterLegacyMethods() { }
};

// The platform's standard desktop data sources. Their classes register with the connectivity
// framework's registries; the call is recorded and can be told to fail.
class RegisterDesktopDataSources : public RegisterDataSources
{
protected:
    void RegisterAll() override;
};
