#pragma once

#include <mutex>
#include <utility>

// A process-wide value that any thread may read and replace: every access holds its mutex, and a
// read gives a copy.
template<typename T>
class GuardedValue
{
public:
    T Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }
    void Set(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};
