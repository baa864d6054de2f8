#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CorStandin {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first value of a header, the name compared without regard to case as HTTP defines names;
// empty when absent.
std::string FindHeader(const HeaderList &headers, std::string_view name);

// One request as the stand-in received it. Headers keep the case and order of the wire, so a test
// can prove what the client sent, not what a map made of it.
struct RecordedRequest : std::enable_shared_from_this<RecordedRequest>
{
    RecordedRequest(); // not an aggregate: a caller's "{}" could not reach the protected base

    std::uint64_t sequence = 0; // 1 for the first request since the stand-in was made
    std::uint64_t connectionId = 0; // equal for requests that shared one connection
    bool tls = false;
    std::string method;
    std::string target; // as sent: path and query, still percent-encoded
    std::string path; // the target up to "?", still encoded
    std::string query; // the target after "?", still encoded
    // The path split at "/" (the leading empty part dropped), each part percent-decoded; empty when
    // a part does not decode (see decodeFailed).
    std::vector<std::string> pathSegments;
    std::vector<std::pair<std::string, std::string>> queryParameters; // decoded names and values
    bool decodeFailed = false;
    HeaderList headers;
    std::string body;
    bool chunked = false; // the body came with chunked transfer coding
    bool answeredContinue = false; // the client asked for "100 Continue" and got it
    std::chrono::system_clock::time_point arrivalTime;

    // Header look-up without regard to case (FindHeader).
    bool HasHeader(std::string_view name) const;
    std::string Header(std::string_view name) const { return FindHeader(headers, name); }
    std::size_t HeaderCount(std::string_view name) const;
    std::optional<std::string> QueryValue(std::string_view name) const; // the first decoded value
    // The body, shared with this record where a shared pointer holds it (as the stand-in holds what
    // it received), else a copy: an uploaded extract of hundreds of megabytes is kept once.
    std::shared_ptr<const std::string> SharedBody() const;
};

// Fills path, query, pathSegments, queryParameters and decodeFailed from target.
void SplitTarget(RecordedRequest &request);

} // namespace CorStandin
