#pragma once

#include "tools/hosted-standin/ScriptedReply.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CorStandin {

// A path pattern: segments separated by "/". "*" stands for exactly one non-empty segment and a
// final "**" for whatever follows (nothing included); every other segment must equal the decoded
// segment of the request, so a pattern names a site "Zürich" as written, not encoded.
class PathPattern
{
public:
    explicit PathPattern(std::string_view pattern);

    bool Matches(const std::vector<std::string> &decodedSegments) const;
    const std::string &Text() const { return m_text; }

private:
    std::string m_text;
    std::vector<std::string> m_segments;
};

// The scripts of one stand-in: per route (method and path pattern) a queue of replies used once
// each, a reply function, and a default reply used once the queue is empty. Routes are tried in
// the order they were first scripted; a route with nothing left to say lets the next one answer,
// and when none does the stand-in's own service model answers.
class RouteTable
{
public:
    // method "" or "*" stands for every method.
    void Enqueue(std::string_view method, std::string_view pattern, ScriptedReply reply);
    void SetHandler(std::string_view method, std::string_view pattern, ReplyFunction handler);
    void SetDefault(std::string_view method, std::string_view pattern, ScriptedReply reply);
    void Clear();

    // The scripted reply for the request, if any. A reply function runs without the table's lock,
    // so it may script further replies.
    std::optional<ScriptedReply> TakeReply(const RecordedRequest &request);
    // Queued replies that no request has used yet.
    std::size_t PendingCount() const;

private:
    struct Route
    {
        std::string method;
        PathPattern pattern;
        std::deque<ScriptedReply> queue;
        ReplyFunction handler;
        std::optional<ScriptedReply> defaultReply;
    };

    Route &FindOrAdd(std::string_view method, std::string_view pattern);

    mutable std::mutex m_mutex;
    std::vector<Route> m_routes;
};

} // namespace CorStandin
