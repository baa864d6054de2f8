#pragma once

// Internal to the stand-in: the only header that brings in Asio, for HostedStandin.cpp.

#include "tools/hosted-standin/PushChannel.h"
#include "tools/hosted-standin/RecordedRequest.h"
#include "tools/hosted-standin/ScriptedReply.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <cstdint>
#include <memory>

namespace CorStandin {

// What a connection needs from the server that accepted it. Called on the server thread.
class ExchangeHost
{
public:
    virtual ~ExchangeHost() = default;
    virtual std::uint64_t NextConnectionId() = 0;
    // Numbers the request and keeps it; answers the kept record, which the reply is made from.
    virtual std::shared_ptr<const RecordedRequest> Record(RecordedRequest request) = 0;
    virtual ScriptedReply Answer(const RecordedRequest &request) = 0;
    virtual void Observe(const RecordedRequest &request, unsigned status) = 0;
    virtual std::size_t MaxBodyBytes() const = 0;
    virtual bool AcceptsTls() const = 0;
    virtual bool AcceptsPlainHttp() const = 0;
    virtual PushHub &Push() = 0;
};

// Serves one accepted connection until either side closes it: tells TLS from plain HTTP by its
// first bytes, then reads requests (answering "Expect: 100-continue", accepting chunked bodies)
// and sends what the host answers. The connection lives in its pending operations, so it ends
// when the io_context is stopped and destroyed.
//
// A WebSocket route (the push channel) joins here: a request for which beast::websocket::
// is_upgrade holds hands its stream to a WebSocket session instead of being answered.
void ServeConnection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context &tlsContext, ExchangeHost &host);

} // namespace CorStandin
