/*
 * Lets shared objects carry their own reference count and delete themselves when the last holder
 * lets go. RefCntPtr raises the count when it takes an object and lowers it when it drops one.
 * Since the count sits in the object, separate RefCntPtrs made from the same raw pointer share it.
 * Objects held this way must come from new, because the last Release deletes them.
 */
#pragma once

#include "platform/corsys/CorvaneException.h"

#include <atomic>
#include <utility>

// Intrusive reference counting for the platform's shared objects. A new object holds no reference
// until a RefCntPtr takes it.
class RefCntObject
{
public:
    RefCntObject() = default;
    // References belong to one object and not to its value, so a copy starts at zero and
    // assignment leaves the target's count alone.
    RefCntObject(const RefCntObject &) : m_refCount(0) { }
    RefCntObject &operator=(const RefCntObject &) { return *this; }
    virtual ~RefCntObject() = default;

    void AddRef() const noexcept { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const noexcept
    {
        // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
        // acquire-release order makes other threads' earlier writes visible before the delete.
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // A snapshot: other threads may change the count before the caller uses it.
    int GetRefCount() const noexcept { return m_refCount.load(std::memory_order_acquire); }

private:
    mutable std::atomic<int> m_refCount{0};
};

template<typename T>
class RefCntPtr
{
public:
    RefCntPtr() noexcept = default;
    RefCntPtr(std::nullptr_t) noexcept { }
    RefCntPtr(T *object) noexcept : m_object(object) { Acquire(); }
    RefCntPtr(const RefCntPtr &other) noexcept : m_object(other.m_object) { Acquire(); }
    // Takes over the reference without touching the count and leaves the source null.
    RefCntPtr(RefCntPtr &&other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    template<typename U>
    RefCntPtr(const RefCntPtr<U> &other) noexcept : m_object(other.get())
    {
        Acquire();
    }
    ~RefCntPtr() { Drop(); }

    RefCntPtr &operator=(const RefCntPtr &other) noexcept
    {
        // The new object is held before the old one is released, so self-assignment cannot drop
        // the last reference.
        RefCntPtr(other).swap(*this);
        return *this;
    }
    RefCntPtr &operator=(RefCntPtr &&other) noexcept
    {
        RefCntPtr(std::move(other)).swap(*this);
        return *this;
    }
    RefCntPtr &operator=(T *object) noexcept
    {
        RefCntPtr(object).swap(*this);
        return *this;
    }

    void reset(T *object = nullptr) noexcept { RefCntPtr(object).swap(*this); }
    void swap(RefCntPtr &other) noexcept { std::swap(m_object, other.m_object); }

    T *get() const noexcept { return m_object; }
    T *operator->() const
    {
        if (!m_object)
            ThrowLogicException(TString(__FILE__), __LINE__, TString(u"m_object != nullptr"));
        return m_object;
    }
    T &operator*() const { return *operator->(); }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool IsNull() const noexcept { return m_object == nullptr; }

    template<typename U>
    RefCntPtr<U> DynamicCast() const
    {
        // A failed cast gives a null pointer, which the caller must test.
        return RefCntPtr<U>(dynamic_cast<U *>(m_object));
    }

private:
    void Acquire() noexcept
    {
        if (m_object)
            m_object->AddRef();
    }
    void Drop() noexcept
    {
        // The member is cleared before Release, so a destructor that reaches back to this pointer
        // finds null.
        if (m_object)
            std::exchange(m_object, nullptr)->Release();
    }

    T *m_object = nullptr;
};

template<typename T, typename U>
bool operator==(const RefCntPtr<T> &left, const RefCntPtr<U> &right) noexcept
{
    return left.get() == right.get();
}
template<typename T, typename U>
bool operator!=(const RefCntPtr<T> &left, const RefCntPtr<U> &right) noexcept
{
    return left.get() != right.get();
}
template<typename T>
bool operator==(const RefCntPtr<T> &left, std::nullptr_t) noexcept
{
    return !left;
}
template<typename T>
bool operator!=(const RefCntPtr<T> &left, std::nullptr_t) noexcept
{
    return static_cast<bool>(left);
}
