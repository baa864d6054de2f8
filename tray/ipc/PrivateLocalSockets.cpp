#include "tray/ipc/PrivateLocalSockets.h"

#include "platform/os/NamedEvent.h"
#include "platform/os/PrivateSockets.h"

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
    server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = PrivateSocketPath(name);
    if (server.listen(path))
        return true;
    if (server.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(path);
    return server.listen(path);
}

bool PeerIsThisUser(const QLocalSocket &socket)
{
    return socket.socketDescriptor() >= 0 && Os::PrivateSockets::PeerIsSameUser(int(socket.socketDescriptor()));
}

} // namespace VizoRuze
