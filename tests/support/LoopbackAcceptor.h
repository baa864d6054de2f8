#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace CorTest {

// A listener on 127.0.0.1 that runs a handler on a thread of its own for each connection it
// accepts; the handler owns the socket. Destruction stops accepting, tells the handlers to stop
// (Stopping) and waits for them. The relays of the tests are built on it.
class LoopbackAcceptor
{
public:
    explicit LoopbackAcceptor(std::function<void(int client)> handler);
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor &) = delete;
    LoopbackAcceptor &operator=(const LoopbackAcceptor &) = delete;

    unsigned short Port() const { return m_port; }
    bool Stopping() const { return m_stopping; }

    // A connected socket to 127.0.0.1:port; -1 when none could be made.
    static int ConnectLoopback(unsigned short port);
    static bool ReadFully(int socket, unsigned char *buffer, std::size_t length);
    static bool WriteFully(int socket, const unsigned char *buffer, std::size_t length);

private:
    void Accept();

    const std::function<void(int)> m_handler;
    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<std::thread> m_handlers;
    std::thread m_acceptor;
};

} // namespace CorTest
