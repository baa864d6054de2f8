/*
 * Serves one accepted connection as a scripted HTTP server. ServeConnection gives the socket to a
 * DetectSession, which looks at the first bytes and passes stream and buffer on to an HttpSession
 * over TLS or plain TCP. That session loops: it reads a header and a body, has the host record and
 * answer the request, writes the serialized reply, then reads again or closes. A push upgrade
 * leaves the loop and gives its stream away. The steps share one parser, buffer and reply text,
 * and the handlers hold a shared_ptr, so a session ends once nothing is pending.
 */
#include "tools/hosted-standin/HttpSession.h"

#include "tools/hosted-standin/PushSession.h"
#include "tools/hosted-standin/ServiceRoutes.h"
#include "tools/hosted-standin/UploadBody.h"
#include "tools/hosted-standin/UrlDecoding.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <sstream>
#include <type_traits>

namespace CorStandin {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using ErrorCode = beast::error_code;

// A connection that says nothing for this long is closed; a scripted silence is not limited.
constexpr std::chrono::seconds kIdleTimeout{120};
// Covers the writing of a whole reply, since Send sets the deadline once per reply.
constexpr std::chrono::seconds kWriteTimeout{30};
// Bounds the TLS closing exchange, so a client that does not answer it cannot hold the session
// open.
constexpr std::chrono::seconds kShutdownTimeout{5};
constexpr std::uint32_t kHeaderLimitBytes = 64u * 1024u;
constexpr std::size_t kBodyReadBytes = 256u * 1024u;

// An error category is a single object, so comparing addresses tells whether the error came from
// Beast's HTTP code or from the socket or TLS layer. bad_target is only a sample; any http::error
// value gives the same category.
bool IsHttpParseError(const ErrorCode &error)
{
    return &error.category() == &http::make_error_code(http::error::bad_target).category();
}

// Statuses for which HTTP allows no body, so SerializeReply adds no Content-Length to them. A 200
// with an empty body still gets a length of 0, without which a client on a kept connection would
// wait for more.
bool HasNoBody(unsigned status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

bool IsTokenCharacter(char character)
{
    static constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9') || kTokenPunctuation.find(character) != std::string_view::npos;
}

// Beast copies header text as given; a line break in a scripted value would add headers of its own.
void CheckHeader(const std::string &name, const std::string &value)
{
    const bool nameValid = !name.empty() && std::all_of(name.begin(), name.end(), IsTokenCharacter);
    // The length 3 is given because the text holds a NUL: built from the bare literal, the view
    // would end before it and NUL would pass the check.
    const bool valueValid = value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    if (!nameValid || !valueValid)
        throw std::invalid_argument("the scripted header \"" + name + "\" is not valid HTTP");
}

// The reply as it goes on the wire. Scripted headers are sent as given (a scripted
// Content-Length too, so a test can make the reply lie); the rest is added.
std::string SerializeReply(const ScriptedReply &reply, bool keepAlive)
{
    // Applied to scripted and added names alike, so a reply with lower-case names has them
    // throughout. Values keep their case.
    const auto headerName = [&reply](std::string_view name) {
        return reply.lowerCaseHeaderNames ? ToLowerAscii(name) : std::string(name);
    };
    http::response_header<> header;
    header.version(11);
    header.result(reply.status);
    // Beast has no reason phrase for a status it does not know, so one is supplied.
    if (http::int_to_status(reply.status) == http::status::unknown)
        header.reason("Scripted Status");
    for (const auto &[name, value] : reply.headers) {
        CheckHeader(name, value);
        // insert, unlike set, keeps an earlier field of the same name, so a script can send a
        // header twice.
        header.insert(headerName(name), value);
    }
    if (!HasNoBody(reply.status) && FindHeader(reply.headers, "Content-Length").empty())
        header.insert(headerName("Content-Length"), std::to_string(reply.body.size()));
    // HTTP/1.1 keeps a connection open unless told otherwise, so only the closing case needs a
    // header.
    if (!keepAlive)
        header.insert(headerName("Connection"), "close");
    std::ostringstream wire;
    // Writes the status line, the fields and the blank line that ends them, so the body can follow
    // directly.
    wire << header;
    return wire.str() + reply.body;
}

// One connection, from its first request to its close. It must be owned by a shared_ptr before
// Start is called, because the handlers are made with shared_from_this.
template<class Stream>
class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>>
{
    static constexpr bool kIsTls = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    // The buffer holds the bytes already read to detect TLS; they are the start of the handshake
    // or of the first request and must not be lost. The connection takes its number here, so one
    // that is dropped during detection uses none.
    template<class... StreamArguments>
    HttpSession(ExchangeHost &host, beast::flat_buffer buffer, StreamArguments &&...streamArguments)
        : m_stream(std::forward<StreamArguments>(streamArguments)...)
        , m_buffer(std::move(buffer))
        , m_host(host)
        , m_connectionId(host.NextConnectionId())
        , m_timer(m_stream.get_executor())
    { }

    void Start()
    {
        if constexpr (kIsTls) {
            beast::get_lowest_layer(m_stream).expires_after(kIdleTimeout);
            // The handshake is fed the bytes read during detection, which the socket will not
            // deliver again. It reports how many it used, and these are consumed so that the HTTP
            // parser does not see them.
            m_stream.async_handshake(net::ssl::stream_base::server, m_buffer.data(),
                [self = this->shared_from_this()](ErrorCode error, std::size_t bytesUsed) {
                    if (error)
                        return;
                    self->m_buffer.consume(bytesUsed);
                    self->ReadHeader();
                });
        } else {
            ReadHeader();
        }
    }

private:
    void ReadHeader()
    {
        // A parser handles one message only, so each request gets a new one. m_buffer is kept, as
        // it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->body_limit(m_host.MaxBodyBytes());
        m_parser->header_limit(kHeaderLimitBytes);
        // This replaces the deadline left by the previous reply. It is not set again until Send,
        // so it spans header, interim reply and body.
        beast::get_lowest_layer(m_stream).expires_after(kIdleTimeout);
        http::async_read_header(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](ErrorCode error, std::size_t) { self->OnHeader(error); });
    }

    void OnHeader(const ErrorCode &error)
    {
        if (error)
            return RefuseOrClose(error);
        // Taken when the header is complete and before the body is read, so a slow upload does not
        // shift it.
        m_arrivalTime = std::chrono::system_clock::now();
        m_answeredContinue = false;
        const auto &request = m_parser->get();
        // The query is cut off before comparing, so the push path followed by "?a=1" still
        // matches. Without a '?', find gives npos and substr keeps the whole target.
        if (beast::websocket::is_upgrade(request) &&
            request.target().substr(0, request.target().find('?')) == kPushPath)
            return OpenPush();
        if (!EqualsIgnoringCase(request[http::field::expect], "100-continue"))
            return ReadBody();
        // A client that sent this Expect header may hold its body back until the interim 100 reply
        // arrives, so that reply has to be written before the body is read.
        m_answeredContinue = true;
        m_continue = http::response<http::empty_body>(http::status::continue_, request.version());
        http::async_write(m_stream, m_continue, [self = this->shared_from_this()](ErrorCode writeError, std::size_t) {
            if (writeError)
                return;
            self->ReadBody();
        });
    }

    // The push channel's opening: recorded like any request, then refused as scripted or handed
    // to a WebSocket session that takes the connection over.
    void OpenPush()
    {
        m_host.Record(MakeRecord());
        const PushScript script = m_host.Push().Script();
        if (script.refuseSilently)
            return StaySilent();
        if (script.refuseStatus) {
            // The request is refused after its header alone. Closing avoids taking body bytes that
            // may follow for the next request.
            m_keepAlive = false;
            return Send(ScriptedReply::ServiceError(*script.refuseStatus, ErrorIds::kBadRequest, "push refused"));
        }
        // MakeRecord has already moved the body out, so the push session gets the header and
        // whatever is left of the body. After the stream is moved this session starts nothing more
        // and ends with the current handler.
        auto opening = m_parser->release();
        StartPushSession(std::move(m_stream),
            http::request<http::string_body>(std::move(opening.base()), std::move(opening.body())), m_host.Push(),
            m_connectionId);
    }

    void ReadBody()
    {
        // Beast reads no more than the buffer's free capacity (at least 512 bytes) at a time: a
        // buffer left at the header's size made an upload of an extract thousands of tiny reads.
        m_buffer.reserve(kBodyReadBytes);
        http::async_read(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](ErrorCode error, std::size_t) { self->OnRequest(error); });
    }

