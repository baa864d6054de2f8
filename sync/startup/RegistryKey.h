#pragma once

#include "platform/corsys/TString.h"
#include "platform/os/Registry.h"

#include <memory>
#include <vector>

namespace VizoRuze {

// One open registry key: a predefined root given at construction, or a key that OpenKey or
// CreateKey opened, whose handle the destructor closes. Failures raise RegistryException with the
// system's text of the call's result; "not found" answers are booleans instead.
class RegistryKey
{
public:
    explicit RegistryKey(Os::HKEY key = nullptr) : m_key(key) { }
    virtual ~RegistryKey();
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    bool KeyExists(const TString &subKey) const;
    std::shared_ptr<RegistryKey> OpenKey(const TString &subKey) const;
    // Opens an existing key too.
    std::shared_ptr<RegistryKey> CreateKey(const TString &subKey) const;
    // False when the key did not exist.
    bool DeleteKey(const TString &subKey) const;
    bool ValueExists(const TString &valueName) const;
    // False when the value did not exist.
    bool DeleteValue(const TString &valueName) const;
    // The stored size counts a terminating zero, so the text is one character shorter than the data:
    // a string written without its zero loses its last character, as the system's reader does.
    // A value of another type raises RegistryException.
    void GetStringValue(const TString &valueName, TString &text) const;
    // Stores the characters and the terminating zero.
    void SetStringValue(const TString &valueName, const TString &text) const;
    std::shared_ptr<std::vector<TString>> EnumerateSubKeys() const;

private:
    Os::HKEY m_key;
};

} // namespace VizoRuze
