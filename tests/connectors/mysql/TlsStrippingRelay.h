#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace CorTest {

// A relay on 127.0.0.1 in front of a MySQL-protocol server that strikes the TLS offer out of the
// server's greeting and passes everything else on as it is: the client sees a server that offers
// no TLS, as it would behind an attacker on the way.
class TlsStrippingRelay
{
public:
    explicit TlsStrippingRelay(unsigned short serverPort);
    ~TlsStrippingRelay();
    TlsStrippingRelay(const TlsStrippingRelay &) = delete;
    TlsStrippingRelay &operator=(const TlsStrippingRelay &) = delete;

    unsigned short Port() const { return m_port; }
    // Greetings whose offer was struck out.
    int StrippedGreetings() const { return m_stripped; }

private:
    void Accept();
    void Relay(int client);

    unsigned short m_serverPort;
    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_stripped{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_relays;
    std::thread m_acceptor;
};

} // namespace CorTest
