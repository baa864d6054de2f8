/*
 * Opens, locks, reads and replaces files that belong to one user. OpenPrivateFile is the gate:
 * both lock classes and ReadFile get their descriptor from it, so its checks hold for them alike,
 * while ReplaceFile works on a fresh temporary file and a rename. No read or write here takes a
 * lock by itself: the caller creates the lock object, checks IsHeld and keeps it alive until its
 * reads and writes are done. Failure paths save errno before close or unlink, which could
 * overwrite it.
 */
#include "platform/os/PrivateFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace Os::PrivateFiles {

namespace {

// A write may take only part of the data, so the loop moves on by what was taken: if 4 of 10 bytes
// go out, the next turn offers the other 6. A size of zero succeeds at once.
bool WriteAll(int descriptor, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Flushes the folder's entries, since syncing a file does not by itself secure a rename in its
// folder. Errors are dropped: the new content is already in place by then.
void SyncFolder(const std::string &folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

bool EnsurePrivateFolder(const std::string &folder)
{
    std::error_code error;
    const std::filesystem::path path(folder);
    // The error code is not looked at: if a parent is still missing, the mkdir below fails and
    // sets errno.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status = {};
    // lstat reports a link itself rather than its target, so a link to a folder fails the S_ISDIR
    // test.
    if (::lstat(folder.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        errno = EACCES;
        return false;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

int OpenPrivateFile(const std::string &file, int flags, unsigned mode)
{
    const int descriptor = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
    if (descriptor < 0)
        return -1;
    struct stat status = {};
    int failure = 0;
    // The checks use the open descriptor, not the path, so they concern the very file that is
    // returned even if the name is changed meanwhile. A mode of 0644 is cut to 0600. The last step
    // restores blocking mode, which was off only for the open.
    if (::fstat(descriptor, &status) != 0)
        failure = errno;
    else if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1)
        failure = EBADMSG;
    else if ((status.st_mode & 077) != 0 && ::fchmod(descriptor, status.st_mode & 0700) != 0)
        failure = errno;
    else if (::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
        failure = errno;
    if (failure == 0)
        return descriptor;
    ::close(descriptor);
    errno = failure;
    return -1;
}

FileLock::FileLock(const std::string &lockFile, Mode mode)
{
    m_descriptor = OpenPrivateFile(lockFile, O_RDWR | O_CREAT);
    if (m_descriptor < 0)
        return;
    // Waits without a time limit; a signal can interrupt the call before the lock is granted, and
    // only that case is tried again.
    while (::flock(m_descriptor, mode == kExclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            const int failure = errno;
            ::close(m_descriptor);
            m_descriptor = -1;
            errno = failure;
            return;
        }
    }
}

FileLock::~FileLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

FileByteLock::FileByteLock(const std::string &lockFile, std::uint32_t key, std::chrono::milliseconds maxWait)
{
    m_descriptor = OpenPrivateFile(lockFile, O_RDWR | O_CREAT);
    if (m_descriptor < 0)
        return;
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    // The key is the byte's offset, so key 7 locks byte 7 alone. The byte need not exist: a lock
    // may lie past the end of the file.
    range.l_start = static_cast<off_t>(key);
    range.l_len = 1;
    // No waiting form of the call takes a time limit: tried again after short, growing pauses.
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    std::chrono::milliseconds pause(1);
    while (::fcntl(m_descriptor, F_OFD_SETLK, &range) != 0) {
        int failure = errno;
        if (failure == EINTR)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if ((failure == EAGAIN || failure == EACCES) && now < deadline) {
            // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms, each cut to the time left. With a
            // maxWait of zero a taken lock is not waited for.
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
            continue;
        }
        if (failure == EAGAIN || failure == EACCES)
            failure = ETIMEDOUT;
        ::close(m_descriptor);
        m_descriptor = -1;
        errno = failure;
        return;
    }
}

FileByteLock::~FileByteLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

ReadResult ReadFile(const std::string &file, size_t maximumBytes, std::string &content)
{
    content.clear();
    const int descriptor = OpenPrivateFile(file, O_RDONLY);
    if (descriptor < 0)
        return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0) {
        const int failure = errno;
        ::close(descriptor);
        errno = failure;
        return ReadResult::kFailed;
    }
    // Checked before the resize, so an oversized file costs no memory.
    if (static_cast<unsigned long long>(status.st_size) > maximumBytes) {
        ::close(descriptor);
        errno = EFBIG;
        return ReadResult::kTooLarge;
    }
    content.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t count = ::read(descriptor, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // Shorter than it said: it changed under us, which the lock rules out; call it broken.
            const int failure = count < 0 ? errno : EBADMSG;
            ::close(descriptor);
            errno = failure;
            return ReadResult::kFailed;
        }
        done += static_cast<size_t>(count);
    }
    ::close(descriptor);
    return ReadResult::kRead;
}

bool ReplaceFile(const std::string &file, const std::string &content)
{
    // mkostemp fills in the X characters in place, so it needs a writable, null-terminated copy.
    // Starting from the target's path keeps both files in one folder, as rename cannot cross file
    // systems.
    std::vector<char> temporary(file.begin(), file.end());
    for (char c : std::string(".XXXXXX"))
        temporary.push_back(c);
    temporary.push_back('\0');
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // The data is synced before the rename; otherwise a crash could leave the target's name on a
    // file whose content never reached the disk.
    const bool written = ::fchmod(descriptor, 0600) == 0 && WriteAll(descriptor, content.data(), content.size()) &&
        ::fsync(descriptor) == 0;
    const int failure = errno;
    ::close(descriptor);
    if (!written || ::rename(temporary.data(), file.c_str()) != 0) {
        // When the writing succeeded, errno is from rename; otherwise the value saved before close
        // counts.
        const int renameFailure = written ? errno : failure;
        ::unlink(temporary.data());
        errno = renameFailure;
        return false;
    }
    SyncFolder(std::filesystem::path(file).parent_path().string());
    return true;
}

} // namespace Os::PrivateFiles
