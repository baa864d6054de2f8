#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/IStartable.h"

#include <atomic>
#include <memory>
#include <thread>

namespace Os {
class NamedEvent;
} // namespace Os

namespace VizoRuze {

class IDataSyncNotificationHandler;

// Lets another process tell the running client to quit: a named event of the installation that a
// thread of this component waits on; each set makes the hub emit OnForceToQuitSyncClient once
// (queued to the hub's thread), and the thread waits again.
class DataSyncNotificationManager : public IStartable
{
public:
    explicit DataSyncNotificationManager(std::shared_ptr<IDataSyncNotificationHandler> notificationHandler);
    ~DataSyncNotificationManager() override;
    DataSyncNotificationManager(const DataSyncNotificationManager &) = delete;
    DataSyncNotificationManager &operator=(const DataSyncNotificationManager &) = delete;

    // Creates (or opens) the event and starts the wait thread; (0, 83) when the event cannot be made,
    // (2, 2) while the wait thread runs.
    void Start() override;
    // Ends the wait thread and returns once it has ended.
    void Stop() override;

    // Signals the event of this installation; only logs when no client runs. Failures reach the
    // caller as (0, 127).
    static void SendInterProcessNotification();
    // "DataSyncInterProcessNotificationsEvent_" and the client's program path, with backslashes
    // replaced by underscores, all lower-case.
    static TString GetEventName();

private:
    struct WaitState;
    static void InterProcessNotificationConsumerThreadFunction(std::shared_ptr<WaitState> state);

    std::shared_ptr<WaitState> m_state;
    std::thread m_waitThread;
    std::shared_ptr<IDataSyncNotificationHandler> m_notificationHandler;
};

} // namespace VizoRuze
