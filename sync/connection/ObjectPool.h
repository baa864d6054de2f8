#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace VizoRuze {

// Where a lent object goes back to. The cell outlives the pool for as long as a handle refers to
// it; its mutex keeps a return and the pool's destruction apart.
template<typename T>
class PoolReturnTarget
{
public:
    virtual ~PoolReturnTarget() = default;
    // Takes ownership, also on failure.
    virtual void TakeBack(T *object) = 0;
};

template<typename T>
struct PoolCell
{
    std::mutex mutex;
    PoolReturnTarget<T> *target = nullptr; // null once the pool is gone
};

// A small pool of owned objects lent first in, first out. A lent object comes as a handle whose
// deleter (the return handler) brings it back, or destroys it once the pool no longer exists.
template<typename T, typename Deleter, typename ReturnHandler>
class ObjectPool : private PoolReturnTarget<T>
{
public:
    using Owned = std::unique_ptr<T, Deleter>;
    using Handle = std::unique_ptr<T, ReturnHandler>;
    // Called with a returned object in place of Add, so that an owner can wake its waiters.
    using ReturnHook = std::function<void(Owned)>;

    ObjectPool() : m_self(std::make_shared<PoolCell<T>>()) { m_self->target = this; }
    virtual ~ObjectPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_self->mutex);
            m_self->target = nullptr;
        }
        m_self.reset();
    }
    ObjectPool(const ObjectPool &) = delete;
    ObjectPool &operator=(const ObjectPool &) = delete;

    void Add(Owned object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.push_back(std::move(object));
    }

    Handle Acquire()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_objects.empty())
            throw std::out_of_range("Cannot acquire object from an empty pool.");
        Owned front = std::move(m_objects.front());
        m_objects.pop_front();
        return Handle(front.release(), ReturnHandler(std::weak_ptr<PoolCell<T>>(m_self)));
    }

    // Removes and returns the first object, from the front, that the predicate accepts; empty when
    // none does. The object leaves the pool for good unless it is added again.
    template<typename Predicate>
    Owned TakeFirst(Predicate accepts)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto object = m_objects.begin(); object != m_objects.end(); ++object) {
            if (!accepts(static_cast<const T &>(**object)))
                continue;
            Owned taken = std::move(*object);
            m_objects.erase(object);
            return taken;
        }
        return Owned();
    }

    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_objects.size();
    }

    void SetReturnHook(ReturnHook hook) { m_returnHook = std::move(hook); }

private:
    void TakeBack(T *object) override
    {
        Owned owned(object);
        if (m_returnHook) {
            m_returnHook(std::move(owned));
            return;
        }
        Add(std::move(owned));
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<PoolCell<T>> m_self;
    std::list<Owned> m_objects;
    ReturnHook m_returnHook;
};

} // namespace VizoRuze
