#pragma once

#include "platform/corsys/TString.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// One of the platform's per-class registries: values keyed by connection class name (exact text).
// A later registration of a key replaces the earlier one. Filled at start-up and read by every
// thread that opens connections, so access is guarded. A registry may have a default entry: what a
// class without its own falls back to (FindOrDefault, GetDefault).
template<typename Value>
class ClassRegistry
{
public:
    // Test seam: runs with each class before its entry is stored, outside the lock; what it
    // throws reaches the registering caller and stores nothing. Null removes it.
    using RegisterHook = std::function<void(const TString &className)>;
    void SetRegisterHookForTesting(RegisterHook hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_registerHook = std::move(hook);
    }

    void Register(const TString &className, Value value)
    {
        RegisterHook hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            hook = m_registerHook;
        }
        if (hook)
            hook(className);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values[className] = std::move(value);
    }
    std::optional<Value> Find(const TString &className) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_values.find(className);
        if (found == m_values.end())
            return std::nullopt;
        return found->second;
    }
    // The class's entry, else the default entry (none when neither is set).
    std::optional<Value> FindOrDefault(const TString &className) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_values.find(className);
        if (found == m_values.end())
            return m_default;
        return found->second;
    }
    void SetDefault(Value value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_default = std::move(value);
    }
    std::optional<Value> GetDefault() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_default;
    }
    bool Contains(const TString &className) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.count(className) > 0;
    }
    bool Remove(const TString &className)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.erase(className) > 0;
    }
    std::vector<TString> GetClassNames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<TString> names;
        for (const auto &entry : m_values)
            names.push_back(entry.first);
        return names;
    }
    std::map<TString, Value> GetAll() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }
    // Only for a registration run that starts over (tests).
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::map<TString, Value> m_values;
    std::optional<Value> m_default;
    RegisterHook m_registerHook;
};
