#pragma once

#include "sync/startup/WorkgroupStartable.h"

namespace VizoRuze {

// The client's start-up component at its least: the platform libraries and the connectors, with
// none of the tray program's own hooks.
class ClientWorkgroupStartable : public WorkgroupStartable
{
public:
    ~ClientWorkgroupStartable() override = default;
};

} // namespace VizoRuze
