#pragma once

namespace VizoRuze {

// The tray program's notification handler, which the engine hands to its inter-process
// notification manager.
class IDataSyncNotificationHandler
{
public:
    virtual ~IDataSyncNotificationHandler() = default;
};

} // namespace VizoRuze
