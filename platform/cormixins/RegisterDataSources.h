#pragma once

#include <atomic>

// One set of data source classes that registers itself with the platform's registries.
class RegisterDataSources
{
public:
    RegisterDataSources() = default;
    RegisterDataSources(const RegisterDataSources &) = delete;
    RegisterDataSources &operator=(const RegisterDataSources &) = delete;
    virtual ~RegisterDataSources() = default;

    // Registers this set, then the extra set when one is installed (and is not this one).
    void Execute();

    // The program's own data sources, registered with every platform registration that runs after
    // they are installed; not owned (the installer keeps the object for the process's life).
    static std::atomic<RegisterDataSources *> extraDataSources;

protected:
    virtual void RegisterAll() = 0;
};

// The platform's standard desktop data sources. Their classes register with the connectivity
// framework's registries; the call is recorded and can be told to fail.
class RegisterDesktopDataSources : public RegisterDataSources
{
protected:
    void RegisterAll() override;
};
