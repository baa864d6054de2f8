#pragma once

#include <initializer_list>

// One capability a connector's connection or protocol sets at construction. A list of them is set
// in order, so that a later setting of the same capability wins.
struct CapabilitySetting
{
    int capability;
    bool on;
};

// Sets each capability of the list on the target (a connection or a protocol), in order.
template<class Target>
void ApplyCapabilities(Target &target, std::initializer_list<CapabilitySetting> capabilities)
{
    for (const CapabilitySetting &setting : capabilities)
        target.SetCapability(setting.capability, setting.on);
}
