#pragma once

#include "platform/cordata/ProtocolBase.h"

#include <optional>

// Sets a protocol capability for a scope and puts back what was there (also "never set") when the
// scope ends, an exception too.
class ProtocolCapabilityRestorer
{
public:
    ProtocolCapabilityRestorer(ProtocolBase &protocol, int capability, bool on)
        : m_protocol(protocol), m_capability(capability), m_previous(protocol.GetCapability(capability))
    {
        m_protocol.SetCapability(m_capability, on);
    }
    ~ProtocolCapabilityRestorer()
    {
        if (m_previous)
            m_protocol.SetCapability(m_capability, *m_previous);
        else
            m_protocol.ClearCapability(m_capability);
    }
    ProtocolCapabilityRestorer(const ProtocolCapabilityRestorer &) = delete;
    ProtocolCapabilityRestorer &operator=(const ProtocolCapabilityRestorer &) = delete;

private:
    ProtocolBase &m_protocol;
    const int m_capability;
    const std::optional<bool> m_previous;
};
