#include "tests/support/LinkRelay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace CorTest {

namespace {

// Closing with a zero linger sends a reset in place of the orderly end.
void Reset(int socket)
{
    const linger abortive{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(socket);
}

} // namespace

LinkRelay::LinkRelay(unsigned short serverPort, Failure failure, std::size_t afterBytes)
    : m_serverPort(serverPort)
    , m_failure(failure)
    , m_afterBytes(afterBytes)
    , m_acceptor([this](int client) { Relay(client); })
{ }

void LinkRelay::Relay(int client)
{
    const int server = LoopbackAcceptor::ConnectLoopback(m_serverPort);
    bool open = server >= 0;
    std::size_t toClient = 0;
    bool failed = false;
    unsigned char buffer[16384];
    while (open && !m_acceptor.Stopping()) {
        if (failed) {
            // Stalled: both sockets stay open and nothing moves until the relay stops.
            ::poll(nullptr, 0, 50);
            continue;
        }
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(ends, 2, 50) <= 0)
            continue;
        for (int side = 0; side < 2 && open && !failed; ++side) {
            if (!(ends[side].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const std::size_t room = side == 1 ? m_afterBytes - toClient : sizeof buffer;
            const ssize_t got = ::recv(ends[side].fd, buffer, std::min(sizeof buffer, room), 0);
            open = got > 0 && LoopbackAcceptor::WriteFully(ends[1 - side].fd, buffer, static_cast<std::size_t>(got));
            if (side == 1 && open) {
                toClient += static_cast<std::size_t>(got);
                failed = toClient >= m_afterBytes;
            }
        }
        if (failed) {
            ++m_failed;
            if (m_failure == Failure::Reset) {
                Reset(client);
                Reset(server);
                return;
            }
        }
    }
    ::close(client);
    if (server >= 0)
        ::close(server);
}

} // namespace CorTest
