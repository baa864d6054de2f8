/*
 * Gives registry reads a replaceable source: one reader passes its calls on to the platform
 * registry, the other answers from maps in memory. Current hands out the reader set for testing,
 * or the system's when there is none. The memory reader is filled with keys and values first; Open
 * then turns a path into a numbered handle, which Query and Close look up. Its mutex guards the
 * stored keys, the open handles and the counters.
 */
#include "platform/os/RegistryReader.h"

#include <cstring>

namespace Os {

namespace {

// Over the platform registry, which keeps one view: the view bits are not looked at.
class SystemRegistryReader : public RegistryReader
{
public:
    LSTATUS Open(HKEY root, const TString &path, uint32_t access, HKEY *key) override
    {
        return RegOpenKeyEx(root, path, 0, access, key);
    }
    LSTATUS Query(HKEY key, const TString &valueName, uint32_t *type, uint8_t *data, uint32_t *dataSize) override
    {
        return RegQueryValueEx(key, valueName, type, data, dataSize);
    }
    LSTATUS Close(HKEY key) override { return RegCloseKey(key); }
};

std::mutex g_readerMutex;
std::shared_ptr<RegistryReader> g_testReader;

} // namespace

// The pointer is copied under the lock, so a caller's reader stays alive when another is set. A
// key must be queried and closed through the reader that opened it, since the handles of one mean
// nothing to the other.
std::shared_ptr<RegistryReader> RegistryReader::Current()
{
    static const std::shared_ptr<RegistryReader> system = std::make_shared<SystemRegistryReader>();
    std::lock_guard<std::mutex> lock(g_readerMutex);
    return g_testReader ? g_testReader : system;
}

void RegistryReader::SetForTesting(std::shared_ptr<RegistryReader> reader)
{
    std::lock_guard<std::mutex> lock(g_readerMutex);
    // A null reader brings the system's back.
    g_testReader = std::move(reader);
}

void MemoryRegistryReader::AddKey(HKEY root, View view, const TString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The index operator adds a key without values, or leaves an existing one as it is. Parents
    // are not added: after "A\B", opening "A" still fails.
    m_keys[KeyId(reinterpret_cast<uintptr_t>(root), view, path.toLower())];
}

void MemoryRegistryReader::SetValue(
    HKEY root, View view, const TString &path, const TString &valueName, uint32_t type, std::vector<uint8_t> data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The maps compare exactly, so paths and value names are put in lower case here and again at
    // each lookup. A missing key is created along the way.
    m_keys[KeyId(reinterpret_cast<uintptr_t>(root), view, path.toLower())].values[valueName.toLower()] =
        Value{type, std::move(data)};
}

void MemoryRegistryReader::SetString(
    HKEY root, View view, const TString &path, const TString &valueName, const TString &text, uint32_t type)
{
    // One character more than the text, filled with zeros, makes the terminator: "ab" becomes 6
    // bytes. No lock is taken here because SetValue takes it, and a std::mutex must not be locked
    // twice by one thread.
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    SetValue(root, view, path, valueName, type, std::move(bytes));
}

LSTATUS MemoryRegistryReader::Open(HKEY root, const TString &path, uint32_t access, HKEY *key)
{
    if (!key)
        return ERROR_INVALID_PARAMETER;
    View view = m_nativeView;
    // With both view bits set the 32-bit view wins; with neither, the native one is used.
    if ((access & KEY_WOW64_32KEY) != 0)
        view = View::View32;
    else if ((access & KEY_WOW64_64KEY) != 0)
        view = View::View64;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before the lookup, so attempts that find no key count as well.
    ++m_openCount;
    const KeyId id(reinterpret_cast<uintptr_t>(root), view, path.toLower());
    if (m_keys.count(id) == 0)
        return ERROR_FILE_NOT_FOUND;
    // Handles are running numbers, not pointers, so opening one key twice gives two handles that
    // are closed separately.
    const uintptr_t handle = m_nextHandle++;
    m_open.emplace(handle, id);
    *key = reinterpret_cast<HKEY>(handle);
    return ERROR_SUCCESS;
}

LSTATUS MemoryRegistryReader::Query(
    HKEY key, const TString &valueName, uint32_t *type, uint8_t *data, uint32_t *dataSize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto open = m_open.find(reinterpret_cast<uintptr_t>(key));
    if (open == m_open.end())
        return ERROR_INVALID_HANDLE;
    const Key &stored = m_keys.at(open->second);
    auto found = stored.values.find(valueName.toLower());
    if (found == stored.values.end())
        return ERROR_FILE_NOT_FOUND;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = found->second.type;
    // Same order as in RegQueryValueEx: the buffer's size is saved before the value's size
    // overwrites it.
    const uint32_t available = dataSize ? *dataSize : 0;
    const uint32_t size = static_cast<uint32_t>(found->second.data.size());
    if (dataSize)
        *dataSize = size;
    if (!data)
        return ERROR_SUCCESS;
    if (available < size)
        return ERROR_MORE_DATA;
    std::memcpy(data, found->second.data.data(), size);
    return ERROR_SUCCESS;
}

LSTATUS MemoryRegistryReader::Close(HKEY key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open.erase(reinterpret_cast<uintptr_t>(key)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int MemoryRegistryReader::OpenCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openCount;
}

// Handles opened and not yet closed; 0 means that each successful Open was matched by a Close.
int MemoryRegistryReader::OpenKeyCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_open.size());
}

} // namespace Os
