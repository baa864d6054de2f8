#pragma once

#include <functional>
#include <memory>

namespace VizoRuze {

// Applies a value at once and applies another when the guard goes, whatever way the scope ends.
// The refresh hands one to the platform's extract action, whose destruction of it is the only
// thing that puts the connection validators back.
template<typename Value>
class SetRestoreValue
{
public:
    using RestoreFunction = std::function<void(Value)>;
    using Ptr = std::unique_ptr<SetRestoreValue>;

    SetRestoreValue(Value newValue, Value restoreValue, RestoreFunction restore) : m_restore(std::move(restore))
    {
        m_restore(newValue);
        m_restoreCall = [this, restoreValue] { m_restore(restoreValue); };
    }
    ~SetRestoreValue()
    {
        if (m_restoreCall)
            m_restoreCall();
        m_restoreCall = nullptr;
        m_restore = nullptr;
    }
    SetRestoreValue(const SetRestoreValue &) = delete;
    SetRestoreValue &operator=(const SetRestoreValue &) = delete;

private:
    RestoreFunction m_restore;
    std::function<void()> m_restoreCall;
};

} // namespace VizoRuze
