/*
 * Builds the replies that scripts and built-in routes send: the static functions make a complete
 * reply, and the With and Dropped calls then adjust it in place. ServiceError goes through Json,
 * so both carry a new response id, which Redirect does not add. The adjusting calls return the
 * same object so that they can be chained; on a temporary that reference lasts only for the full
 * expression.
 */
#include "tools/hosted-standin/ScriptedReply.h"

#include <boost/json.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <mutex>

namespace CorStandin {

std::string NewUuidText()
{
    // random_generator reads the system's random source; one shared generator needs a lock.
    static std::mutex generatorMutex;
    static boost::uuids::random_generator generator;
    std::lock_guard<std::mutex> lock(generatorMutex);
    return boost::uuids::to_string(generator());
}

ScriptedReply ScriptedReply::Json(unsigned status, std::string body)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}, {kResponseIdHeader, NewUuidText()}};
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::ServiceError(
    unsigned status, std::string_view errorId, std::string_view message, std::string_view stack)
{
    boost::json::object error;
    error["errorId"] = errorId;
    error["message"] = message;
    // The member is written even when stack is empty, so readers find the same three keys in each
    // error made here.
    error["stack"] = stack;
    boost::json::object reply;
    reply["error"] = std::move(error);
    return Json(status, boost::json::serialize(reply));
}

ScriptedReply ScriptedReply::Redirect(std::string location, unsigned status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Location", std::move(location)}};
    return reply;
}

// Appends without replacing, so a second header of the same name is kept too, while Header still
// returns the first.
ScriptedReply &ScriptedReply::WithHeader(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

ScriptedReply &ScriptedReply::WithDelay(std::chrono::milliseconds wait)
{
    delay = wait;
    return *this;
}

ScriptedReply &ScriptedReply::DroppedAfter(std::size_t byteCount)
{
    dropAfterBytes = byteCount;
    return *this;
}

ScriptedReply &ScriptedReply::WithLowerCaseHeaderNames()
{
    lowerCaseHeaderNames = true;
    return *this;
}

} // namespace CorStandin
