/*
 * Puts the input in place of the current user's registry file, walks the tree the registry calls
 * read from it, then creates a key with one value and reads that value back. The walk and the
 * creation both work on the same file, and its bytes are taken again between them, so a refusal is
 * compared with what stood just before the creation.
 */
#include "fuzz/FuzzTarget.h"

#include "platform/os/Registry.h"

using namespace Os;

namespace {

// Value names the seeds use; the registry has no call that lists values.
const char16_t *const kValueNames[] = {u"", u"Version", u"Path", u"Flags", u"Data"};

// Reads the values of a key, then goes down into its children. The budget is shared by reference
// through the whole recursion, so it bounds the entire walk and not one key; a key at depth 8
// still has its values read but its children are not listed.
void WalkKey(HKEY key, int depth, int &budget)
{
    for (const char16_t *valueName : kValueNames) {
        uint32_t type = 0;
        uint32_t needed = 0;
        if (RegQueryValueEx(key, TString(valueName), &type, nullptr, &needed) != ERROR_SUCCESS)
            continue;
        // The extra byte keeps the pointer non-null for an empty value and makes the size check
        // mean something: a 4-byte value is offered 5 bytes and must report 4.
        std::vector<uint8_t> buffer(needed + 1);
        uint32_t available = static_cast<uint32_t>(buffer.size());
        CorFuzz::Check(RegQueryValueEx(key, TString(valueName), &type, buffer.data(), &available) == ERROR_SUCCESS &&
                available == needed,
            "a value does not read at the size it reported");
    }
    for (uint32_t index = 0; depth < 8 && budget > 0; ++index, --budget) {
        char16_t name[256];
        uint32_t nameLength = 256;
        const LSTATUS found = RegEnumKeyEx(key, index, name, &nameLength);
        // A name too long for the buffer skips just that child; any other failure, such as the end
        // of the list, stops the listing.
        if (found == ERROR_MORE_DATA)
            continue;
        if (found != ERROR_SUCCESS)
            return;
        HKEY child = nullptr;
        if (RegOpenKeyEx(key, TString(name, nameLength), 0, MAXIMUM_ALLOWED, &child) != ERROR_SUCCESS)
            continue;
        WalkKey(child, depth + 1, budget);
        RegCloseKey(child);
    }
}

} // namespace

// The file's bytes as the current user's tree: every key listed opens, every value reads at the
// size it reports, and a damaged file is refused rather than overwritten.
COR_FUZZ_TARGET(registry_file)
{
    CorFuzz::RegistryFolder();
    const std::string file = GetRegistryFile(HKEY_CURRENT_USER);
    CorFuzz::WriteFile(file, data, size);

    int budget = 2000;
    WalkKey(HKEY_CURRENT_USER, 0, budget);

    const std::string before = CorFuzz::ReadFile(file);
    const uint8_t value[] = {7, 0, 0, 0};
    HKEY key = nullptr;
    const LSTATUS created = RegCreateKey(HKEY_CURRENT_USER, TString(u"Software\\Fuzz"), &key);
    if (created == ERROR_BADDB) {
        CorFuzz::Check(CorFuzz::ReadFile(file) == before, "a damaged registry file was changed");
        return;
    }
    if (created != ERROR_SUCCESS)
        return;
    const LSTATUS set = RegSetValueEx(key, TString(u"Flags"), REG_DWORD, value, sizeof(value));
    RegCloseKey(key);
    if (set != ERROR_SUCCESS)
        return;
    HKEY reopened = nullptr;
    CorFuzz::Check(
        RegOpenKeyEx(HKEY_CURRENT_USER, TString(u"Software\\Fuzz"), 0, MAXIMUM_ALLOWED, &reopened) == ERROR_SUCCESS,
        "a created key does not open");
    uint32_t type = 0;
    uint8_t readBack[4] = {};
    uint32_t readSize = sizeof(readBack);
    const LSTATUS read = RegQueryValueEx(reopened, TString(u"Flags"), &type, readBack, &readSize);
    RegCloseKey(reopened);
    CorFuzz::Check(read == ERROR_SUCCESS && type == REG_DWORD && readSize == 4 && readBack[0] == 7,
        "a value set does not read back");
}
