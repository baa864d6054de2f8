/*
 * Finds out whether a MySQL server can encrypt a session before a driver signs in to it. Require
 * connects, reads the four-byte packet header and then the payload it announces, and has
 * GreetingOffersTls look for the TLS flag in it. Nothing is written to the socket at any step,
 * since in this protocol the server speaks first. Each failure ends in Refuse, which throws with
 * its own reason, so a normal return from Require means that the offer was seen.
 */
#include "connectors/mysql/MySQLTlsOffer.h"

#include "platform/cordatamodel/DataSourceException.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The capability flag that offers TLS (CLIENT_SSL), in the lower two bytes of the flags.
constexpr unsigned kClientSsl = 0x0800;
// A greeting is a few dozen bytes; a longer one is not read.
constexpr std::size_t kMaxGreetingBytes = 4096;

// Owns one descriptor and closes it on each way out of Require, the throws of Refuse included. A
// negative value stands for no connection and is not closed; copying is barred because two owners
// would close the same descriptor twice.
class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) { }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Tries the host's addresses in the resolver's order and returns the first descriptor that
// connects, or -1. The caller owns the result, and it stays non-blocking, which is why ReadFully
// polls before each read.
int Connect(const TString &host, unsigned short port, int timeoutMilliseconds)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    // Frees the resolver's list on the early returns too.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    for (const addrinfo *address = found; address; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK, address->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0)
            return fd;
        // A non-blocking connect normally reports EINPROGRESS and finishes later. The socket turns
        // writable on failure as well as on success, so only SO_ERROR being 0 proves the
        // connection.
        pollfd waiting{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (errno == EINPROGRESS && ::poll(&waiting, 1, timeoutMilliseconds) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return fd;
        ::close(fd);
    }
    return -1;
}

// Reads exactly `length` bytes before the deadline.
bool ReadFully(int fd, unsigned char *buffer, std::size_t length, std::chrono::steady_clock::time_point deadline)
{
    // One recv may bring only part of the bytes, so the time left is worked out again on each
    // round and slow pieces cannot stretch the wait past the deadline. A peer that closes (0
    // bytes) counts as a failure.
    while (length > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd waiting{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) != 1)
            return false;
        const ssize_t got = ::recv(fd, buffer, length, 0);
        if (got <= 0)
            return false;
        buffer += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

[[noreturn]] void Refuse(const TString &host, const char16_t *why)
{
    throw DataSourceException(
        TString(u"The server \"") + host + u"\" was not signed in to, though its SSL mode requires TLS: " + why);
}

} // namespace

bool MySQLTlsOffer::GreetingOffersTls(const unsigned char *payload, std::size_t length)
{
    // Protocol 10: version byte, server version ending in NUL, connection id (4), the first
    // scramble part (8), a filler, then the lower capability flags, low byte first.
    if (length == 0 || payload[0] != 10)
        return false;
    // The version text has no fixed length, so the later offsets count from its NUL. With length 1
    // the search covers no bytes and finds nothing.
    const void *end = std::memchr(payload + 1, 0, length - 1);
    if (!end)
        return false;
    // For the version "5.7.0" the NUL is at index 6, so the flags start at 6 + 1 + 4 + 8 + 1 = 20
    // and the payload needs at least 22 bytes.
    const std::size_t flags =
        static_cast<std::size_t>(static_cast<const unsigned char *>(end) - payload) + 1 + 4 + 8 + 1;
    if (flags + 2 > length)
        return false;
    // The bytes 00 08 give 0x0800, which is the TLS flag alone.
    const unsigned lower = payload[flags] | (static_cast<unsigned>(payload[flags + 1]) << 8);
    return (lower & kClientSsl) != 0;
}

void MySQLTlsOffer::Require(const TString &host, unsigned short port, int timeoutSeconds)
{
    // Set before connecting, so the time spent on the connection is taken off what is left for the
    // two reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    const Socket link(Connect(host, port, timeoutSeconds * 1000));
    if (link.Get() < 0)
        Refuse(host, u"it could not be reached to read its greeting.");
    unsigned char header[4];
    if (!ReadFully(link.Get(), header, sizeof header, deadline))
        Refuse(host, u"it sent no greeting.");
    // The length takes three bytes, low byte first: 4A 00 00 is 74. The fourth header byte is the
    // packet's sequence number and is not looked at.
    const std::size_t length = header[0] | (header[1] << 8) | (static_cast<std::size_t>(header[2]) << 16);
    if (length == 0 || length > kMaxGreetingBytes)
        Refuse(host, u"its greeting is not one of the MySQL protocol.");
    std::vector<unsigned char> payload(length);
    if (!ReadFully(link.Get(), payload.data(), length, deadline))
        Refuse(host, u"its greeting ended early.");
    // A first byte of 0xFF marks an error packet. GreetingOffersTls would turn it down too, but
    // the message would then wrongly blame missing TLS.
    if (payload[0] == 0xFF)
        Refuse(host, u"it refused the connection before its greeting.");
    if (!GreetingOffersTls(payload.data(), payload.size()))
        Refuse(host, u"it offers no TLS.");
}
