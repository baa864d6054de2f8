#pragma once

// Internal to the stand-in: the push channel's WebSocket session, for HttpSession.cpp.

#include "tools/hosted-standin/PushChannel.h"

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <cstdint>

namespace CorStandin {

inline constexpr char kPushPath[] = "/ws/push";

// Takes over a connection whose request asked for the push channel's upgrade: accepts it and
// serves the push protocol as the hub's script says.
void StartPushSession(boost::beast::tcp_stream stream,
    boost::beast::http::request<boost::beast::http::string_body> request, PushHub &hub, std::uint64_t connectionId);
void StartPushSession(boost::beast::ssl_stream<boost::beast::tcp_stream> stream,
    boost::beast::http::request<boost::beast::http::string_body> request, PushHub &hub, std::uint64_t connectionId);

} // namespace CorStandin
