#pragma once

#include "platform/corsys/RefCntObject.h"

#include <mutex>
#include <utility>

// Helpers of the contexts' items whose classes other platform libraries define: the contexts hold
// them through their RefCntObject base, and typed accessors (templates, instantiated where the
// caller has the complete class) convert.
namespace ContextItem {

template<typename T>
struct TypeIdentity
{
    using Type = T;
};

// Keeps a setter's argument out of deduction, so that nullptr and references to derived classes
// convert to the item's class.
template<typename T>
using NotDeduced = typename TypeIdentity<T>::Type;

template<typename T>
RefCntPtr<T> Cast(const RefCntPtr<RefCntObject> &object)
{
    return RefCntPtr<T>(dynamic_cast<T *>(object.get()));
}

// Copies an item out under its context's lock.
template<typename T>
T Load(std::mutex &mutex, const T &item)
{
    std::lock_guard<std::mutex> guard(mutex);
    return item;
}

// Swaps a value in under the lock and returns the old one, which the caller releases after the
// lock is gone: releasing a context or service may run arbitrary code.
template<typename T>
T Exchange(std::mutex &mutex, T &item, T value)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::swap(item, value);
    }
    return value;
}

} // namespace ContextItem
