/*
 * Relays TCP connections to a loopback server from a forked child and breaks a link once the
 * server's bytes to the client reach a limit. The constructor makes the shared counter and the
 * listening socket before the fork, so the child inherits both and the parent already knows the
 * port. Serve then multiplexes the links with poll on one thread, and the parent learns of
 * failures only through the counter. The destructor kills the child, whose sockets the kernel then
 * closes.
 */
#include "tests/support/LinkRelay.h"

#include "tests/support/LoopbackAcceptor.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace CorTest {

namespace {

constexpr int kMaxLinks = 64;

// Closing with a zero linger sends a reset in place of the orderly end.
void Reset(int socket)
{
    const linger abortive{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(socket);
}

struct Link
{
    // -1 marks the slot as free.
    int client = -1;
    int server = -1;
    std::size_t toClient = 0;
    bool stalled = false;
};

void CloseLink(Link &link)
{
    ::close(link.client);
    ::close(link.server);
    link = Link();
}

// The child's whole work: one thread, no allocation, until it is killed.
[[noreturn]] void Serve(
    int listener, unsigned short serverPort, LinkRelay::Failure failure, std::size_t afterBytes, int *failed)
{
    Link links[kMaxLinks];
    pollfd ends[1 + 2 * kMaxLinks];
    // owners[i] is the slot in links that ends[i] belongs to; entry 0 is the listener and has
    // none.
    int owners[1 + 2 * kMaxLinks];
    unsigned char buffer[16384];
    for (;;) {
        int count = 0;
        ends[count++] = {listener, POLLIN, 0};
        for (int index = 0; index < kMaxLinks; ++index) {
            if (links[index].client < 0 || links[index].stalled)
                continue;
            owners[count] = index;
            ends[count++] = {links[index].client, POLLIN, 0};
            owners[count] = index;
            ends[count++] = {links[index].server, POLLIN, 0};
        }
        if (::poll(ends, static_cast<nfds_t>(count), -1) <= 0)
            continue;
        if (ends[0].revents & POLLIN) {
            const int client = ::accept(listener, nullptr, nullptr);
            const int server = client >= 0 ? LoopbackAcceptor::ConnectLoopback(serverPort) : -1;
            // A new link takes a slot that was already free when the poll set was built, so no
            // entry of this round refers to it. With all 64 slots taken, the client is closed at
            // once.
            Link *free = std::find_if(links, links + kMaxLinks, [](const Link &link) { return link.client < 0; });
            if (server < 0 || free == links + kMaxLinks) {
                ::close(client);
                if (server >= 0)
                    ::close(server);
            } else {
                *free = Link{client, server, 0, false};
            }
        }
        for (int end = 1; end < count; ++end) {
            Link &link = links[owners[end]];
            // The first end of a link may have closed or stalled it earlier in this pass, which
            // makes its second entry stale.
            if (link.client < 0 || link.stalled || !(ends[end].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const bool fromServer = ends[end].fd == link.server;
            // Reading from the server is capped at what is left of the limit, so the client is
            // sent no more than afterBytes. With a limit of 20000 and a full first read of 16384
            // bytes, the next read takes at most 3616.
            const std::size_t room = fromServer ? afterBytes - link.toClient : sizeof buffer;
            const ssize_t got = ::recv(ends[end].fd, buffer, std::min(sizeof buffer, room), 0);
            const int to = fromServer ? link.client : link.server;
            if (got <= 0 || !LoopbackAcceptor::WriteFully(to, buffer, static_cast<std::size_t>(got))) {
                CloseLink(link);
                continue;
            }
            if (!fromServer)
                continue;
            link.toClient += static_cast<std::size_t>(got);
            if (link.toClient < afterBytes)
                continue;
            // Counted before the sockets are reset, so a client that has seen the reset finds it
            // in Failed().
            __atomic_add_fetch(failed, 1, __ATOMIC_SEQ_CST);
            if (failure == LinkRelay::Failure::Reset) {
                Reset(link.client);
                Reset(link.server);
                link = Link();
            } else {
                // Stalled: both sockets stay open and nothing moves until the relay ends.
                link.stalled = true;
            }
        }
    }
}

} // namespace

LinkRelay::LinkRelay(unsigned short serverPort, Failure failure, std::size_t afterBytes)
{
    // An anonymous shared mapping stays common to both processes after the fork; an ordinary int
    // would be copied, and the parent would go on reading 0.
    void *shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        throw std::runtime_error("LinkRelay: no shared memory for its count");
    m_failed = static_cast<int *>(shared);
    *m_failed = 0;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("LinkRelay: no loopback listener");
    m_port = ntohs(address.sin_port);
    const pid_t parent = ::getpid();
    m_child = ::fork();
    if (m_child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal is requested only after the fork, so a parent that died before then
        // triggers none; a changed parent id reveals that case.
        if (::getppid() != parent)
            ::_exit(0);
        Serve(listener, serverPort, failure, afterBytes, m_failed);
    }
    ::close(listener);
    if (m_child < 0)
        throw std::runtime_error("LinkRelay: no child process");
}

LinkRelay::~LinkRelay()
{
    ::kill(m_child, SIGKILL);
    ::waitpid(m_child, nullptr, 0);
    ::munmap(m_failed, sizeof(int));
}

int LinkRelay::Failed() const
{
    return __atomic_load_n(m_failed, __ATOMIC_SEQ_CST);
}

} // namespace CorTest
