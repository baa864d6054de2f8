#pragma once

#include "platform/os/PrivateFiles.h"

#include <QJsonObject>

#include <optional>
#include <string>

// One JSON object kept in a private file that several processes of a user change: the stand-ins'
// tables (registry trees, installed services) are read and written through it.
namespace Os::PrivateFiles {

// The exclusive lock of a table file, held for one read or one read-modify-write. The folder is
// checked as every private one is: a real folder of this user.
class TableLock
{
public:
    explicit TableLock(const std::string &file);
    bool IsHeld() const { return m_lock && m_lock->IsHeld(); }

private:
    std::optional<FileLock> m_lock;
};

enum class TableReadResult { kRead, kDamaged, kDenied };
// A missing file reads as an empty object. A link, anything but a regular file of this user, a file
// over maximumBytes or text that is no JSON object is damaged.
TableReadResult ReadTable(const std::string &file, size_t maximumBytes, QJsonObject *table);
enum class TableWriteResult { kWritten, kTooLarge, kFailed };
// Replaces the file in one step (ReplaceFile): a link there is replaced, never its target. A text
// over maximumBytes is not written: ReadTable would refuse it and with it every later change.
TableWriteResult WriteTable(const std::string &file, const QJsonObject &table, size_t maximumBytes);

} // namespace Os::PrivateFiles
