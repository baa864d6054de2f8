#pragma once

#include "platform/corcore/TRecursiveMutex.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <typeinfo>

// The one process-wide instance of a cube connector's dialect class, built on first use under the
// class's own recursive mutex:
//
//     const SapBWDialect *SapBWDialect::Singleton()
//     {
//         static std::atomic<const SapBWDialect *> instance{nullptr};
//         static TRecursiveMutex *const mutex = new TRecursiveMutex();
//         return CubeDialectInstance::Get(instance, *mutex, [] { return new SapBWDialect(); });
//     }
//
// A call that finds the instance reads it without the lock (acquire; it was published with release
// once built). A construction that throws leaves no instance and reaches the caller after the
// mutex is released; the next call builds it again. Neither the instance nor the mutex is freed.
namespace CubeDialectInstance {

// Test seam: called under the lock just before each construction, with the class being built;
// what it throws, that construction throws. An empty function removes it.
void SetConstructionProbe(std::function<void(const std::type_info &)> probe);
void RunConstructionProbe(const std::type_info &type);

template<typename Dialect, typename Create>
const Dialect *Get(std::atomic<const Dialect *> &instance, TRecursiveMutex &mutex, Create create)
{
    if (const Dialect *found = instance.load(std::memory_order_acquire))
        return found;
    const std::lock_guard<TRecursiveMutex> lock(mutex);
    const Dialect *built = instance.load(std::memory_order_relaxed);
    if (!built) {
        RunConstructionProbe(typeid(Dialect));
        built = create();
        instance.store(built, std::memory_order_release);
    }
    return built;
}

} // namespace CubeDialectInstance
