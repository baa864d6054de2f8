#include "sync/notify/DataSyncNotificationManager.h"

#include "platform/os/NamedEvent.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/startup/InstallationPaths.h"
#include "sync/startup/ProcessHelpers.h"

#include <QMetaObject>

namespace VizoRuze {

namespace {

const char16_t kThreadName[] = u"The DataSyncNotificationManager::InterProcessNotificationConsumerThreadFunction";
const char16_t kSender[] = u"The DataSyncNotificationManager::SendInterProcessNotification";

const ExceptionFactory &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

} // namespace

// What the wait thread shares with the component: it holds its own references, so that a thread
// that cannot be woken (a failed Stop) never reaches into a destroyed component.
struct DataSyncNotificationManager::WaitState
{
    std::atomic<bool> running{false};
    TString eventName;
    std::shared_ptr<Os::NamedEvent> event;
};

DataSyncNotificationManager::DataSyncNotificationManager(
    std::shared_ptr<IDataSyncNotificationHandler> notificationHandler)
    : m_state(std::make_shared<WaitState>()), m_notificationHandler(std::move(notificationHandler))
{ }

DataSyncNotificationManager::~DataSyncNotificationManager()
{
    try {
        Stop();
    } catch (const DataSyncException &) {
        // Logged when it was built; the thread is left to end with the process.
    }
    if (m_waitThread.joinable())
        m_waitThread.detach();
}

TString DataSyncNotificationManager::GetEventName()
{
    TString path = GetAutoStartExecutablePath().String();
    path.Replace(u"\\", u"_");
    return (TString(u"DataSyncInterProcessNotificationsEvent_") + path).toLower();
}

void DataSyncNotificationManager::Start()
{
    // A second wait thread would replace the running one.
    if (m_waitThread.joinable())
        throw Factory().CreateException(2, 2);
    m_state = std::make_shared<WaitState>();
    m_state->running = true;
    m_state->eventName = GetEventName();
    m_state->event = Os::NamedEvent::Create(m_state->eventName);
    if (!m_state->event) {
        const TString reason = Os::GetLastErrorMessage();
        m_state->running = false;
        throw Factory().CreateExceptionWithArgument(0, 83, reason);
    }
    m_waitThread = std::thread(&DataSyncNotificationManager::InterProcessNotificationConsumerThreadFunction, m_state);
}

void DataSyncNotificationManager::Stop()
{
    m_state->running = false;
    // Only this component's own waiter is woken: setting the shared event could release the waiter
    // of another process of the installation (the tray and the service both wait on it) and leave
    // this one blocked.
    if (m_state->event && m_waitThread.joinable() && !m_state->event->Wake())
        throw Factory().CreateExceptionWithArgument(0, 133, Os::GetLastErrorMessage());
    if (m_waitThread.joinable())
        m_waitThread.join();
}

void DataSyncNotificationManager::InterProcessNotificationConsumerThreadFunction(std::shared_ptr<WaitState> state)
{
    Logger::LogDebug(TString(kThreadName) + u" Started...");
    try {
        while (state->running) {
            Logger::LogInfo(TString(kThreadName) + u" is waiting on event: " + state->eventName);
            const Os::NamedEvent::WaitResult result = state->event->Wait();
            if (result == Os::NamedEvent::WaitResult::Failed)
                throw Factory().CreateException(0, 142);
            if (!state->running)
                break;
            if (result != Os::NamedEvent::WaitResult::Signaled)
                continue;
            if (std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
                QMetaObject::invokeMethod(hub.get(), "OnForceToQuitSyncClient", Qt::QueuedConnection);
        }
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(exception.GetMessage());
    }
    Logger::LogDebug(TString(kThreadName) + u" Ended...");
}

void DataSyncNotificationManager::SendInterProcessNotification()
{
    try {
        const TString eventName = GetEventName();
        std::unique_ptr<Os::NamedEvent> event = Os::NamedEvent::Open(eventName);
        if (!event) {
            const TString reason = Os::GetLastErrorMessage();
            Logger::LogInfo(TString(kSender) + u" is not signaling event: " + eventName + u" because " + reason);
            return;
        }
        Logger::LogInfo(TString(kSender) + u" signaling event: " + eventName);
        if (!event->Set())
            throw Factory().CreateExceptionWithArgument(0, 133, Os::GetLastErrorMessage());
    } catch (const DataSyncException &exception) {
        throw Factory().CreateExceptionWithArgument(0, 127, exception.GetMessage());
    }
}

} // namespace VizoRuze
