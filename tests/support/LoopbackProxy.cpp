/*
 * Serves each client of a loopback proxy on its own thread: Serve parses an HTTP CONNECT or SOCKS5
 * handshake, checks the login, connects to the target, records the result and then relays both
 * directions until they end. m_mutex guards the handshakes, the tracked sockets, the thread list
 * and the stop flag, which several threads share. Blocking calls have no timeout; stopping works
 * by shutting down the tracked sockets, so a socket that a thread may block on has to go through
 * Track.
 */
#include "tests/support/LoopbackProxy.h"

#include <boost/asio.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <list>
#include <thread>

namespace CorTest {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Collects six bits per character and emits a byte whenever eight are there, stopping at the first
// character outside the alphabet, such as the = padding. For "YTpi" the indexes are 24, 19, 41 and
// 34: after two, 1555 >> 4 gives 97, the letter a, and the whole text gives "a:b". Older bits
// shifted out of value do no harm, as at most 12 are still pending.
std::string Base64Decode(const std::string &text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string decoded;
    unsigned value = 0;
    int bits = 0;
    for (char character : text) {
        const size_t index = kAlphabet.find(character);
        if (index == std::string::npos)
            break;
        value = (value << 6) | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            decoded.push_back(static_cast<char>((value >> bits) & 0xFF));
        }
    }
    return decoded;
}

// Compares text only and resolves nothing, so a name that merely maps to loopback is refused.
bool IsLoopback(const std::string &host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Copies one direction until it ends, then ends the other side's writing.
void Pump(tcp::socket &from, tcp::socket &to)
{
    std::vector<char> buffer(16 * 1024);
    boost::system::error_code error;
    for (;;) {
        const size_t count = from.read_some(net::buffer(buffer), error);
        if (error || count == 0)
            break;
        net::write(to, net::buffer(buffer.data(), count), error);
        if (error)
            break;
    }
    // Passing the end on as a half-close lets the other direction go on, so a client that has
    // finished sending can still get its answer. An error here is ignored, since the socket may
    // already be shut down.
    to.shutdown(tcp::socket::shutdown_send, error);
}

} // namespace

class LoopbackProxy::Impl
{
public:
    Impl(Kind kind, std::string userName, std::string password)
        : m_kind(kind)
        , m_userName(std::move(userName))
        , m_password(std::move(password))
        , m_acceptor(m_context, tcp::endpoint(net::ip::address_v4::loopback(), 0))
    {
        m_port = m_acceptor.local_endpoint().port();
        m_acceptThread = std::thread([this] { AcceptLoop(); });
    }

    ~Impl()
    {
        {
            // The same lock in Track closes the gap between the two: a socket tracked earlier is
            // shut down here, one tracked later sees the flag and is shut down there. The lock is
            // given up before the joins, because the threads still need it in Track and Record.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            // Shutting down wakes the threads blocked in accept and read; closing alone does not.
            boost::system::error_code error;
            ::shutdown(m_acceptor.native_handle(), SHUT_RDWR);
            for (auto &socket : m_sockets)
                socket->shutdown(tcp::socket::shutdown_both, error);
        }
        // The accept thread goes first, as it is the one that adds to m_threads.
        m_acceptThread.join();
        for (std::thread &thread : m_threads)
            thread.join();
        boost::system::error_code error;
        m_acceptor.close(error);
    }

