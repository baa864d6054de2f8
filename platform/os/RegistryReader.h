#pragma once

#include "platform/os/Registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace Os {

constexpr uint32_t KEY_READ = 0x20019;
// The 64-bit and the 32-bit registry view of a 64-bit Windows.
constexpr uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t KEY_WOW64_32KEY = 0x0200;

// Reading registry values, as the provider checks of the cube connectors do: open a key of a
// root in a view (the access's KEY_WOW64_* bits), query a value's type and bytes into the caller's
// buffer (ERROR_MORE_DATA when it is too small), close. The process's reader is the platform
// registry, which has one view; a test installs an in-memory one.
class RegistryReader
{
public:
    virtual ~RegistryReader() = default;
    virtual LSTATUS Open(HKEY root, const TString &path, uint32_t access, HKEY *key) = 0;
    // An empty name is the key's default value.
    virtual LSTATUS Query(HKEY key, const TString &valueName, uint32_t *type, uint8_t *data, uint32_t *dataSize) = 0;
    virtual LSTATUS Close(HKEY key) = 0;

    static std::shared_ptr<RegistryReader> Current();
    // Null puts the platform registry back.
    static void SetForTesting(std::shared_ptr<RegistryReader> reader);
};

// Keys and values held in memory, per root and view (32- or 64-bit); a plain KEY_READ reads the
// native view. Paths compare without regard to case.
class MemoryRegistryReader : public RegistryReader
{
public:
    enum class View { View32, View64 };
    explicit MemoryRegistryReader(View nativeView = View::View64) : m_nativeView(nativeView) { }

    void AddKey(HKEY root, View view, const TString &path);
    void SetValue(
        HKEY root, View view, const TString &path, const TString &valueName, uint32_t type, std::vector<uint8_t> data);
    // A REG_SZ or REG_EXPAND_SZ value of the text and its terminator.
    void SetString(HKEY root, View view, const TString &path, const TString &valueName, const TString &text,
        uint32_t type = REG_SZ);

    LSTATUS Open(HKEY root, const TString &path, uint32_t access, HKEY *key) override;
    LSTATUS Query(HKEY key, const TString &valueName, uint32_t *type, uint8_t *data, uint32_t *dataSize) override;
    LSTATUS Close(HKEY key) override;

    // Opens since the reader was made, and keys still open.
    int OpenCount() const;
    int OpenKeyCount() const;

private:
    struct Value
    {
        uint32_t type;
        std::vector<uint8_t> data;
    };
    struct Key
    {
        std::map<TString, Value> values;
    };
    using KeyId = std::tuple<uintptr_t, View, TString>;

    View m_nativeView;
    mutable std::mutex m_mutex;
    std::map<KeyId, Key> m_keys;
    std::map<uintptr_t, KeyId> m_open;
    uintptr_t m_nextHandle = 0x1000;
    int m_openCount = 0;
};

} // namespace Os
