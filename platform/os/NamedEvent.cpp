/*
 * Gives processes of one user an event with a name, built from files and sockets in a folder per
 * name, where one set releases one waiter. A waiter consumes the signaled file or, without one,
 * listens on a socket of its own; a setter offers the set to these sockets in turn and leaves the
 * file when nobody acknowledges. Both work under the folder lock, so no set is lost between a
 * waiter's check and its registration. Handles from Create hold a locked marker file, by which
 * Open tells whether the event exists.
 */
#include "platform/os/NamedEvent.h"

#include "platform/corsys/FileDescriptor.h"
#include "platform/os/PrivateFiles.h"
#include "platform/os/PrivateSockets.h"
#include "platform/os/ProcessApi.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Os {

using PrivateSockets::EnsurePrivateFolder;
using PrivateSockets::PeerIsSameUser;

namespace {

// How long a set waits for a waiter that took its connection to acknowledge it.
constexpr int kAcknowledgeMilliseconds = 5000;
// The file's presence alone is the state: several sets without a waiter leave one file and so
// release one wait.
constexpr char kSignaledFile[] = "signaled";
constexpr char kFolderLockFile[] = "lock";
constexpr char kSetByte = 'S';
constexpr char kAcknowledgeByte = 'A';

std::atomic<unsigned> s_sequence{0};

std::string UniqueName(const char *prefix, const char *suffix)
{
    // Markers and sockets share the counter: in process 4211 the first marker is h-4211-1 and a
    // wait after it uses w-4211-2.sock.
    return std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(++s_sequence) + suffix;
}

// The event folder's lock: every change of its files is made under it.
class FolderLock : public PrivateFiles::FileLock
{
public:
    explicit FolderLock(const std::string &folder) : FileLock(folder + "/" + kFolderLockFile, kExclusive) { }
};

bool FillAddress(const std::string &path, sockaddr_un *address)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // Leaves room for the terminating null that the memset supplied: with Linux's 108-byte
    // sun_path, the longest path accepted is 107 bytes.
    if (path.size() >= sizeof(address->sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

bool WaitReadable(int descriptor, int milliseconds)
{
    pollfd entry{descriptor, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, milliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (entry.revents & POLLIN) != 0;
    }
}

bool ReadByte(int descriptor, char expected)
{
    char received = 0;
    ssize_t count = 0;
    do {
        count = ::recv(descriptor, &received, 1, 0);
    } while (count < 0 && errno == EINTR);
    return count == 1 && received == expected;
}

bool SendByte(int descriptor, char byte)
{
    ssize_t count = 0;
    do {
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE, which by default ends
        // the process.
        count = ::send(descriptor, &byte, 1, MSG_NOSIGNAL);
    } while (count < 0 && errno == EINTR);
    return count == 1;
}

std::vector<std::string> EntriesStartingWith(const std::string &folder, const char *prefix)
{
    std::vector<std::string> names;
    DIR *directory = ::opendir(folder.c_str());
    if (!directory)
        return names;
    const size_t prefixLength = std::strlen(prefix);
    while (const dirent *entry = ::readdir(directory)) {
        if (std::strncmp(entry->d_name, prefix, prefixLength) == 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    return names;
}

// True when some open handle holds its marker; stale markers are removed. Runs under the folder lock.
bool AnyHandleOpen(const std::string &folder)
{
    bool open = false;
    for (const std::string &name : EntriesStartingWith(folder, "h-")) {
        const std::string path = folder + "/" + name;
        FileDescriptor marker(PrivateFiles::OpenPrivateFile(path, O_RDONLY));
        if (!marker.IsValid())
            continue;
        // Create holds a shared lock on its marker, which the system drops if the process dies, so
        // getting the exclusive lock proves the marker stale. This works within one process too,
        // as flock belongs to the open file.
        if (::flock(marker.Get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
            continue;
        }
        // No early return, so that stale markers after this one are removed too.
        open = true;
    }
    return open;
}

// Hands one set to a waiter; false when no waiter took it. Runs under the folder lock.
bool DeliverToWaiter(const std::string &folder, const std::string &name)
{
    const std::string path = folder + "/" + name;
    sockaddr_un address{};
    if (!FillAddress(path, &address))
        return false;
    FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection.IsValid())
        return false;
    if (::connect(connection.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        // Nobody listens: a waiter that crashed left its socket behind.
        if (errno == ECONNREFUSED || errno == ENOENT)
            ::unlink(path.c_str());
        return false;
    }
    if (!PeerIsSameUser(connection.Get()) || !SendByte(connection.Get(), kSetByte))
        return false;
    // A connect succeeds once the socket listens, before the waiter accepts, so only the returned
    // byte proves that the set was taken. A waiter silent for 5000 ms counts as not having taken
    // it.
    return WaitReadable(connection.Get(), kAcknowledgeMilliseconds) && ReadByte(connection.Get(), kAcknowledgeByte);
}

bool ConsumeWake(int wakeRead)
{
    bool woken = false;
    char token = 0;
    // The pipe does not block, so the loop ends when it is empty; several wakes before one wait
    // count as one.
    while (::read(wakeRead, &token, 1) == 1)
        woken = true;
    return woken;
}

} // namespace

// Processes share an event only if they get the same folder here. A variable that is set but empty
// counts as unset.
std::string NamedEvent::GetBaseFolder()
{
    if (const char *folder = std::getenv("CORSYNC_EVENT_DIR"); folder && *folder)
        return folder;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/corvane-events";
    // In the user's own tree, as the credential store: a folder in /tmp could be made first by
    // another user, and every start would then fail.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/Corvane/events";
}

std::string NamedEvent::GetEventFolder(const TString &name)
{
    const QByteArray utf8 = QByteArray::fromStdString(name.toUtf8());
    // 32 hex digits keep 128 bits of the hash: a name of any length, even with slashes, becomes
    // one short folder name, which helps the socket paths fit sun_path.
    const QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(32);
    return GetBaseFolder() + "/" + digest.toStdString();
}

NamedEvent::NamedEvent(std::string folder, std::string markerPath, int markerFile)
    : m_folder(std::move(folder)), m_markerPath(std::move(markerPath)), m_markerFile(markerFile)
{
    int pipeEnds[2] = {-1, -1};
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead = pipeEnds[0];
        m_wakeWrite = pipeEnds[1];
    }
}

NamedEvent::~NamedEvent()
{
    if (m_markerFile >= 0) {
        // Removed while the folder is locked, so that no other handle takes it for a stale one.
        FolderLock lock(m_folder);
        ::unlink(m_markerPath.c_str());
        ::close(m_markerFile);
    }
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

std::unique_ptr<NamedEvent> NamedEvent::Create(const TString &name)
{
    if (!EnsurePrivateFolder(GetBaseFolder()))
        return nullptr;
    const std::string folder = GetEventFolder(name);
    if (!EnsurePrivateFolder(folder))
        return nullptr;
    // Covers both making the marker and locking it: in between, AnyHandleOpen in another process
    // would take the unlocked marker for a stale one and remove it.
    FolderLock lock(folder);
    if (!lock.IsHeld())
        return nullptr;
    const std::string markerPath = folder + "/" + UniqueName("h-", "");
    const int marker = PrivateFiles::OpenPrivateFile(markerPath, O_RDWR | O_CREAT | O_TRUNC);
    if (marker < 0)
        return nullptr;
    if (::flock(marker, LOCK_SH) != 0) {
        const int error = errno;
        ::close(marker);
        ::unlink(markerPath.c_str());
        errno = error;
        return nullptr;
    }
    std::unique_ptr<NamedEvent> event(new NamedEvent(folder, markerPath, marker));
    if (event->m_wakeRead < 0)
        return nullptr;
    return event;
}

std::unique_ptr<NamedEvent> NamedEvent::Open(const TString &name)
{
    const std::string folder = GetEventFolder(name);
    struct stat status
    { };
    // Comes before EnsurePrivateFolder, so that a name never created is reported as ENOENT; other
    // lstat failures are reported the same way.
    if (::lstat(folder.c_str(), &status) != 0) {
        errno = ENOENT;
        return nullptr;
    }
    if (!EnsurePrivateFolder(GetBaseFolder()) || !EnsurePrivateFolder(folder))
        return nullptr;
    FolderLock lock(folder);
    if (!lock.IsHeld())
        return nullptr;
    // The folder stays when its handles are gone, so its presence is not enough; a locked marker
    // decides.
    if (!AnyHandleOpen(folder)) {
        errno = ENOENT;
        return nullptr;
    }
    std::unique_ptr<NamedEvent> event(new NamedEvent(folder, std::string(), -1));
    if (event->m_wakeRead < 0)
        return nullptr;
    return event;
}

bool NamedEvent::Set()
{
    // Held until the set is delivered or stored: otherwise a waiter could find no signaled file,
    // register its socket after the loop below has listed the folder, and sleep although the event
    // is set.
    FolderLock lock(m_folder);
    if (!lock.IsHeld())
        return false;
    // Waiters are tried in the order of the folder listing, not of arrival, and the first
    // acknowledgement ends the loop.
    for (const std::string &waiter : EntriesStartingWith(m_folder, "w-")) {
        if (DeliverToWaiter(m_folder, waiter))
            return true;
    }
    const int signaled = PrivateFiles::OpenPrivateFile(m_folder + "/" + kSignaledFile, O_WRONLY | O_CREAT);
    if (signaled < 0)
        return false;
    ::close(signaled);
    errno = 0;
    return true;
}

// The byte stays in the pipe, so a wake sent before Wait ends the next Wait at once. It reaches
// this handle only, not others of the same name.
bool NamedEvent::Wake()
{
    if (m_wakeWrite < 0) {
        errno = EBADF;
        return false;
    }
    const char token = 1;
    if (::write(m_wakeWrite, &token, 1) == 1)
        return true;
    // A full pipe already holds a wake-up.
    return errno == EAGAIN;
}

NamedEvent::WaitResult NamedEvent::Wait()
{
    // An earlier wake wins over a pending set, whose file stays for the next wait.
    if (ConsumeWake(m_wakeRead))
        return WaitResult::Woken;
    const std::string socketPath = m_folder + "/" + UniqueName("w-", ".sock");
    sockaddr_un address{};
    if (!FillAddress(socketPath, &address))
        return WaitResult::Failed;
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.IsValid())
        return WaitResult::Failed;
    {
        // Covers the check for a set and the registration, but must be released before the poll:
        // Set needs this lock to deliver and holds it while it awaits the acknowledgement.
        FolderLock lock(m_folder);
        if (!lock.IsHeld())
            return WaitResult::Failed;
        // Removing the file is test and reset in one: of several waiters, only the one whose
        // unlink succeeds gets the set.
        if (::unlink((m_folder + "/" + kSignaledFile).c_str()) == 0)
            return WaitResult::Signaled;
        // A socket of the same name can only be a crashed process's (our pid and sequence are ours).
        ::unlink(socketPath.c_str());
        if (::bind(listener.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
            ::listen(listener.Get(), 4) != 0)
            return WaitResult::Failed;
    }
    // Whatever ends the wait, a set must not reach this socket afterwards: a setter that connected
    // in between sees the closed socket and hands the set on.
    struct SocketRemover
    {
        const std::string &path;
        ~SocketRemover() { ::unlink(path.c_str()); }
    } remover{socketPath};

    for (;;) {
        pollfd entries[2] = {{listener.Get(), POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        // The wake is looked at first; a setter connected at the same moment gets no
        // acknowledgement and offers the set elsewhere or leaves the file.
        if (entries[1].revents & POLLIN) {
            ConsumeWake(m_wakeRead);
            return WaitResult::Woken;
        }
        if ((entries[0].revents & POLLIN) == 0)
            continue;
        FileDescriptor connection(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.IsValid())
            continue;
        if (!PeerIsSameUser(connection.Get()))
            continue;
        // A failed exchange drops this connection and the wait goes on; the setter, lacking its
        // acknowledgement, treats the set as undelivered.
        if (!WaitReadable(connection.Get(), kAcknowledgeMilliseconds) || !ReadByte(connection.Get(), kSetByte))
            continue;
        // Only an acknowledged set counts: a setter that gave up has handed it on already.
        if (SendByte(connection.Get(), kAcknowledgeByte))
            return WaitResult::Signaled;
    }
}

} // namespace Os
