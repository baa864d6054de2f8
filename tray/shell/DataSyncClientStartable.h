#pragma once

#include "sync/engine/ClientWorkgroupStartable.h"

namespace VizoRuze {

class DataSyncApplication;

// The tray program's start-up component until its own hooks exist: the engine's least one.
class DataSyncClientStartable : public ClientWorkgroupStartable
{
public:
    explicit DataSyncClientStartable(DataSyncApplication *application) : m_application(application) { }

private:
    [[maybe_unused]] DataSyncApplication *m_application;
};

} // namespace VizoRuze
