/*
 * Runs a list of components as one unit. Start walks the list forwards and raises m_started only
 * once the whole list is running; Stop walks it backwards and clears the flag at the end. Both the
 * rollback of a failed Start and the normal Stop go through StopComponent, which swallows and logs
 * exceptions so that one component cannot keep the others from being stopped.
 */
#include "sync/startup/StartableComponentManager.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"

#include <deque>

namespace VizoRuze {

namespace {

const char16_t kStartFailure[] = u"Failed to start the component due to the following error: ";

// The message of the exception being handled.
TString CurrentExceptionMessage()
{
    // Rethrows the current exception to sort it by type. This works only inside a catch block;
    // with no exception being handled, the bare throw would end the process.
    try {
        throw;
    } catch (const DataSyncException &exception) {
        return exception.GetMessage();
    } catch (const std::exception &exception) {
        return TString::fromLocal(exception.what());
    } catch (...) {
        return TString(u"unknown error.");
    }
}

} // namespace

StartableComponentManager::StartableComponentManager(IStartable *component)
{
    m_components.push_back(component);
}

StartableComponentManager::~StartableComponentManager()
{
    // Stops the components if they are still running, so the pointers must stay valid until the
    // manager is destroyed.
    Stop();
}

void StartableComponentManager::Add(IStartable *component)
{
    m_components.push_back(component);
}

void StartableComponentManager::Start()
{
    if (m_started.load())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(2, 2);
    // Records what has started so far. With A, B and C, where C throws, it holds A and B: B is
    // stopped, then A, and Stop is not called on C.
    std::deque<IStartable *> started;
    for (IStartable *component : m_components) {
        try {
            component->Start();
        } catch (...) {
            // Whatever escapes a component, the ones already started must not stay running.
            Logger::LogError(TString(kStartFailure) + CurrentExceptionMessage());
            while (!started.empty()) {
                StopComponent(started.back());
                started.pop_back();
            }
            // Passes on the original exception. m_started is still false at this point, so Start
            // may be tried again.
            throw;
        }
        started.push_back(component);
    }
    m_started.exchange(true);
}

void StartableComponentManager::Stop()
{
    if (!m_started.load())
        return;
    for (auto component = m_components.rbegin(); component != m_components.rend(); ++component)
        StopComponent(*component);
    m_started.exchange(false);
}

bool StartableComponentManager::StopComponent(IStartable *component)
{
    try {
        component->Stop();
        return true;
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(DataSyncClientMessagesSingleton::GetInstance()->GetMessage(139, exception.GetMessage()));
    } catch (const std::exception &exception) {
        Logger::LogWarning(TString(u"Failed to stop the component due to the following error: ") +
            TString::fromLocal(exception.what()));
    } catch (...) {
        Logger::LogWarning(TString(u"Failed to stop the component."));
    }
    return false;
}

} // namespace VizoRuze
