#pragma once

#include <string>

#include <sys/types.h>

// The rules for the local sockets one user's processes talk over (named events, the single-instance
// server): they live in a folder only this user can enter, and each side checks who the peer is.
namespace Os::PrivateSockets {

// A folder only we can enter: created 0700 (with its missing parents) when missing; an existing one
// must be a real folder (no link), owned by this user, with no rights for anyone else. Unlike
// PrivateFiles' folder, a looser one is refused rather than mended: a socket in it may already have
// been replaced. False with errno EACCES for a folder that fails the test.
bool EnsurePrivateFolder(const std::string &folder);

// The user id of the process at the other end of a connected UNIX-domain socket (SO_PEERCRED).
bool GetPeerUid(int connection, uid_t *uid);
// True when that process runs as this process's effective user.
bool PeerIsSameUser(int connection);

// A socket path for a name inside the folder: the name itself when it is plain and the path fits a
// socket address (108 bytes), else a fixed-length hash of it, as the named events map their names.
std::string SocketPathFor(const std::string &folder, const std::string &name);

} // namespace Os::PrivateSockets
