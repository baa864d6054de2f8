#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Files of one user that the tray and the service process of that user share: a private folder, a
// lock file held for each read or read-modify-write, and replacement in one step. Failures leave
// errno set.
namespace Os::PrivateFiles {

// Creates the folder (and its missing parents) with mode 0700 for the last one. An existing one must
// be a real folder (no link) owned by this user; rights of others on it are taken away. EACCES when
// it belongs to another user or is no folder.
bool EnsurePrivateFolder(const std::string &folder);

// An flock on a lock file (created 0600, the rule of OpenPrivateFile), shared for reads and exclusive
// for changes. Threads of one process exclude each other too: each lock opens the file anew.
class FileLock
{
public:
    enum Mode { kShared, kExclusive };
    FileLock(const std::string &lockFile, Mode mode);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool IsHeld() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

// An exclusive lock on one byte of a lock file (created 0600, the rule of OpenPrivateFile): many
// independent locks in one file, one for each key, so that holders of different keys never wait
// for each other. An open-file-description lock: threads of one process exclude each other too.
// Waits at most maxWait; when the time runs out the lock is not held and errno is ETIMEDOUT.
class FileByteLock
{
public:
    FileByteLock(const std::string &lockFile, std::uint32_t key, std::chrono::milliseconds maxWait);
    ~FileByteLock();
    FileByteLock(const FileByteLock &) = delete;
    FileByteLock &operator=(const FileByteLock &) = delete;

    bool IsHeld() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

// The one rule for a private file: opened without following a link and without blocking (a FIFO
// there would hang every call), then it must be a regular file of this user with one name; rights
// of others on it are taken away. Returns the descriptor, or -1 with errno set (ELOOP for a link,
// EBADMSG for anything but such a file).
int OpenPrivateFile(const std::string &file, int flags, unsigned mode = 0600);

enum class ReadResult { kRead, kMissing, kTooLarge, kFailed };
// The whole file, when it is a private file (OpenPrivateFile) of at most maximumBytes.
ReadResult ReadFile(const std::string &file, size_t maximumBytes, std::string &content);
// Writes a new file of mode 0600 beside the target, flushes it to disk and renames it over the
// target, so that a reader sees the old or the new content, never a part.
bool ReplaceFile(const std::string &file, const std::string &content);

} // namespace Os::PrivateFiles
