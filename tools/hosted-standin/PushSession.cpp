/*
 * Runs one WebSocket push connection over plain TCP or TLS. StartPushSession hands the upgrade
 * request to a shared session, which accepts it, adds itself to the hub and then loops: read a
 * frame, record it, answer a CONNECT, read again. Send, Close and Abort post their work to the
 * socket's executor, where the flags and the queue are used. Outgoing messages pass through one
 * queue, so their writes follow each other. Apart from references the hub takes for a moment, only
 * pending handlers own the session, so it ends when the last of them is done.
 */
#include "tools/hosted-standin/PushSession.h"

#include "tools/hosted-standin/ServiceModel.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/json.hpp>

#include <deque>

namespace CorStandin {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace json = boost::json;
using ErrorCode = beast::error_code;

// What the service accepts in one message; the client's own limit is tested by sending more.
constexpr std::size_t kReadLimitBytes = 64u * 1024u * 1024u;

// Gives the text of a frame such as
// {"type":"ERROR","headers":{"errorType":"NotFound","errorMessage":"..."}}.
std::string ErrorFrame(const std::string &type, const std::string &message)
{
    json::object headers{{"errorType", type}, {"errorMessage", message}};
    return json::serialize(json::object{{"type", "ERROR"}, {"headers", std::move(headers)}});
}

// Stream is the transport below the WebSocket. The object must be held by a shared pointer before
// Start, because each asynchronous step takes shared_from_this. The hub must outlive it, since the
// destructor still calls the hub.
template<class Stream>
class PushSession : public PushConnection, public std::enable_shared_from_this<PushSession<Stream>>
{
public:
    PushSession(Stream stream, PushHub &hub, std::uint64_t connectionId)
        : m_socket(std::move(stream))
        , m_hub(hub)
        , m_connectionId(connectionId)
        , m_script(hub.Script())
        , m_pingTimer(m_socket.get_executor())
        , m_holdTimer(m_socket.get_executor())
    { }

    ~PushSession() override { m_hub.RemoveConnection(this); }

    void Start(http::request<http::string_body> request)
    {
        // A push connection stays open far longer than one HTTP exchange, so a deadline left on
        // the TCP stream would cut it off.
        beast::get_lowest_layer(m_socket).expires_never();
        m_socket.read_message_max(kReadLimitBytes);
        // Each message goes out as a single frame, however large it is.
        m_socket.auto_fragment(false);
        m_socket.async_accept(request, [self = this->shared_from_this()](ErrorCode error) {
            if (error)
                return;
            // Only an accepted opening reaches the hub, so a failed handshake does not count in
            // Openings.
            self->m_hub.AddConnection(self);
            if (self->m_script.halfOpen)
                return self->HoldOpen();
            self->SchedulePing();
            self->Read();
        });
    }

    void Send(std::string payload, bool binary) override
    {
        net::post(m_socket.get_executor(),
            [self = this->shared_from_this(), payload = std::move(payload), binary] { self->Queue(payload, binary); });
    }

    void Close(std::uint16_t code, std::string reason) override
    {
        net::post(m_socket.get_executor(), [self = this->shared_from_this(), code, reason = std::move(reason)] {
            // Set before the close starts, so that Queue drops new messages and a ping wait that
            // fires late does nothing.
            self->m_closing = true;
            self->m_pingTimer.cancel();
            websocket::close_reason closeReason(static_cast<websocket::close_code>(code), reason);
            self->m_socket.async_close(closeReason, [self](ErrorCode) {});
        });
    }

    void Abort() override
    {
        net::post(m_socket.get_executor(), [self = this->shared_from_this()] { self->AbortNow(); });
    }

private:
    // Nothing read or written: a pending wait that never ends keeps the session, and its socket, alive.
    void HoldOpen()
    {
        m_holdTimer.expires_at(net::steady_timer::time_point::max());
        m_holdTimer.async_wait([self = this->shared_from_this()](ErrorCode) { (void)self; });
    }

    // Drops the TCP connection without a WebSocket close frame. Closing the socket ends its
    // pending operations with an error, and cancelling the hold timer ends the wait of a half-open
    // session; their handlers then release the session.
    void AbortNow()
    {
        m_closing = true;
        m_pingTimer.cancel();
        m_holdTimer.cancel();
        ErrorCode ignored;
        beast::get_lowest_layer(m_socket).socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(m_socket).socket().close(ignored);
    }

    void SchedulePing()
    {
        if (m_script.pingInterval.count() <= 0 || m_closing)
            return;
        m_pingTimer.expires_after(m_script.pingInterval);
        m_pingTimer.async_wait([self = this->shared_from_this()](ErrorCode error) {
            if (error || self->m_closing)
                return;
            // The next wait starts only after this ping has been written, so two pings never
            // overlap and a failed one ends the series.
            self->m_socket.async_ping({}, [self](ErrorCode pingError) {
                if (!pingError)
                    self->SchedulePing();
            });
        });
    }

