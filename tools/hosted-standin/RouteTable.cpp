/*
 * Picks the scripted answer for a request by trying routes in the order they were first added. The
 * scripting calls go through FindOrAdd, which keeps one route per method and pattern text, and
 * TakeReply later walks the same list. Within a matching route the queue comes first, then the
 * handler, then the default. One mutex guards the list, and it is released before a handler runs.
 */
#include "tools/hosted-standin/RouteTable.h"

namespace CorStandin {
namespace {

constexpr std::string_view kAnySegment = "*";
constexpr std::string_view kAnyRest = "**";

std::vector<std::string> SplitPattern(std::string_view pattern)
{
    if (!pattern.empty() && pattern.front() == '/')
        pattern.remove_prefix(1);
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = pattern.find('/', start);
        segments.emplace_back(pattern.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return segments;
        start = end + 1;
    }
}

std::string NormalisedMethod(std::string_view method)
{
    return method == "*" ? std::string() : std::string(method);
}

} // namespace

PathPattern::PathPattern(std::string_view pattern) : m_text(pattern), m_segments(SplitPattern(pattern))
{ }

bool PathPattern::Matches(const std::vector<std::string> &decodedSegments) const
{
    for (std::size_t index = 0; index < m_segments.size(); ++index) {
        const std::string &expected = m_segments[index];
        if (expected == kAnyRest && index + 1 == m_segments.size())
            return true;
        if (index >= decodedSegments.size())
            return false;
        if (expected == kAnySegment) {
            if (decodedSegments[index].empty())
                return false;
            continue;
        }
        if (expected != decodedSegments[index])
            return false;
    }
    return m_segments.size() == decodedSegments.size();
}

// The caller must hold m_mutex, and the reference is good only until the next push_back, which may
// move the routes. Patterns are compared as written, so "/a" and "a" are separate routes although
// they match the same paths.
RouteTable::Route &RouteTable::FindOrAdd(std::string_view method, std::string_view pattern)
{
    const std::string normalisedMethod = NormalisedMethod(method);
    for (Route &route : m_routes) {
        if (route.method == normalisedMethod && route.pattern.Text() == pattern)
            return route;
    }
    m_routes.push_back(Route{normalisedMethod, PathPattern(pattern), {}, {}, {}});
    return m_routes.back();
}

void RouteTable::Enqueue(std::string_view method, std::string_view pattern, ScriptedReply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FindOrAdd(method, pattern).queue.push_back(std::move(reply));
}

void RouteTable::SetHandler(std::string_view method, std::string_view pattern, ReplyFunction handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FindOrAdd(method, pattern).handler = std::move(handler);
}

void RouteTable::SetDefault(std::string_view method, std::string_view pattern, ScriptedReply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FindOrAdd(method, pattern).defaultReply = std::move(reply);
}

void RouteTable::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes.clear();
}

std::optional<ScriptedReply> RouteTable::TakeReply(const RecordedRequest &request)
{
    ReplyFunction handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Route &route : m_routes) {
            if (!route.method.empty() && route.method != request.method)
                continue;
            if (!route.pattern.Matches(request.pathSegments))
                continue;
            if (!route.queue.empty()) {
                ScriptedReply reply = std::move(route.queue.front());
                route.queue.pop_front();
                return reply;
            }
            if (route.handler) {
                // Copied because the route may be changed or cleared once the lock is gone.
                // Leaving the loop here also means that this route's default is not used while a
                // handler is set.
                handler = route.handler;
                break;
            }
            if (route.defaultReply)
                return route.defaultReply;
        }
    }
    if (handler)
        return handler(request);
    return std::nullopt;
}

std::size_t RouteTable::PendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t count = 0;
    for (const Route &route : m_routes)
        count += route.queue.size();
    return count;
}

} // namespace CorStandin
