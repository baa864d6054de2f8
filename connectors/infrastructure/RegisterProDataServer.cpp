#include "connectors/infrastructure/RegisterProDataServer.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> s_registrationCount{0};

} // namespace

int RegisterProDataServer::Install(int value)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        static RegisterProDataServer registrar;
        RegisterDataSources::extraDataSources = &registrar;
    });
    RegisterDriverOptions();
    return value;
}

int RegisterProDataServer::GetRegistrationCount()
{
    return s_registrationCount.load();
}

void RegisterProDataServer::RegisterAll()
{
    // No connector is compiled in yet: the catalogue registers each one's provider and factories
    // here.
    ++s_registrationCount;
}