    void Read()
    {
        m_socket.async_read(m_buffer, [self = this->shared_from_this()](ErrorCode error, std::size_t) {
            if (error) {
                self->m_closing = true;
                self->m_pingTimer.cancel();
                return;
            }
            PushFrame frame;
            frame.connectionId = self->m_connectionId;
            frame.binary = !self->m_socket.got_text();
            frame.payload = beast::buffers_to_string(self->m_buffer.data());
            // async_read appends to the buffer, so without this the next payload would begin with
            // the current one.
            self->m_buffer.consume(self->m_buffer.size());
            // Copied because the frame is moved into the hub, which has it before any answer is
            // queued.
            const std::string payload = frame.payload;
            const bool binary = frame.binary;
            self->m_hub.Record(std::move(frame));
            if (!binary)
                self->Answer(payload);
            self->Read();
        });
    }

    // Answers a CONNECT frame: CONNECTED for a known token, site and agent, else ERROR and a close.
    void Answer(const std::string &payload)
    {
        ErrorCode error;
        json::value parsed = json::parse(payload, error);
        // Text that is no JSON object gets no reply and leaves the connection open; it has been
        // recorded already.
        if (error || !parsed.is_object())
            return;
        const json::object &frame = parsed.as_object();
        const json::value *type = frame.if_contains("type");
        if (!type || !type->is_string() || type->as_string() != "CONNECT" || !m_script.answerConnect)
            return;
        const json::value *id = frame.if_contains("id");
        const json::value *headers = frame.if_contains("headers");
        if (!id || !id->is_string() || !headers || !headers->is_object())
            return Refuse("BadRequest", "CONNECT has no id or headers");
        // A missing header and one that is not a string both read as empty.
        const auto text = [&](const char *key) {
            const json::value *value = headers->as_object().if_contains(key);
            return value && value->is_string() ? std::string(value->as_string()) : std::string();
        };
        const std::string site = text("site");
        const std::string agent = text("agent");
        const std::string authentication = text("authentication");
        static constexpr std::string_view kBearer = "Bearer ";
        // The prefix must match exactly at the start: "Bearer abc" gives "abc", while "bearer abc"
        // gives an empty token.
        const std::string token =
            authentication.rfind(kBearer, 0) == 0 ? authentication.substr(kBearer.size()) : std::string();
        const std::optional<Identity> identity = m_hub.Model().FindAccessToken(token);
        if (!identity)
            return Refuse("Unauthorized", "the access token is not valid");
        if (identity->siteUri != site)
            return Refuse("Forbidden", "the token does not belong to the site");
        if (!m_hub.Model().FindAgent(site, agent))
            return Refuse("NotFound", "the agent is not registered on the site");
        const std::string responseTo =
            m_script.connectedResponseTo.empty() ? std::string(id->as_string()) : m_script.connectedResponseTo;
        Queue(json::serialize(json::object{{"type", "CONNECTED"}, {"responseTo", responseTo}}), false);
    }

    // Setting the flag after Queue is in time: a write's handler does not run inside the call that
    // starts the write, so WriteNext sees the flag once the queue has emptied.
    void Refuse(const std::string &type, const std::string &message)
    {
        Queue(ErrorFrame(type, message), false);
        m_closeAfterWrites = true;
    }

    void Queue(std::string payload, bool binary)
    {
        if (m_closing)
            return;
        m_outgoing.emplace_back(std::move(payload), binary);
        // With more than one entry a write is already under way and its handler will reach this
        // message. Starting another here would overlap two writes, which the stream does not
        // allow.
        if (m_outgoing.size() == 1)
            WriteNext();
    }

    void WriteNext()
    {
        if (m_outgoing.empty()) {
            if (m_closeAfterWrites) {
                m_closing = true;
                m_pingTimer.cancel();
                m_socket.async_close(websocket::close_reason(websocket::close_code::policy_error),
                    [self = this->shared_from_this()](ErrorCode) {});
            }
            return;
        }
        m_socket.text(!m_outgoing.front().second);
        // The buffer points into the front entry, so that entry is popped only on completion;
        // adding to the back of a deque does not move it. After an error the entry stays and
        // nothing more is written.
        m_socket.async_write(
            net::buffer(m_outgoing.front().first), [self = this->shared_from_this()](ErrorCode error, std::size_t) {
                if (error)
                    return;
                self->m_outgoing.pop_front();
                self->WriteNext();
            });
    }

    websocket::stream<Stream> m_socket;
    PushHub &m_hub;
    const std::uint64_t m_connectionId;
    const PushScript m_script;
    net::steady_timer m_pingTimer;
    net::steady_timer m_holdTimer;
    beast::flat_buffer m_buffer;
    std::deque<std::pair<std::string, bool>> m_outgoing;
    bool m_closing = false;
    bool m_closeAfterWrites = false;
};

} // namespace

void StartPushSession(
    beast::tcp_stream stream, http::request<http::string_body> request, PushHub &hub, std::uint64_t connectionId)
{
    // This temporary pointer is gone after the statement; the accept handler's copy keeps the
    // session alive.
    std::make_shared<PushSession<beast::tcp_stream>>(std::move(stream), hub, connectionId)->Start(std::move(request));
}

void StartPushSession(beast::ssl_stream<beast::tcp_stream> stream, http::request<http::string_body> request,
    PushHub &hub, std::uint64_t connectionId)
{
    std::make_shared<PushSession<beast::ssl_stream<beast::tcp_stream>>>(std::move(stream), hub, connectionId)
        ->Start(std::move(request));
}

} // namespace CorStandin
