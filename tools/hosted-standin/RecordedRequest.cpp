/*
 * Breaks a request's target into path, query and decoded parts, and looks up headers, query values
 * and the body in the finished record. SplitTarget has to run before path segments or query values
 * are read. Order and duplicates are kept: the finders return the first match, while HeaderCount
 * counts them all.
 */
#include "tools/hosted-standin/RecordedRequest.h"

#include "tools/hosted-standin/UrlDecoding.h"

namespace CorStandin {
namespace {

// Empty parts are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts are views into the text, which must outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

RecordedRequest::RecordedRequest() = default;

// Also true for a header with an empty value, which FindHeader cannot tell from an absent one.
bool RecordedRequest::HasHeader(std::string_view name) const
{
    return HeaderCount(name) > 0;
}

std::string FindHeader(const HeaderList &headers, std::string_view name)
{
    for (const auto &[headerName, value] : headers) {
        if (EqualsIgnoringCase(headerName, name))
            return value;
    }
    return {};
}

std::size_t RecordedRequest::HeaderCount(std::string_view name) const
{
    std::size_t count = 0;
    for (const auto &header : headers) {
        if (EqualsIgnoringCase(header.first, name))
            ++count;
    }
    return count;
}

// Names are compared with regard to case, unlike header names. A parameter without a value gives
// an empty string, an absent one nullopt.
std::optional<std::string> RecordedRequest::QueryValue(std::string_view name) const
{
    for (const auto &[parameterName, value] : queryParameters) {
        if (parameterName == name)
            return value;
    }
    return std::nullopt;
}

std::shared_ptr<const std::string> RecordedRequest::SharedBody() const
{
    // The pointer leads to the body but counts for the whole record, which therefore lives as long
    // as the body is held.
    if (const std::shared_ptr<const RecordedRequest> owner = weak_from_this().lock())
        return std::shared_ptr<const std::string>(owner, &owner->body);
    return std::make_shared<const std::string>(body);
}

// For example "/a%2Fb/c?x=1&y" gives the segments "a/b" and "c", and the parameters x with "1" and
// y with an empty value.
void SplitTarget(RecordedRequest &request)
{
    const std::string_view target = request.target;
    const std::size_t queryStart = target.find('?');
    request.path = std::string(target.substr(0, queryStart));
    request.query = queryStart == std::string_view::npos ? std::string() : std::string(target.substr(queryStart + 1));
    request.pathSegments.clear();
    request.queryParameters.clear();
    request.decodeFailed = false;

    // Split before decoding: an encoded "/" ("%2f") belongs to its segment, as in a data source URI.
    std::string_view path = request.path;
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    // Filled aside, so that a part that fails to decode leaves pathSegments empty; the parameters
    // then stay empty too.
    std::vector<std::string> segments;
    for (std::string_view part : SplitAt(path, '/')) {
        auto decoded = PercentDecode(part);
        if (!decoded) {
            request.decodeFailed = true;
            return;
        }
        segments.push_back(std::move(*decoded));
    }
    request.pathSegments = std::move(segments);

    if (request.query.empty())
        return;
    for (std::string_view pair : SplitAt(request.query, '&')) {
        if (pair.empty())
            continue;
        // Only the first "=" divides a pair: "a=b=c" is the name "a" with the value "b=c".
        const std::size_t equals = pair.find('=');
        auto name = PercentDecode(pair.substr(0, equals));
        auto value = PercentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!name || !value) {
            request.decodeFailed = true;
            request.queryParameters.clear();
            return;
        }
        request.queryParameters.emplace_back(std::move(*name), std::move(*value));
    }
}

} // namespace CorStandin
