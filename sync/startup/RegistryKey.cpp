/*
 * Wraps registry calls around one key handle. OpenKey and CreateKey hand each new handle to a new
 * RegistryKey, whose destructor closes it, so a subkey lives as long as its last shared pointer.
 * Result codes take one of two ways: "not found" becomes false where the method answers with a
 * boolean, and other failures go through ThrowRegistryError. Strings are stored as 16-bit
 * characters but measured in bytes, so the reading and writing methods convert between the two.
 */
#include "sync/startup/RegistryKey.h"

#include "sync/core/Logger.h"
#include "sync/startup/RegistryException.h"

#include <cstring>

namespace VizoRuze {

namespace {

constexpr uint32_t kFirstValueBufferBytes = 1024;
// The longest key name the system allows, and its zero.
constexpr uint32_t kKeyNameBufferCharacters = 261;

[[noreturn]] void ThrowRegistryError(Os::LSTATUS code)
{
    throw RegistryException(Os::FormatRegistryMessage(code));
}

// Tells predefined handles from opened ones. If another root is ever passed to the constructor, it
// has to be added here, or the destructor will try to close it.
bool IsRoot(Os::HKEY key)
{
    return key == Os::HKEY_CURRENT_USER || key == Os::HKEY_LOCAL_MACHINE;
}

} // namespace

RegistryKey::~RegistryKey()
{
    if (!m_key || IsRoot(m_key))
        return;
    // A destructor must not let an exception out, so a failed close is logged instead of going
    // through ThrowRegistryError.
    if (const Os::LSTATUS closed = Os::RegCloseKey(m_key); closed != Os::ERROR_SUCCESS)
        Logger::LogWarning(Os::FormatRegistryMessage(closed));
}

bool RegistryKey::KeyExists(const TString &subKey) const
{
    Os::HKEY opened = nullptr;
    // MAXIMUM_ALLOWED asks for whatever rights the user has on the key, so a key that can only be
    // read still opens.
    const Os::LSTATUS result = Os::RegOpenKeyEx(m_key, subKey, 0, Os::MAXIMUM_ALLOWED, &opened);
    if (result == Os::ERROR_FILE_NOT_FOUND)
        return false;
    if (result != Os::ERROR_SUCCESS)
        ThrowRegistryError(result);
    // Holds the handle just so that its destructor closes it on return.
    RegistryKey closing(opened);
    return true;
}

std::shared_ptr<RegistryKey> RegistryKey::OpenKey(const TString &subKey) const
{
    Os::HKEY opened = nullptr;
    if (const Os::LSTATUS result = Os::RegOpenKeyEx(m_key, subKey, 0, Os::MAXIMUM_ALLOWED, &opened);
        result != Os::ERROR_SUCCESS)
        ThrowRegistryError(result);
    return std::make_shared<RegistryKey>(opened);
}

std::shared_ptr<RegistryKey> RegistryKey::CreateKey(const TString &subKey) const
{
    Os::HKEY opened = nullptr;
    if (const Os::LSTATUS result = Os::RegCreateKey(m_key, subKey, &opened); result != Os::ERROR_SUCCESS)
        ThrowRegistryError(result);
    return std::make_shared<RegistryKey>(opened);
}

bool RegistryKey::DeleteKey(const TString &subKey) const
{
    const Os::LSTATUS result = Os::RegDeleteKeyEx(m_key, subKey, 0);
    if (result == Os::ERROR_FILE_NOT_FOUND)
        return false;
    if (result != Os::ERROR_SUCCESS)
        ThrowRegistryError(result);
    return true;
}

bool RegistryKey::ValueExists(const TString &valueName) const
{
    // The null outputs ask for no data. Results other than "not found" count as existing, so an
    // access failure, for instance, answers true here and shows up when the value is read.
    return Os::RegQueryValueEx(m_key, valueName, nullptr, nullptr, nullptr) != Os::ERROR_FILE_NOT_FOUND;
}

bool RegistryKey::DeleteValue(const TString &valueName) const
{
    const Os::LSTATUS result = Os::RegDeleteValue(m_key, valueName);
    if (result == Os::ERROR_FILE_NOT_FOUND)
        return false;
    if (result != Os::ERROR_SUCCESS)
        ThrowRegistryError(result);
    return true;
}

void RegistryKey::GetStringValue(const TString &valueName, TString &text) const
{
    std::vector<uint8_t> buffer(kFirstValueBufferBytes);
    uint32_t type = 0;
    // Goes in as the buffer's capacity in bytes and comes back as the size of the stored data.
    uint32_t size = static_cast<uint32_t>(buffer.size());
    Os::LSTATUS result = Os::RegQueryValueEx(m_key, valueName, &type, buffer.data(), &size);
    // The failed call has put the needed size into size, so one retry with that much room is
    // enough. If the value grows again in between, the second result raises the exception.
    if (result == Os::ERROR_MORE_DATA) {
        buffer.resize(size);
        result = Os::RegQueryValueEx(m_key, valueName, &type, buffer.data(), &size);
    }
    if (result != Os::ERROR_SUCCESS)
        ThrowRegistryError(result);
    if (type != Os::REG_SZ)
        throw RegistryException(TString(u"The value of the registry key is not string."));
    // Fewer than two bytes cannot hold even the terminating zero, and the subtraction below would
    // wrap around to a huge length.
    if (size < 2) {
        text.clear();
        return;
    }
    // For "abc" the data has 8 bytes: 8 / 2 - 1 = 3 characters. A lone zero of 2 bytes gives
    // length 0.
    const size_t length = size / 2 - 1;
    TString value(length, u'\0');
    std::memcpy(value.data(), buffer.data(), length * sizeof(char16_t));
    text = std::move(value);
}

void RegistryKey::SetStringValue(const TString &valueName, const TString &text) const
{
    // The size is in bytes and includes the zero: "abc" takes (3 + 1) * 2 = 8.
    const uint32_t size = static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t));
    if (const Os::LSTATUS result =
            Os::RegSetValueEx(m_key, valueName, Os::REG_SZ, reinterpret_cast<const uint8_t *>(text.c_str()), size);
        result != Os::ERROR_SUCCESS)
        ThrowRegistryError(result);
}

std::shared_ptr<std::vector<TString>> RegistryKey::EnumerateSubKeys() const
{
    auto names = std::make_shared<std::vector<TString>>();
    for (uint32_t index = 0;; ++index) {
        char16_t name[kKeyNameBufferCharacters];
        // Has to be set anew for each key, because the call overwrites it with the length of the
        // name, without the zero.
        uint32_t length = kKeyNameBufferCharacters;
        const Os::LSTATUS result = Os::RegEnumKeyEx(m_key, index, name, &length);
        if (result == Os::ERROR_NO_MORE_ITEMS)
            return names;
        if (result != Os::ERROR_SUCCESS)
            ThrowRegistryError(result);
        names->emplace_back(name, length);
    }
}

} // namespace VizoRuze
