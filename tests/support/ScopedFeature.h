#pragma once

#include "platform/corcore/FeatureFlags.h"

namespace CorTest {

// A feature switched on or off for a test's scope (or a fuzz target's run); the flag it had comes
// back afterwards.
class ScopedFeature
{
public:
    ScopedFeature(FeatureId id, bool on) : m_id(id), m_was(FeatureFlags::Get().IsOn(id)) { Set(on); }
    ~ScopedFeature() { Set(m_was); }
    ScopedFeature(const ScopedFeature &) = delete;
    ScopedFeature &operator=(const ScopedFeature &) = delete;
    void Set(bool on)
    {
        if (on)
            FeatureFlags::GetMutable().Enable(m_id);
        else
            FeatureFlags::GetMutable().Disable(m_id);
    }

private:
    FeatureId m_id;
    bool m_was;
};

} // namespace CorTest
