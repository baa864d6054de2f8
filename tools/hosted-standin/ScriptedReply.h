#pragma once

#include "tools/hosted-standin/RecordedRequest.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace CorStandin {

// The name of the reply header that carries the service's id of a reply; error reports quote it.
inline constexpr char kResponseIdHeader[] = "X-Response-ID";

// What the stand-in answers to one request. Built-in answers are made of these too, so a script
// can say anything the service says, and more that it should not (a cut or missing reply).
struct ScriptedReply
{
    unsigned status = 200;
    HeaderList headers; // sent as given, after the status line; Content-Length is added
    std::string body;
    std::chrono::milliseconds delay{0}; // waited (without blocking other connections) before answering
    std::optional<std::size_t> dropAfterBytes; // close the connection after this many bytes of the reply
    std::optional<std::size_t> dropAfterBodyBytes; // the same, counted from the start of the body
    bool neverAnswer = false; // read the request, then keep the connection silent
    bool lowerCaseHeaderNames = false; // every header name in lower case, as HTTP/2 sends them
    bool closeConnection = false; // "Connection: close" and no further request on it

    // A JSON body with "Content-Type: application/json" and a fresh response id.
    static ScriptedReply Json(unsigned status, std::string body);
    // The service's error reply: {"error": {"errorId", "message", "stack"}} and a fresh response id.
    static ScriptedReply ServiceError(
        unsigned status, std::string_view errorId, std::string_view message, std::string_view stack = {});
    // A redirect to location (absolute, or a path on this server) with an empty body.
    static ScriptedReply Redirect(std::string location, unsigned status = 302);

    ScriptedReply &WithHeader(std::string name, std::string value);
    ScriptedReply &WithDelay(std::chrono::milliseconds wait);
    ScriptedReply &DroppedAfter(std::size_t byteCount);
    ScriptedReply &WithLowerCaseHeaderNames();

    // The first value of a header of this reply, without regard to case; empty when absent.
    std::string Header(std::string_view name) const { return FindHeader(headers, name); }
};

// A reply made when the request arrives, for scripts that depend on what was sent.
using ReplyFunction = std::function<ScriptedReply(const RecordedRequest &)>;

// A new random version 4 UUID as 36 lower-case characters.
std::string NewUuidText();

} // namespace CorStandin
