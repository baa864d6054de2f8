/*
 * Answers the Windows registry calls from JSON files. A call turns its handle into a root and a
 * list of key names, adds the parts of the sub-key where it takes one, and passes both to WithKey.
 * That locks the root's file, loads the whole tree, walks to the node, runs the call's callback on
 * it and saves the tree if something changed. No tree is kept between calls, so each one sees what
 * other processes have written. The table of open handles is the shared state inside the process;
 * its mutex is released before a file lock is taken.
 */
#include "platform/os/Registry.h"

#include "platform/os/PrivateJsonFile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace Os {

namespace {

// A registry tree has no reason to grow beyond this; a larger file is taken for a damaged one.
constexpr size_t kMaximumFileBytes = 16 * 1024 * 1024;
// Windows' own limit of one value's data is far above what the client stores; this one keeps a
// value well inside the file's limit.
constexpr uint32_t kMaximumValueBytes = 1024 * 1024;

// A node is {"keys": [{"name": …, node…}], "values": [{"name": …, "type": …, "data": base64}]}:
// arrays keep the creation order that enumeration answers in.
const QString kKeys = QStringLiteral("keys");
const QString kValues = QStringLiteral("values");
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kData = QStringLiteral("data");

// What an opened handle points to: names, not a node of a loaded tree. The handle therefore works
// again if its key is deleted and later created anew; in between, the value calls answer
// ERROR_KEY_DELETED.
struct KeyObject
{
    HKEY root;
    std::vector<QString> path;
};

struct KeyTable
{
    std::mutex mutex;
    // A handle is valid when its pointer is in this set. The pointer is looked up before it is
    // dereferenced, so an unknown value is refused without being read.
    std::set<KeyObject *> keys;
};

KeyTable &Keys()
{
    static KeyTable table;
    return table;
}

// The predefined handles are constants that never enter the key table, so they must be recognised
// before a handle is treated as a KeyObject pointer.
bool IsRoot(HKEY key)
{
    return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT;
}

// The root and path a handle stands for; false for an unknown handle.
bool Resolve(HKEY key, HKEY *root, std::vector<QString> *path)
{
    // This root is an alias and has to be tested before IsRoot, which would accept it with an
    // empty path. Opening "txtfile" under it walks SOFTWARE, Classes, txtfile in the machine's
    // tree.
    if (key == HKEY_CLASSES_ROOT) {
        *root = HKEY_LOCAL_MACHINE;
        *path = {QStringLiteral("SOFTWARE"), QStringLiteral("Classes")};
        return true;
    }
    if (IsRoot(key)) {
        *root = key;
        path->clear();
        return true;
    }
    KeyTable &table = Keys();
    // Root and path are copied out under the lock, so the caller can go on with them even if
    // another thread closes the handle meanwhile.
    std::lock_guard<std::mutex> lock(table.mutex);
    KeyObject *object = static_cast<KeyObject *>(key);
    if (table.keys.count(object) == 0)
        return false;
    *root = object->root;
    *path = object->path;
    return true;
}

// An empty sub-key names the key itself; an empty part (two separators in a row, or one at either end)
// is refused.
bool SplitSubKey(const TString &subKey, std::vector<QString> *parts)
{
    // Parts are appended to what the list already holds: with {"Software"} in it, the sub-key
    // "A\B" gives {"Software", "A", "B"}. An empty sub-key leaves the list as it is.
    if (subKey.empty())
        return true;
    for (const TString &part : subKey.split(u'\\', true)) {
        // Trimming serves the test only: a part of nothing but blanks is refused, while the blanks
        // around a real name are stored with it.
        if (part.trimmed().empty())
            return false;
        parts->push_back(part.toQString());
    }
    return true;
}

std::string ConfigurationFolder()
{
    // A variable that is set but empty counts as unset.
    if (const char *folder = std::getenv("CORSYNC_REGISTRY_DIR"); folder && *folder)
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/Corvane/registry";
}

std::string MachineFolder()
{
    if (const char *folder = std::getenv("CORSYNC_REGISTRY_DIR"); folder && *folder)
        return folder;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Goes up from the program's folder to its parent: a program at /opt/app/bin/client has its
    // machine registry in /opt/app/etc/registry.
    return (program.parent_path().parent_path() / "etc" / "registry").string();
}

// The tree is read and written as every private table, size capped before reading.
LSTATUS LoadTree(const std::string &file, QJsonObject *tree)
{
    // A result other than success ends the operation in WithKey before anything is written, so a
    // file taken for damaged is not replaced by a new tree.
    switch (Os::PrivateFiles::ReadTable(file, kMaximumFileBytes, tree)) {
    case Os::PrivateFiles::TableReadResult::kRead:
        return ERROR_SUCCESS;
    case Os::PrivateFiles::TableReadResult::kDamaged:
        return ERROR_BADDB;
    case Os::PrivateFiles::TableReadResult::kDenied:
        break;
    }
    return ERROR_ACCESS_DENIED;
}

LSTATUS SaveTree(const std::string &file, const QJsonObject &tree)
{
    // The size limit is the one LoadTree uses, so a change that would make the file unreadable
    // later is refused now and the caller gets ERROR_NOT_ENOUGH_QUOTA.
    switch (Os::PrivateFiles::WriteTable(file, tree, kMaximumFileBytes)) {
    case Os::PrivateFiles::TableWriteResult::kWritten:
        return ERROR_SUCCESS;
    case Os::PrivateFiles::TableWriteResult::kTooLarge:
        return ERROR_NOT_ENOUGH_QUOTA;
    case Os::PrivateFiles::TableWriteResult::kFailed:
        break;
    }
    return ERROR_ACCESS_DENIED;
}

// Index of the first entry with the name, ignoring case, or -1. An entry without a name reads as
// an empty string and so matches the empty value name.
int FindNamed(const QJsonArray &entries, const QString &name)
{
    for (int entryIndex = 0; entryIndex < entries.size(); ++entryIndex) {
        if (entries.at(entryIndex).toObject().value(kName).toString().compare(name, Qt::CaseInsensitive) == 0)
            return entryIndex;
    }
    return -1;
}

// Walks the path inside a node, creating missing keys when asked. The callback sees the node of the
// path's last key and may change it; changes are written back along the path.
LSTATUS WalkNode(QJsonObject &node, const std::vector<QString> &path, size_t depth, bool create,
    const std::function<LSTATUS(QJsonObject &)> &visit, bool *changed)
{
    // With the path {"A", "B"} the callback runs at depth 2, on B's node. An empty path runs it on
    // the tree's top node, which is how a root itself is read or changed.
    if (depth == path.size())
        return visit(node);
    // Qt's JSON types are values: this array and the child below are copies, and changing them
    // does not touch the node until they are put back.
    QJsonArray keys = node.value(kKeys).toArray();
    int found = FindNamed(keys, path[depth]);
    if (found < 0) {
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        QJsonObject child;
        child.insert(kName, path[depth]);
        keys.append(child);
        // Appending keeps the creation order. The flag makes the new key count as a change even if
        // the callback alters nothing.
        found = keys.size() - 1;
        *changed = true;
    }
    QJsonObject child = keys.at(found).toObject();
    const LSTATUS result = WalkNode(child, path, depth + 1, create, visit, changed);
    // The flag is shared by all levels, so once it is set each level stores its child on the way
    // back. A change in A\B puts B into A's keys and then A into the top node's keys; a plain read
    // skips this copying.
    if (*changed) {
        keys.replace(found, child);
        node.insert(kKeys, keys);
    }
    return result;
}

// One operation on the node of a key: a read when the callback leaves changed false. For a key that
// a handle opened, a node that is gone means another handle deleted the key.
LSTATUS WithKey(HKEY root, const std::vector<QString> &path, bool create, bool openedKey,
    const std::function<LSTATUS(QJsonObject &, bool *)> &operation)
{
    const std::string file = GetRegistryFile(root);
    // The lock is taken before loading and kept past saving. Otherwise two processes could load
    // the same tree and the later save would drop the other's change.
    Os::PrivateFiles::TableLock lock(file);
    if (!lock.IsHeld())
        return ERROR_ACCESS_DENIED;
    QJsonObject tree;
    if (const LSTATUS loaded = LoadTree(file, &tree); loaded != ERROR_SUCCESS)
        return loaded;
    bool changed = false;
    // Tells apart the two sources of ERROR_FILE_NOT_FOUND: the walk, when the key is gone, and the
    // operation, when the key is there but the value or sub-key it looks for is not. Just the
    // first may become ERROR_KEY_DELETED.
    bool reached = false;
    const LSTATUS result = WalkNode(
        tree, path, 0, create,
        [&](QJsonObject &node) {
            reached = true;
            return operation(node, &changed);
        },
        &changed);
    if (!reached && openedKey && result == ERROR_FILE_NOT_FOUND)
        return ERROR_KEY_DELETED;
    // A failed operation drops the tree in memory, along with keys the walk may have created, and
    // a read leaves the file unwritten.
    if (result != ERROR_SUCCESS || !changed)
        return result;
    return SaveTree(file, tree);
}

// The table owns the object from here until RegCloseKey deletes it.
HKEY NewKey(HKEY root, std::vector<QString> path)
{
    KeyTable &table = Keys();
    std::lock_guard<std::mutex> lock(table.mutex);
    KeyObject *object = new KeyObject{root, std::move(path)};
    table.keys.insert(object);
    return object;
}

// A new handle of the key, which must exist unless create is set.
LSTATUS OpenKey(HKEY key, const TString &subKey, bool create, HKEY *result)
{
    HKEY root = nullptr;
    std::vector<QString> path;
    if (!result || !Resolve(key, &root, &path))
        return ERROR_INVALID_HANDLE;
    if (!SplitSubKey(subKey, &path))
        return ERROR_INVALID_PARAMETER;
    // The callback does nothing, as reaching the node is the whole test. With create set, missing
    // keys mark the tree as changed, so creating a key that already exists writes nothing. A
    // handle is made after this has succeeded, so a failure leaves none to close.
    const LSTATUS found = WithKey(root, path, create, false, [](QJsonObject &, bool *) { return ERROR_SUCCESS; });
    if (found != ERROR_SUCCESS)
        return found;
    *result = NewKey(root, std::move(path));
    return ERROR_SUCCESS;
}

struct RegistryText
{
    LSTATUS code;
    const char16_t *text;
};

// Fixed English texts, independent of the system's language. A code added to the header needs an
// entry here, or it gets the general text of FormatRegistryMessage.
constexpr RegistryText kRegistryTexts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_MORE_DATA, u"More data is available."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_BADDB, u"The configuration registry database is corrupt."},
    {ERROR_NOT_ENOUGH_QUOTA, u"Not enough quota is available to process this command."},
    {ERROR_KEY_DELETED, u"Illegal operation attempted on a registry key that has been marked for deletion."},
};

} // namespace

