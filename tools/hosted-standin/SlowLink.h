#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace CorStandin {

// A slow link in front of the stand-in: listens on 127.0.0.1 and relays each connection to the
// stand-in's port, at most bytesPerInterval bytes per interval in each direction, so frames
// arrive in many small pieces both ways.
class SlowLink
{
public:
    SlowLink(unsigned short targetPort, std::size_t bytesPerInterval, std::chrono::milliseconds interval);
    ~SlowLink(); // closes every relayed connection
    SlowLink(const SlowLink &) = delete;
    SlowLink &operator=(const SlowLink &) = delete;

    unsigned short Port() const { return m_port; }

private:
    void Accept();
    void Relay(int from, int to);

    unsigned short m_targetPort;
    std::size_t m_bytesPerInterval;
    std::chrono::milliseconds m_interval;
    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace CorStandin
