#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CorTest {

// A proxy on 127.0.0.1 for tests: HTTP CONNECT (with a Basic login) or SOCKS5 (with a user name and
// password login, RFC 1929). It records each handshake, then relays the tunnel. Only loopback
// targets are reached; anything else is refused.
class LoopbackProxy
{
public:
    enum class Kind { HttpConnect, Socks5 };

    struct Handshake
    {
        Kind kind = Kind::HttpConnect;
        std::string target; // host:port as the client named it
        std::string userName;
        std::string password;
        bool accepted = false;
    };

    LoopbackProxy(Kind kind, std::string userName, std::string password);
    ~LoopbackProxy(); // stops
    LoopbackProxy(const LoopbackProxy &) = delete;
    LoopbackProxy &operator=(const LoopbackProxy &) = delete;

    unsigned short Port() const;
    std::vector<Handshake> Handshakes() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace CorTest