    // A request the parser refused gets an answer saying why; a connection that failed or closed
    // simply ends.
    void RefuseOrClose(const ErrorCode &error)
    {
        if (error == http::error::body_limit)
            return Refuse(413, "The request body is larger than the stand-in accepts.");
        if (error == http::error::header_limit)
            return Refuse(431, "The request header is larger than the stand-in accepts.");
        // Both excluded errors belong to the HTTP category but mean that the client closed,
        // between requests or in the middle of one, so there is nobody to answer.
        if (IsHttpParseError(error) && error != http::error::end_of_stream && error != http::error::partial_message)
            return Refuse(400, "The request is not valid HTTP: " + error.message());
    }

    void Refuse(unsigned status, const std::string &message)
    {
        // After a refused request the parser no longer knows where the next one starts, so the
        // connection cannot be reused.
        m_keepAlive = false;
        Send(ScriptedReply::ServiceError(status, ErrorIds::kBadRequest, message));
    }

    // Takes the body from the parser, which reads the next request into a new one.
    RecordedRequest MakeRecord()
    {
        auto &message = m_parser->get();
        RecordedRequest request;
        request.connectionId = m_connectionId;
        request.tls = kIsTls;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        SplitTarget(request);
        for (const auto &field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        // Only the body is moved out. The header stays in the parser, where OnRequest still asks
        // for keep_alive() and OpenPush releases it.
        request.body = std::move(message.body());
        request.chunked = m_parser->chunked();
        request.answeredContinue = m_answeredContinue;
        request.arrivalTime = m_arrivalTime;
        return request;
    }

    void OnRequest(const ErrorCode &error)
    {
        if (error)
            return RefuseOrClose(error);
        // Recorded before it is answered, so a request whose answer throws is still kept.
        const std::shared_ptr<const RecordedRequest> request = m_host.Record(MakeRecord());
        ScriptedReply reply;
        try {
            reply = m_host.Answer(*request);
            // Reached only when Answer did not throw; a reply made in the catch block is not
            // observed.
            m_host.Observe(*request, reply.status);
        } catch (const std::exception &failure) {
            reply = ScriptedReply::ServiceError(500, ErrorIds::kInternalError, failure.what());
        }
        // The connection is reused only if the client's version and Connection header allow it and
        // the script does not ask to close.
        m_keepAlive = m_parser->keep_alive() && !reply.closeConnection;
        if (reply.neverAnswer)
            return StaySilent();
        if (reply.delay.count() <= 0)
            return Send(reply);
        m_timer.expires_after(reply.delay);
        // The reply moves into the handler, as the local one is gone when the timer fires. The
        // session itself waits without blocking the server thread.
        m_timer.async_wait([self = this->shared_from_this(), reply = std::move(reply)](ErrorCode timerError) {
            if (timerError)
                return;
            self->Send(reply);
        });
    }

    void Send(const ScriptedReply &reply)
    {
        // SerializeReply throws on a scripted header that is not valid HTTP. The client then gets
        // a 500 naming the header, so a mistake in a script shows up in the test.
        try {
            m_wire = SerializeReply(reply, m_keepAlive);
        } catch (const std::exception &failure) {
            m_keepAlive = false;
            m_wire = SerializeReply(ScriptedReply::ServiceError(500, ErrorIds::kInternalError, failure.what()), false);
        }
        std::optional<std::size_t> dropAt = reply.dropAfterBytes;
        // Turns a cut counted in body bytes into one counted from the start of the wire text. With
        // a 100-byte header, a 50-byte body and a cut after 10 body bytes, it is 150 - 50 + 10 =
        // 110. The size check keeps the unsigned subtraction from wrapping when the 500 reply took
        // the place of a longer scripted one.
        if (reply.dropAfterBodyBytes && m_wire.size() >= reply.body.size())
            dropAt = m_wire.size() - reply.body.size() + *reply.dropAfterBodyBytes;
        const bool drop = dropAt.has_value();
        // A cut beyond the end sends the whole reply, and the connection is still aborted
        // afterwards.
        const std::size_t byteCount = drop ? std::min(*dropAt, m_wire.size()) : m_wire.size();
        beast::get_lowest_layer(m_stream).expires_after(kWriteTimeout);
        net::async_write(m_stream, net::buffer(m_wire.data(), byteCount),
            [self = this->shared_from_this(), drop](ErrorCode error, std::size_t) {
                if (error)
                    return;
                if (drop)
                    return self->Abort();
                if (self->m_keepAlive)
                    return self->ReadHeader();
                self->Shutdown();
            });
    }

    // Keeps reading (and ignoring) until the client gives up, so the connection stays open and
    // silent without a time limit of its own.
    void StaySilent()
    {
        // The deadline from ReadHeader would otherwise still run and end the silence.
        beast::get_lowest_layer(m_stream).expires_never();
        m_stream.async_read_some(
            net::buffer(m_ignored), [self = this->shared_from_this()](ErrorCode error, std::size_t) {
                if (error)
                    return self->Abort();
                self->StaySilent();
            });
    }

    // Ends the connection without a TLS close_notify: to the client the reply is cut.
    void Abort()
    {
        ErrorCode ignored;
        // Errors are ignored because the client may have closed first, and there is nothing left
        // to do about it.
        beast::get_lowest_layer(m_stream).socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(m_stream).socket().close(ignored);
    }

    void Shutdown()
    {
        if constexpr (kIsTls) {
            beast::get_lowest_layer(m_stream).expires_after(kShutdownTimeout);
            // Sends close_notify and waits for the client's. The socket is closed whether this
            // succeeds, fails or times out.
            m_stream.async_shutdown([self = this->shared_from_this()](ErrorCode) { self->Abort(); });
        } else {
            ErrorCode ignored;
            // Tells the client that no more is coming after the bytes already written. The socket
            // closes when the session is destroyed, as no operation is pending.
            m_stream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
        }
    }

    // Declared before m_timer, whose constructor takes the executor from this stream.
    Stream m_stream;
    beast::flat_buffer m_buffer;
    ExchangeHost &m_host;
    const std::uint64_t m_connectionId;
    net::steady_timer m_timer;
    std::optional<http::request_parser<UploadBody>> m_parser;
    // A member, because the message must outlive the asynchronous write that sends it.
    http::response<http::empty_body> m_continue;
    std::chrono::system_clock::time_point m_arrivalTime;
    bool m_answeredContinue = false;
    bool m_keepAlive = true;
    // Holds the reply until its write has finished, which is why Send may take a reply that is
    // gone by then.
    std::string m_wire;
    std::array<char, 4096> m_ignored{};
};

// Looks at the first bytes of a connection to choose between TLS and plain HTTP on one port.
class DetectSession : public std::enable_shared_from_this<DetectSession>
{
public:
    DetectSession(net::ip::tcp::socket socket, net::ssl::context &tlsContext, ExchangeHost &host)
        : m_stream(std::move(socket)), m_tlsContext(tlsContext), m_host(host)
    { }

