#pragma once

#include "platform/os/ProcessApi.h"

#include <utility>

namespace VizoRuze {

enum HandleReleaser { WINDOWS_HANDLE_RELEASER };

// Holds one system handle and closes it at the end of its scope.
template<typename Handle, HandleReleaser Releaser>
class SmartHandle
{
    static_assert(Releaser == WINDOWS_HANDLE_RELEASER, "only system handles are held");

public:
    SmartHandle() = default;
    explicit SmartHandle(Handle handle) : m_handle(handle) { }
    ~SmartHandle() { Close(); }
    SmartHandle(const SmartHandle &) = delete;
    SmartHandle &operator=(const SmartHandle &) = delete;
    SmartHandle(SmartHandle &&other) noexcept : m_handle(std::exchange(other.m_handle, Handle())) { }
    SmartHandle &operator=(SmartHandle &&other) noexcept
    {
        if (this != &other) {
            Close();
            m_handle = std::exchange(other.m_handle, Handle());
        }
        return *this;
    }

    Handle Get() const { return m_handle; }
    // The slot an opening call writes the handle into; an earlier handle is closed first.
    Handle *Receive()
    {
        Close();
        return &m_handle;
    }
    bool IsSet() const { return m_handle != Handle(); }

    void Close()
    {
        if (m_handle != Handle())
            Os::CloseHandle(std::exchange(m_handle, Handle()));
    }

private:
    Handle m_handle = Handle();
};

} // namespace VizoRuze
