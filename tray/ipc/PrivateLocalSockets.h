#pragma once

#include <QString>

#include <vector>

class QLocalServer;
class QLocalSocket;

// The local sockets of one user's tray program and sync service (the single-instance server, both
// service pipes): they live in the user's private folder (Os::NamedEvent's base, 0700), the servers
// accept only the user (QLocalServer::UserAccessOption), and each side checks who the peer is.
namespace VizoRuze {

// The socket's path for a name: inside the private folder, hashed when the name is not plain.
QString PrivateSocketPath(const QString &name);
// Listens on the name's path after making sure the folder is private. A name in use (a socket left
// by a process that died) is removed and listened on once more. False when listening failed; the
// server's errorString says why.
bool ListenPrivately(QLocalServer &server, const QString &name);
// The process at the other end of the connected socket runs as this user (SO_PEERCRED).
bool PeerIsThisUser(const QLocalSocket &socket);

class DataStreamFrameReader;

// Every whole frame the socket has for the reader, in order. True when the stream was refused (a
// length beyond the reader's limit), logged with the pipe's name: the caller drops the connection
// after the frames before it.
bool TakeSocketFrames(
    QLocalSocket &socket, DataStreamFrameReader &reader, const QString &pipeName, std::vector<QString> &frames);

} // namespace VizoRuze
