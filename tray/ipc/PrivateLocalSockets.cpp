/*
 * Helpers for local sockets that belong to one user: they map a pipe name to a path, open a server
 * there, check who is at the other end and read frames. ListenPrivately and DataSyncClientIPC both
 * take the path from PrivateSocketPath, so one name leads to one path.
 */
#include "tray/ipc/PrivateLocalSockets.h"

#include "platform/corsys/TFormatString.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/PrivateSockets.h"
#include "sync/core/Logger.h"
#include "tray/ipc/DataStreamFrames.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace VizoRuze {

QString PrivateSocketPath(const QString &name)
{
    return QString::fromStdString(
        Os::PrivateSockets::SocketPathFor(Os::NamedEvent::GetBaseFolder(), name.toStdString()));
}

bool ListenPrivately(QLocalServer &server, const QString &name)
{
    if (!Os::PrivateSockets::EnsurePrivateFolder(Os::NamedEvent::GetBaseFolder()))
        return false;
    // Must precede listen, which applies the option when it creates the socket.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = PrivateSocketPath(name);
    if (server.listen(path))
        return true;
    if (server.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // A process that crashed can leave its socket file behind, which blocks the path. It is
    // removed and listening is tried once more.
    QLocalServer::removeServer(path);
    return server.listen(path);
}

bool PeerIsThisUser(const QLocalSocket &socket)
{
    // A socket that is not open has the descriptor -1 and counts as a stranger.
    return socket.socketDescriptor() >= 0 && Os::PrivateSockets::PeerIsSameUser(int(socket.socketDescriptor()));
}

// Adds to frames without clearing it. True means refused: frames read before that are still in the
// list, and closing the socket is left to the caller.
bool TakeSocketFrames(
    QLocalSocket &socket, DataStreamFrameReader &reader, const QString &pipeName, std::vector<QString> &frames)
{
    reader.Append(socket.readAll());
    QString text;
    while (reader.TakeFrame(text))
        frames.push_back(text);
    if (!reader.IsRefused())
        return false;
    Logger::LogWarning(TFormatString(u"Pipe %1: a message of %2 bytes is beyond the limit of %3 bytes or not text; "
                                     u"the connection is dropped")
                           .arg(TString::fromQString(pipeName))
                           .arg(static_cast<unsigned long long>(reader.GetRefusedLength()))
                           .arg(static_cast<unsigned long long>(reader.GetMaxFrameBytes()))
                           .str());
    return true;
}

} // namespace VizoRuze
