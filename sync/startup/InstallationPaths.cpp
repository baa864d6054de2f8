#include "sync/startup/InstallationPaths.h"

#include "platform/os/Registry.h"
#include "sync/startup/ProcessHelpers.h"
#include "sync/startup/RegistryException.h"

#include <cstring>
#include <vector>

namespace VizoRuze {

namespace {

// The program carries no ".exe" suffix on this system.
const char16_t kClientExecutableName[] = u"CorSyncClient";
const char16_t kAutoStartKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const char16_t kAutoStartValue[] = u"Corvane Online Sync Client";
constexpr uint32_t kFirstValueBufferBytes = 1024;

class OpenKey
{
public:
    OpenKey() = default;
    ~OpenKey()
    {
        if (m_key)
            Os::RegCloseKey(m_key);
    }
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;

    Os::HKEY *Receive() { return &m_key; }
    Os::HKEY Get() const { return m_key; }

private:
    Os::HKEY m_key = nullptr;
};

[[noreturn]] void ThrowRegistryError(Os::LSTATUS code)
{
    throw RegistryException(Os::FormatRegistryMessage(code));
}

bool ValueExists(Os::HKEY key, const TString &name)
{
    return Os::RegQueryValueEx(key, name, nullptr, nullptr, nullptr) != Os::ERROR_FILE_NOT_FOUND;
}

TString GetStringValue(Os::HKEY key, const TString &name)
{
    std::vector<uint8_t> buffer(kFirstValueBufferBytes);
    uint32_t type = 0;
    uint32_t size = static_cast<uint32_t>(buffer.size());
    Os::LSTATUS result = Os::RegQueryValueEx(key, name, &type, buffer.data(), &size);
    if (result == Os::ERROR_MORE_DATA) {
        buffer.resize(size);
        result = Os::RegQueryValueEx(key, name, &type, buffer.data(), &size);
    }
    if (result != Os::ERROR_SUCCESS)
        ThrowRegistryError(result);
    if (type != Os::REG_SZ)
        throw RegistryException(TString(u"The value of the registry key is not string."));
    // The stored size counts the terminating zero.
    if (size < 2)
        return TString();
    const size_t length = size / 2 - 1;
    TString text(length, u'\0');
    std::memcpy(text.data(), buffer.data(), length * sizeof(char16_t));
    return text;
}

} // namespace

TPath GetClientExecutablePath()
{
    return GetExecutableDirectory().Append(TPath(TString(kClientExecutableName)));
}

TPath GetAutoStartExecutablePath()
{
    OpenKey key;
    const Os::LSTATUS opened =
        Os::RegOpenKeyEx(Os::HKEY_CURRENT_USER, TString(kAutoStartKey), 0, Os::MAXIMUM_ALLOWED, key.Receive());
    if (opened == Os::ERROR_FILE_NOT_FOUND)
        return GetClientExecutablePath();
    if (opened != Os::ERROR_SUCCESS)
        ThrowRegistryError(opened);
    if (!ValueExists(key.Get(), TString(kAutoStartValue)))
        return GetClientExecutablePath();
    return TPath(GetStringValue(key.Get(), TString(kAutoStartValue)));
}

} // namespace VizoRuze
