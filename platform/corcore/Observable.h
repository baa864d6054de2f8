#pragma once

#include "platform/corsys/RefCntObject.h"

#include <memory>
#include <mutex>
#include <vector>

// Receives the messages posted on an observable.
class IObserver
{
public:
    virtual ~IObserver() = default;
    virtual void OnNotify(const RefCntPtr<RefCntObject> &message) = 0;
};

// A list of observers that messages are posted to, in the order the observers were added. Any
// thread may add, remove and notify; observers are called on the notifying thread, outside the
// list's lock, so an observer may add or remove observers itself.
class Observable
{
public:
    Observable() = default;
    // Classes that derive it beside another base are deleted through either.
    virtual ~Observable() = default;

    // Adding an observer that is already there does nothing.
    void AddObserver(std::shared_ptr<IObserver> observer);
    void RemoveObserver(const IObserver *observer);
    bool HasObserver(const IObserver *observer) const;
    void Notify(const RefCntPtr<RefCntObject> &message) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<IObserver>> m_observers;
};
