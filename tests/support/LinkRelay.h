#pragma once

#include "tests/support/LoopbackAcceptor.h"

#include <atomic>
#include <cstddef>

namespace CorTest {

// A relay on 127.0.0.1 in front of a loopback server whose link fails once the server has sent
// `afterBytes` to the client: both sides are reset (a dropped VPN, a failover), or the relay stops
// passing anything on while both sockets stay open (a silent firewall, a stalled middlebox). Each
// connection through it counts its bytes on its own; until the limit it passes everything on.
class LinkRelay
{
public:
    enum class Failure { Reset, Stall };

    LinkRelay(unsigned short serverPort, Failure failure, std::size_t afterBytes);

    unsigned short Port() const { return m_acceptor.Port(); }
    // Connections whose link has failed.
    int Failed() const { return m_failed; }

private:
    void Relay(int client);

    const unsigned short m_serverPort;
    const Failure m_failure;
    const std::size_t m_afterBytes;
    std::atomic<int> m_failed{0};
    // Last: its handlers use the members above until it is gone.
    LoopbackAcceptor m_acceptor;
};

} // namespace CorTest