    void Start()
    {
        m_stream.expires_after(kIdleTimeout);
        beast::async_detect_ssl(m_stream, m_buffer,
            [self = shared_from_this()](ErrorCode error, bool isTls) { self->OnDetected(error, isTls); });
    }

private:
    void OnDetected(const ErrorCode &error, bool isTls)
    {
        if (error)
            return;
        // A connection of a kind the host does not accept starts no session, so its socket closes
        // without a reply when this object is destroyed.
        if (isTls && m_host.AcceptsTls()) {
            std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(
                m_host, std::move(m_buffer), std::move(m_stream), m_tlsContext)
                ->Start();
            return;
        }
        if (!isTls && m_host.AcceptsPlainHttp())
            std::make_shared<HttpSession<beast::tcp_stream>>(m_host, std::move(m_buffer), std::move(m_stream))->Start();
    }

    beast::tcp_stream m_stream;
    net::ssl::context &m_tlsContext;
    ExchangeHost &m_host;
    beast::flat_buffer m_buffer;
};

} // namespace

void ServeConnection(net::ip::tcp::socket socket, net::ssl::context &tlsContext, ExchangeHost &host)
{
    // As a service answers: a reply that follows a small write (the TLS session tickets) goes out
    // at once rather than after the client's delayed acknowledgement, some 40 ms later.
    boost::system::error_code ignored;
    socket.set_option(net::ip::tcp::no_delay(true), ignored);
    std::make_shared<DetectSession>(std::move(socket), tlsContext, host)->Start();
}

} // namespace CorStandin
