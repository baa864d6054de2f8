/*
 * Listens on loopback from construction and serves one connection at a time on a single thread: it
 * gathers the bytes, closes the socket, then files the bytes as one entry of m_received. Later
 * clients wait in the backlog meanwhile, so entries follow the order of acceptance. The destructor
 * sets the stop flag and joins; the flag is looked at only between connections, so one in progress
 * is waited out first.
 */
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace CorTest {

// A loopback port that accepts connections, keeps what each sends until it goes quiet (a driver
// sends its first packet and waits for an answer that never comes) and closes them.
class LoopbackRecorder
{
public:
    LoopbackRecorder()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool ready = ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(m_socket, 4) == 0 && ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0;
        EXPECT_TRUE(ready);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackRecorder()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    LoopbackRecorder(const LoopbackRecorder &) = delete;
    LoopbackRecorder &operator=(const LoopbackRecorder &) = delete;

    int Port() const { return m_port; }
    // What each connection sent before it was closed, in order.
    std::vector<std::string> Received() const
    {
        // Returns a copy, so a test can read it while the thread goes on recording.
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd waiting{m_socket, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int peer = ::accept(m_socket, nullptr, nullptr);
            if (peer < 0)
                continue;
            std::string bytes;
            char buffer[4096];
            pollfd reading{peer, POLLIN, 0};
            ssize_t count = 0;
            // A client gets 5 seconds to send its first bytes; after that, 200 ms of silence count
            // as the end. A client that closes early ends the loop too, and one that sends nothing
            // is filed as an empty string.
            while (::poll(&reading, 1, bytes.empty() ? 5000 : 200) > 0 &&
                (count = ::recv(peer, buffer, sizeof buffer, 0)) > 0)
                bytes.append(buffer, static_cast<std::size_t>(count));
            ::close(peer);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(std::move(bytes));
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_received;
    std::thread m_thread;
};

} // namespace CorTest
