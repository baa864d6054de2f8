#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// multipart/form-data bodies (RFC 7578) as a client's form POST sends them: the loopback data-server
// front reads them, and tests write them. Reading is bounded: a body is refused, never partly
// taken, when it has more parts or larger parts than allowed.
namespace CorTest {

struct MultipartPart
{
    std::string name;
    std::optional<std::string> fileName; // present for a file part
    std::string contentType; // empty when the part names none
    std::string data;
};

struct MultipartLimits
{
    std::size_t maxParts = 64;
    std::size_t maxPartBytes = 32u * 1024u * 1024u;
    std::size_t maxHeaderBytes = 8u * 1024u; // the header block of one part
};

// A body that is not a well-formed form, or one beyond the limits; what() says which.
class MultipartFormError : public std::runtime_error
{
public:
    enum class Kind { Malformed, TooManyParts, PartTooLarge };
    MultipartFormError(Kind kind, const std::string &what) : std::runtime_error(what), m_kind(kind) { }
    Kind GetKind() const { return m_kind; }

private:
    Kind m_kind;
};

// The boundary parameter of a "multipart/form-data" content type; throws MultipartFormError for any
// other type or a missing or invalid boundary.
std::string MultipartBoundary(std::string_view contentType);
// The parts of the body in order.
std::vector<MultipartPart> ParseMultipartForm(
    std::string_view contentType, std::string_view body, const MultipartLimits &limits = {});
// The body and its content type for the parts, with a boundary found in none of them.
std::pair<std::string, std::string> WriteMultipartForm(const std::vector<MultipartPart> &parts);

} // namespace CorTest
