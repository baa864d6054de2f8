/*
 * Accepts loopback connections on one thread and gives each to the handler on a new thread;
 * blocking helpers connect, read and write whole buffers. The accept loop waits at most 50 ms at a
 * time before it looks at the stop flag, which handlers can watch through Stopping(). Destruction
 * waits for the handlers, so one that does not return blocks it.
 */
#include "tests/support/LoopbackAcceptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace CorTest {

LoopbackAcceptor::LoopbackAcceptor(std::function<void(int client)> handler) : m_handler(std::move(handler))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("the listener cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    // Started last: the thread reads m_listener at once, and a throw above must not leave it
    // running.
    m_acceptor = std::thread([this] { Accept(); });
}

LoopbackAcceptor::~LoopbackAcceptor()
{
    m_stopping = true;
    // Joined before the handlers, since this thread is the one that adds to m_handlers; afterwards
    // the list is final.
    m_acceptor.join();
    ::close(m_listener);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::thread &handler : m_handlers)
        handler.join();
}

void LoopbackAcceptor::Accept()
{
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handlers.emplace_back([this, client] { m_handler(client); });
    }
}

int LoopbackAcceptor::ConnectLoopback(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// recv may return less than asked, so this loops until length is used up. An end of stream or an
// error gives false, with part of the buffer possibly filled; a length of 0 gives true without
// reading.
bool LoopbackAcceptor::ReadFully(int socket, unsigned char *buffer, std::size_t length)
{
    while (length > 0) {
        const ssize_t got = ::recv(socket, buffer, length, 0);
        if (got <= 0)
            return false;
        buffer += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

bool LoopbackAcceptor::WriteFully(int socket, const unsigned char *buffer, std::size_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // would by default end the process.
        const ssize_t sent = ::send(socket, buffer, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        buffer += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace CorTest
