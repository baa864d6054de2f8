/*
 * Keeps a mutex-guarded list of shared observers, identified by address, and posts each message to
 * a snapshot of that list.
 */
#include "platform/corcore/Observable.h"

#include <algorithm>

void Observable::AddObserver(std::shared_ptr<IObserver> observer)
{
    COR_CHECK(observer != nullptr);
    std::lock_guard<std::mutex> guard(m_mutex);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(std::move(observer));
}

void Observable::RemoveObserver(const IObserver *observer)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                          [observer](const std::shared_ptr<IObserver> &held) { return held.get() == observer; }),
        m_observers.end());
}

bool Observable::HasObserver(const IObserver *observer) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return std::any_of(m_observers.begin(), m_observers.end(),
        [observer](const std::shared_ptr<IObserver> &held) { return held.get() == observer; });
}

void Observable::Notify(const RefCntPtr<RefCntObject> &message) const
{
    // The copy lets observers run without the lock, which they would otherwise deadlock on when
    // adding or removing. It also keeps them alive during the loop, so one removed meanwhile may
    // still receive this message.
    std::vector<std::shared_ptr<IObserver>> observers;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        observers = m_observers;
    }
    for (const std::shared_ptr<IObserver> &observer : observers)
        observer->OnNotify(message);
}
