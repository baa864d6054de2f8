/*
 * Stores one process-wide callback behind a mutex, for SetConstructionProbe to replace and
 * RunConstructionProbe to call.
 */
#include "connectors/dialects/CubeDialectInstance.h"

namespace CubeDialectProbe {

std::mutex &ProbeMutex()
{
    // Never freed, so it stays usable while statics are being destroyed.
    static std::mutex *const mutex = new std::mutex();
    return *mutex;
}

std::function<void(const std::type_info &)> &Probe()
{
    static auto *const probe = new std::function<void(const std::type_info &)>();
    return *probe;
}

} // namespace CubeDialectProbe

void CubeDialectInstance::SetConstructionProbe(std::function<void(const std::type_info &)> probe)
{
    const std::lock_guard<std::mutex> lock(CubeDialectProbe::ProbeMutex());
    CubeDialectProbe::Probe() = std::move(probe);
}

void CubeDialectInstance::RunConstructionProbe(const std::type_info &type)
{
    std::function<void(const std::type_info &)> probe;
    {
        // Copied under the lock but called after it: a probe that itself calls
        // SetConstructionProbe would otherwise deadlock.
        const std::lock_guard<std::mutex> lock(CubeDialectProbe::ProbeMutex());
        probe = CubeDialectProbe::Probe();
    }
    if (probe)
        probe(type);
}
