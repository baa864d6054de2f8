#pragma once

#include "sync/core/IStartable.h"

#include <atomic>
#include <list>

namespace VizoRuze {

// Starts its components in insertion order and stops them in reverse. A component that fails to
// start stops the ones started before it, last first, and its failure reaches the caller. The
// manager does not own its components.
class StartableComponentManager : public IStartable
{
public:
    StartableComponentManager() = default;
    explicit StartableComponentManager(IStartable *component);
    ~StartableComponentManager() override;
    StartableComponentManager(const StartableComponentManager &) = delete;
    StartableComponentManager &operator=(const StartableComponentManager &) = delete;

    void Add(IStartable *component);
    // A started manager raises DataSyncException (2, 2).
    void Start() override;
    // Never throws: a component's failure is logged as a warning and the walk goes on.
    void Stop() override;

    bool IsStarted() const { return m_started.load(); }

private:
    // True when the component's Stop returned normally.
    static bool StopComponent(IStartable *component);

    std::list<IStartable *> m_components;
    std::atomic<bool> m_started{false};
};

} // namespace VizoRuze