// Expects a root as Resolve returns it, with HKEY_CLASSES_ROOT already turned into
// HKEY_LOCAL_MACHINE. The differing file names keep the two trees apart when CORSYNC_REGISTRY_DIR
// puts them in one folder.
std::string GetRegistryFile(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return MachineFolder() + "/HKEY_LOCAL_MACHINE.json";
    return ConfigurationFolder() + "/HKEY_CURRENT_USER.json";
}

// The options and the access asked for are ignored and not recorded, so a handle opened for
// reading can also be used to write.
LSTATUS RegOpenKeyEx(HKEY key, const TString &subKey, uint32_t, uint32_t, HKEY *result)
{
    return OpenKey(key, subKey, false, result);
}

LSTATUS RegCreateKey(HKEY key, const TString &subKey, HKEY *result)
{
    return OpenKey(key, subKey, true, result);
}

LSTATUS RegCloseKey(HKEY key)
{
    if (IsRoot(key))
        return ERROR_SUCCESS;
    KeyTable &table = Keys();
    std::lock_guard<std::mutex> lock(table.mutex);
    KeyObject *object = static_cast<KeyObject *>(key);
    // Erasing and deleting happen under one lock, and the erase decides: closing a handle twice in
    // a row gives ERROR_INVALID_HANDLE the second time instead of a double delete.
    if (table.keys.erase(object) == 0)
        return ERROR_INVALID_HANDLE;
    delete object;
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyEx(HKEY key, const TString &subKey, uint32_t)
{
    HKEY root = nullptr;
    std::vector<QString> path;
    if (!Resolve(key, &root, &path))
        return ERROR_INVALID_HANDLE;
    std::vector<QString> relative;
    // An empty sub-key would name the handle's own key, which cannot be deleted this way.
    if (!SplitSubKey(subKey, &relative) || relative.empty())
        return ERROR_INVALID_PARAMETER;
    // A key is an entry in its parent's array, so the walk stops one level above it: for "A\B\C"
    // the callback gets B's node and removes C there. A missing parent gives ERROR_FILE_NOT_FOUND,
    // even below an opened handle.
    const QString last = relative.back();
    relative.pop_back();
    path.insert(path.end(), relative.begin(), relative.end());
    return WithKey(root, path, false, false, [&last](QJsonObject &parent, bool *changed) {
        QJsonArray keys = parent.value(kKeys).toArray();
        const int found = FindNamed(keys, last);
        if (found < 0)
            return ERROR_FILE_NOT_FOUND;
        // Sub-keys block the deletion, values do not: they go with the key.
        if (!keys.at(found).toObject().value(kKeys).toArray().isEmpty())
            return ERROR_ACCESS_DENIED;
        keys.removeAt(found);
        parent.insert(kKeys, keys);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueEx(HKEY key, const TString &valueName, uint32_t *type, uint8_t *data, uint32_t *dataSize)
{
    HKEY root = nullptr;
    std::vector<QString> path;
    if (!Resolve(key, &root, &path))
        return ERROR_INVALID_HANDLE;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    return WithKey(root, path, false, !IsRoot(key), [&](QJsonObject &node, bool *) {
        const QJsonArray values = node.value(kValues).toArray();
        const int found = FindNamed(values, valueName.toQString());
        if (found < 0)
            return ERROR_FILE_NOT_FOUND;
        const QJsonObject value = values.at(found).toObject();
        const QByteArray bytes = QByteArray::fromBase64(value.value(kData).toString().toLatin1());
        if (type)
            *type = static_cast<uint32_t>(value.value(kType).toInt());
        // The buffer's size has to be read before the same variable receives the value's size. For
        // a 4-byte value and a 2-byte buffer the caller gets 4 and ERROR_MORE_DATA, with the type
        // set and no data copied.
        const uint32_t available = dataSize ? *dataSize : 0;
        if (dataSize)
            *dataSize = static_cast<uint32_t>(bytes.size());
        if (!data)
            return ERROR_SUCCESS;
        if (available < static_cast<uint32_t>(bytes.size()))
            return ERROR_MORE_DATA;
        std::memcpy(data, bytes.constData(), static_cast<size_t>(bytes.size()));
        return ERROR_SUCCESS;
    });
}

LSTATUS RegSetValueEx(HKEY key, const TString &valueName, uint32_t type, const uint8_t *data, uint32_t dataSize)
{
    HKEY root = nullptr;
    std::vector<QString> path;
    if (!Resolve(key, &root, &path))
        return ERROR_INVALID_HANDLE;
    // Null data is accepted with size 0 and stores an empty value. The limit also keeps the size
    // within an int for the cast below; at 1048576 bytes the base64 text is 1398104 characters,
    // far below the file's limit.
    if ((!data && dataSize != 0) || dataSize > kMaximumValueBytes)
        return ERROR_INVALID_PARAMETER;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(dataSize));
    return WithKey(root, path, false, !IsRoot(key), [&](QJsonObject &node, bool *changed) {
        QJsonArray values = node.value(kValues).toArray();
        QJsonObject value;
        value.insert(kName, valueName.toQString());
        value.insert(kType, static_cast<int>(type));
        value.insert(kData, QString::fromLatin1(bytes.toBase64()));
        // An existing entry is replaced whole, so the type changes together with the data, and its
        // place in the array stays the same.
        const int found = FindNamed(values, valueName.toQString());
        if (found < 0)
            values.append(value);
        else
            values.replace(found, value);
        node.insert(kValues, values);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValue(HKEY key, const TString &valueName)
{
    HKEY root = nullptr;
    std::vector<QString> path;
    if (!Resolve(key, &root, &path))
        return ERROR_INVALID_HANDLE;
    return WithKey(root, path, false, !IsRoot(key), [&](QJsonObject &node, bool *changed) {
        QJsonArray values = node.value(kValues).toArray();
        const int found = FindNamed(values, valueName.toQString());
        if (found < 0)
            return ERROR_FILE_NOT_FOUND;
        // A missing value has returned above without setting the flag, so the file is rewritten
        // only for a real removal.
        values.removeAt(found);
        node.insert(kValues, values);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyEx(HKEY key, uint32_t index, char16_t *name, uint32_t *nameLength)
{
    HKEY root = nullptr;
    std::vector<QString> path;
    if (!Resolve(key, &root, &path))
        return ERROR_INVALID_HANDLE;
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    return WithKey(root, path, false, !IsRoot(key), [&](QJsonObject &node, bool *) {
        const QJsonArray keys = node.value(kKeys).toArray();
        // Each call loads the tree afresh, so an index holds only while the keys stay the same.
        // Deleting the key at index 0 moves the next one to 0, and a loop that deletes while
        // counting up would skip keys.
        if (index >= static_cast<uint32_t>(keys.size()))
            return ERROR_NO_MORE_ITEMS;
        const TString keyName =
            TString::fromQString(keys.at(static_cast<int>(index)).toObject().value(kName).toString());
        // The terminating zero needs room too: the name "Run" takes a nameLength of 4 and comes
        // back as 3. When the buffer is too small, nameLength and the buffer are left unchanged.
        if (keyName.size() + 1 > *nameLength)
            return ERROR_MORE_DATA;
        std::copy(keyName.begin(), keyName.end(), name);
        name[keyName.size()] = 0;
        *nameLength = static_cast<uint32_t>(keyName.size());
        return ERROR_SUCCESS;
    });
}

TString FormatRegistryMessage(LSTATUS code)
{
    for (const RegistryText &entry : kRegistryTexts) {
        if (entry.code == code)
            return TString(entry.text);
    }
    // A code of 5000, for example, gives "Unknown error 5000."
    return TString(u"Unknown error ") + TString::number(static_cast<long long>(code)) + u".";
}

} // namespace Os
