#pragma once

#include "tests/support/LoopbackAcceptor.h"

#include <atomic>
#include <mutex>
#include <string>

namespace CorTest {

// A relay on 127.0.0.1 in front of a MySQL-protocol server that strikes the TLS offer out of the
// server's greeting and passes everything else on as it is: the client sees a server that offers
// no TLS, as it would behind an attacker on the way. Asked to, it answers the client's first reply
// itself with a switch to the clear-text sign-in, as such an attacker would to learn the password,
// and then closes. Everything clients send is kept.
class TlsStrippingRelay
{
public:
    explicit TlsStrippingRelay(unsigned short serverPort, bool askForClearText = false);

    unsigned short Port() const { return m_acceptor.Port(); }
    // Greetings whose offer was struck out.
    int StrippedGreetings() const { return m_stripped; }
    std::string FromClients() const;

private:
    void Relay(int client);
    void Keep(const unsigned char *bytes, size_t length);
    void AskForClearText(int client);

    const unsigned short m_serverPort;
    const bool m_askForClearText;
    std::atomic<int> m_stripped{0};
    mutable std::mutex m_mutex;
    std::string m_fromClients;
    // Last: its handlers use the members above until it is gone.
    LoopbackAcceptor m_acceptor;
};

} // namespace CorTest
