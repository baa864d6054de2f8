/*
 * Prepares the folder and paths for local sockets and identifies the process at the other end of a
 * connection. The folder check controls who can reach a socket by its path, and the peer check
 * then tests each connection on its own.
 */
#include "platform/os/PrivateSockets.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace Os::PrivateSockets {

namespace {

// Only ASCII letters, digits, '-', '_' and '.' pass. Without '/' and with "." and ".." refused,
// the name cannot lead out of the folder.
bool IsPlainName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char character : name) {
        const bool allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
            (character >= '0' && character <= '9') || character == '-' || character == '_' || character == '.';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

bool EnsurePrivateFolder(const std::string &folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
        ::mkdir(folder.c_str(), 0700);
    }
    // Usually the folder exists by now and this call gives EEXIST, which is fine; what stands
    // there is judged below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status
    { };
    if (::lstat(folder.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool GetPeerUid(int connection, uid_t *uid)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    *uid = credentials.uid;
    return true;
}

bool PeerIsSameUser(int connection)
{
    uid_t uid = 0;
    // A failed query counts as a different user, so the initial 0 is never compared.
    return GetPeerUid(connection, &uid) && uid == ::geteuid();
}

std::string SocketPathFor(const std::string &folder, const std::string &name)
{
    const std::string direct = folder + "/" + name;
    // The strict comparison leaves room for the terminating null: a path of 107 bytes is used as
    // it is, one of 108 is hashed.
    if (IsPlainName(name) && direct.size() < sizeof(sockaddr_un::sun_path))
        return direct;
    // 32 hex digits are kept, so this form adds 38 characters to the folder whatever the name's
    // length: the slash, the digits and ".sock".
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha256).toHex().left(32);
    return folder + "/" + digest.toStdString() + ".sock";
}

} // namespace Os::PrivateSockets