    unsigned short m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<Handshake> m_handshakes;

private:
    std::shared_ptr<tcp::socket> Track(tcp::socket socket)
    {
        auto tracked = std::make_shared<tcp::socket>(std::move(socket));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) {
            boost::system::error_code error;
            tracked->shutdown(tcp::socket::shutdown_both, error);
        }
        m_sockets.push_back(tracked);
        return tracked;
    }

    void AcceptLoop()
    {
        for (;;) {
            boost::system::error_code error;
            tcp::socket client(m_context);
            m_acceptor.accept(client, error);
            if (error)
                return;
            auto tracked = Track(std::move(client));
            std::lock_guard<std::mutex> lock(m_mutex);
            m_threads.emplace_back([this, tracked] { Serve(tracked); });
        }
    }

    void Record(const Handshake &handshake)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handshakes.push_back(handshake);
    }

    // Connects to the target and relays; false when it cannot be reached.
    std::shared_ptr<tcp::socket> Connect(const std::string &host, unsigned short port)
    {
        if (!IsLoopback(host))
            return nullptr;
        // A client that resolved "localhost" itself may name ::1; servers here listen on 127.0.0.1.
        const std::string first = host == "localhost" ? "127.0.0.1" : host;
        for (const std::string &candidate : {first, std::string("127.0.0.1")}) {
            boost::system::error_code error;
            const auto address = net::ip::make_address(candidate, error);
            if (error)
                continue;
            tcp::socket upstream(m_context);
            upstream.connect(tcp::endpoint(address, port), error);
            if (!error)
                return Track(std::move(upstream));
            if (candidate != "::1")
                break;
        }
        return nullptr;
    }

    void Relay(const std::shared_ptr<tcp::socket> &client, const std::shared_ptr<tcp::socket> &upstream)
    {
        std::thread back([client, upstream] { Pump(*upstream, *client); });
        Pump(*client, *upstream);
        back.join();
    }

    void Serve(const std::shared_ptr<tcp::socket> &client)
    {
        // The asio calls without an error_code throw, as does std::stoi on a port that is no
        // number. Without the catch the exception would leave the thread function and end the
        // process. A handshake broken off before Record leaves no entry.
        try {
            if (m_kind == Kind::HttpConnect)
                ServeConnect(client);
            else
                ServeSocks5(client);
        } catch (const std::exception &) {
            // A client that went away mid-handshake.
        }
    }

    void ServeConnect(const std::shared_ptr<tcp::socket> &client)
    {
        net::streambuf buffer;
        net::read_until(*client, buffer, "\r\n\r\n");
        std::istream stream(&buffer);
        std::string method, target, version, line;
        stream >> method >> target >> version;
        std::getline(stream, line);
        Handshake handshake;
        handshake.kind = Kind::HttpConnect;
        handshake.target = target;
        while (std::getline(stream, line) && line != "\r") {
            const std::string header = "proxy-authorization: basic ";
            // Only the prefix is lowered: header names and the scheme ignore case, but Base64 does
            // not.
            std::string lower = line.substr(0, header.size());
            for (char &character : lower)
                character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
            if (lower == header) {
                std::string value = line.substr(header.size());
                if (!value.empty() && value.back() == '\r')
                    value.pop_back();
                const std::string decoded = Base64Decode(value);
                // The first colon splits the login, so a password may hold more of them: "a:b:c"
                // gives user a and password b:c. Without a colon the whole text is the user name.
                const size_t colon = decoded.find(':');
                handshake.userName = decoded.substr(0, colon);
                handshake.password = colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
            }
        }
        const bool loginOk = handshake.userName == m_userName && handshake.password == m_password;
        // The last colon separates the port, so ::1:5432 yields the host ::1.
        const size_t colon = target.rfind(':');
        std::shared_ptr<tcp::socket> upstream;
        if (method == "CONNECT" && loginOk && colon != std::string::npos)
            upstream =
                Connect(target.substr(0, colon), static_cast<unsigned short>(std::stoi(target.substr(colon + 1))));
        handshake.accepted = static_cast<bool>(upstream);
        // Recorded before the answer is sent, so a test that has seen the reply finds the
        // handshake in Handshakes().
        Record(handshake);
        if (!loginOk) {
            net::write(*client,
                net::buffer(std::string("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                        "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n"
                                        "Connection: close\r\n\r\n")));
            return;
        }
        if (!upstream) {
            net::write(*client, net::buffer(std::string("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")));
            return;
        }
        net::write(*client, net::buffer(std::string("HTTP/1.1 200 Connection established\r\n\r\n")));
        // read_until may have taken bytes beyond the blank line; they belong to the tunnel and
        // must reach the target before the relay reads more.
        if (buffer.size() > 0)
            net::write(*upstream, buffer.data());
        Relay(client, upstream);
    }

    void ServeSocks5(const std::shared_ptr<tcp::socket> &client)
    {
        unsigned char greeting[2];
        net::read(*client, net::buffer(greeting));
        std::vector<unsigned char> methods(greeting[1]);
        net::read(*client, net::buffer(methods));
        Handshake handshake;
        handshake.kind = Kind::Socks5;
        const bool offersLogin = std::find(methods.begin(), methods.end(), 0x02) != methods.end();
        // 0x02 is the user name and password method; 0xFF tells the client that none of its
        // methods will do, even if it offered to go without a login.
        const unsigned char choice[2] = {0x05, static_cast<unsigned char>(offersLogin ? 0x02 : 0xFF)};
        net::write(*client, net::buffer(choice));
        if (!offersLogin) {
            Record(handshake);
            return;
        }
        unsigned char version[2];
        net::read(*client, net::buffer(version));
        handshake.userName.resize(version[1]);
        net::read(*client, net::buffer(handshake.userName));
        unsigned char passwordLength = 0;
        net::read(*client, net::buffer(&passwordLength, 1));
        handshake.password.resize(passwordLength);
        net::read(*client, net::buffer(handshake.password));
        const bool loginOk = handshake.userName == m_userName && handshake.password == m_password;
        const unsigned char status[2] = {0x01, static_cast<unsigned char>(loginOk ? 0x00 : 0x01)};
        net::write(*client, net::buffer(status));
        if (!loginOk) {
            Record(handshake);
            return;
        }
        unsigned char request[4];
        net::read(*client, net::buffer(request));
        std::string host;
        // The fourth byte is the address type: 0x01 is an IPv4 address, 0x03 a name with a length
        // byte in front; any other value is read as a 16-byte IPv6 address.
        if (request[3] == 0x01) {
            net::ip::address_v4::bytes_type bytes;
            net::read(*client, net::buffer(bytes));
            host = net::ip::address_v4(bytes).to_string();
        } else if (request[3] == 0x03) {
            unsigned char length = 0;
            net::read(*client, net::buffer(&length, 1));
            host.resize(length);
            net::read(*client, net::buffer(host));
        } else {
            net::ip::address_v6::bytes_type bytes;
            net::read(*client, net::buffer(bytes));
            host = net::ip::address_v6(bytes).to_string();
        }
        unsigned char portBytes[2];
        net::read(*client, net::buffer(portBytes));
        // The port comes high byte first: 0x15, 0x38 gives 0x1538, which is 5432.
        const unsigned short port = static_cast<unsigned short>((portBytes[0] << 8) | portBytes[1]);
        handshake.target = host + ":" + std::to_string(port);
        const std::shared_ptr<tcp::socket> upstream = request[1] == 0x01 ? Connect(host, port) : nullptr;
        handshake.accepted = static_cast<bool>(upstream);
        Record(handshake);
        const unsigned char reply[10] = {
            0x05, static_cast<unsigned char>(upstream ? 0x00 : 0x02), 0x00, 0x01, 127, 0, 0, 1, 0, 0};
        net::write(*client, net::buffer(reply));
        if (upstream)
            Relay(client, upstream);
    }

    Kind m_kind;
    std::string m_userName;
    std::string m_password;
    // Declared before the acceptor and the sockets, which use it and so must be destroyed first.
    net::io_context m_context;
    tcp::acceptor m_acceptor;
    std::thread m_acceptThread;
    std::vector<std::thread> m_threads;
    std::list<std::shared_ptr<tcp::socket>> m_sockets;
    bool m_stopping = false;
};

LoopbackProxy::LoopbackProxy(Kind kind, std::string userName, std::string password)
    : m_impl(std::make_unique<Impl>(kind, std::move(userName), std::move(password)))
{ }

LoopbackProxy::~LoopbackProxy() = default;

unsigned short LoopbackProxy::Port() const
{
    return m_impl->m_port;
}

std::vector<LoopbackProxy::Handshake> LoopbackProxy::Handshakes() const
{
    std::lock_guard<std::mutex> lock(m_impl->m_mutex);
    return m_impl->m_handshakes;
}

} // namespace CorTest
