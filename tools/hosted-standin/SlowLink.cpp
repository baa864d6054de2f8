/*
 * Puts a throttled TCP hop in front of a port on 127.0.0.1. The constructor opens a listener and
 * starts one accepting thread; for each client that thread connects to the target and starts two
 * relay threads, one per direction. Relayed sockets stay open until the destructor, which shuts
 * them down to wake blocked threads, joins those threads and only then closes the descriptors.
 */
#include "tools/hosted-standin/SlowLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace CorStandin {
namespace {

sockaddr_in Loopback(unsigned short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// A size of 0 is raised to 1, because recv into an empty buffer returns 0, which Relay takes for
// the end of the stream.
SlowLink::SlowLink(unsigned short targetPort, std::size_t bytesPerInterval, std::chrono::milliseconds interval)
    : m_targetPort(targetPort), m_bytesPerInterval(bytesPerInterval == 0 ? 1 : bytesPerInterval), m_interval(interval)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free port; getsockname then reads it back for Port().
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("the slow link cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

SlowLink::~SlowLink()
{
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    // Once the acceptor has ended, no socket or thread can be added, so the loops below may walk
    // m_threads without the lock.
    m_acceptor.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const int socket : m_sockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread &thread : m_threads)
        thread.join();
    for (const int socket : m_sockets)
        ::close(socket);
}

void SlowLink::Accept()
{
    while (!m_stopping) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        // Each throttled portion goes out when it is due, not after the peer's delayed acknowledgement.
        const int noDelay = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = Loopback(m_targetPort);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sockets.push_back(client);
        m_sockets.push_back(server);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof(target)) != 0) {
            ::shutdown(client, SHUT_RDWR);
            continue;
        }
        m_threads.emplace_back([this, client, server] { Relay(client, server); });
        m_threads.emplace_back([this, client, server] { Relay(server, client); });
    }
}

// When reading ends, only the write side of the other socket is shut, so its peer sees the end of
// the data while the opposite direction can go on.
void SlowLink::Relay(int from, int to)
{
    // The buffer size is the throttle: 1000 bytes and a 10 ms interval let at most 100,000 bytes a
    // second through each way.
    std::vector<char> buffer(m_bytesPerInterval);
    while (!m_stopping) {
        const ssize_t received = ::recv(from, buffer.data(), buffer.size(), 0);
        if (received <= 0)
            break;
        if (::send(to, buffer.data(), static_cast<size_t>(received), MSG_NOSIGNAL) != received)
            break;
        std::this_thread::sleep_for(m_interval); // the link's pace
    }
    ::shutdown(to, SHUT_WR);
}

} // namespace CorStandin
