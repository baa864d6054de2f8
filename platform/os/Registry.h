#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <string>

// The registry the client expects of Windows, as a typed key/value tree kept in one file per root:
// the current user's under the user's configuration folder, the machine's under the installation's
// configuration folder ($CORSYNC_REGISTRY_DIR holds both when set). Key and value names compare
// without regard to case and keep the case they were created with. Every change is a
// read-modify-write of the file under an exclusive file lock, replaced atomically, so the tray and
// the service process of a user share it. Results are the Windows codes below.
namespace Os {

using HKEY = void *;
using LSTATUS = long;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002));
// The class registrations: the machine's "SOFTWARE\Classes" key.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000));

constexpr uint32_t REG_SZ = 1;
// A string holding environment references, read as it stands.
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t MAXIMUM_ALLOWED = 0x2000000;

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
constexpr LSTATUS ERROR_BADDB = 1009;
constexpr LSTATUS ERROR_KEY_DELETED = 1018;
// A change that would grow the tree's file past what is read back.
constexpr LSTATUS ERROR_NOT_ENOUGH_QUOTA = 1816;

// Sub-key paths separate their keys with '\'. A key is opened only when it exists.
LSTATUS RegOpenKeyEx(HKEY key, const TString &subKey, uint32_t options, uint32_t access, HKEY *result);
// Opens the key, creating it and its missing parents.
LSTATUS RegCreateKey(HKEY key, const TString &subKey, HKEY *result);
LSTATUS RegCloseKey(HKEY key);
// Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKeyEx(HKEY key, const TString &subKey, uint32_t view);
// As RegQueryValueExW: with no data buffer only the type and size are answered; a buffer smaller
// than the value gives ERROR_MORE_DATA and the size needed.
LSTATUS RegQueryValueEx(HKEY key, const TString &valueName, uint32_t *type, uint8_t *data, uint32_t *dataSize);
LSTATUS RegSetValueEx(HKEY key, const TString &valueName, uint32_t type, const uint8_t *data, uint32_t dataSize);
LSTATUS RegDeleteValue(HKEY key, const TString &valueName);
// The name of the sub-key at the index, in creation order; nameLength is the buffer's size in
// characters in, the name's length out.
LSTATUS RegEnumKeyEx(HKEY key, uint32_t index, char16_t *name, uint32_t *nameLength);

// The system's text of a registry result code.
TString FormatRegistryMessage(LSTATUS code);
// The file that holds a root's tree.
std::string GetRegistryFile(HKEY root);

} // namespace Os
