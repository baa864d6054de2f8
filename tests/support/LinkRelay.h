#pragma once

#include <sys/types.h>

#include <cstddef>

namespace CorTest {

// A relay on 127.0.0.1 in front of a loopback server whose link fails once the server has sent
// `afterBytes` to the client: both sides are reset (a dropped VPN, a failover), or the relay stops
// passing anything on while both sockets stay open (a silent firewall, a stalled middlebox). Each
// connection through it counts its bytes on its own; until the limit it passes everything on.
//
// It runs in a child process of its own, as a relay on another machine would: its sockets are not
// the process's, so that what watches the process's links sees only the client's end.
class LinkRelay
{
public:
    enum class Failure { Reset, Stall };

    LinkRelay(unsigned short serverPort, Failure failure, std::size_t afterBytes);
    // Ends the child: every link through it closes.
    ~LinkRelay();
    LinkRelay(const LinkRelay &) = delete;
    LinkRelay &operator=(const LinkRelay &) = delete;

    unsigned short Port() const { return m_port; }
    // Connections whose link has failed.
    int Failed() const;

private:
    unsigned short m_port = 0;
    pid_t m_child = -1;
    // Shared with the child.
    int *m_failed = nullptr;
};

} // namespace CorTest
