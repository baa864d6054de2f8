#include "platform/corcore/JsonParse.h"

#include <boost/json.hpp>
#include <openssl/crypto.h>

namespace CorJson {
namespace {

// Parsed text may hold secrets (passwords, tokens): the parser's values, a failed parse's partial
// ones included, live in memory that is wiped when it is given back.
class WipingResource final : public boost::json::memory_resource
{
    void *do_allocate(std::size_t size, std::size_t) override { return ::operator new(size); }
    void do_deallocate(void *block, std::size_t size, std::size_t) override
    {
        OPENSSL_cleanse(block, size);
        ::operator delete(block);
    }
    bool do_is_equal(const memory_resource &other) const noexcept override { return this == &other; }
};

} // namespace

bool TryParseBoundedObject(std::string_view utf8, boost::json::object &out)
{
    static WipingResource wiping;
    if (utf8.size() > kMaxJsonTextBytes)
        return false;
    boost::json::parse_options options;
    options.allow_comments = true;
    options.max_depth = kMaxJsonDepth;
    boost::system::error_code error;
    // The first storage is the parser's own stack, the one given to reset the values'.
    boost::json::parser parser(boost::json::storage_ptr(&wiping), options);
    parser.reset(boost::json::storage_ptr(&wiping));
    parser.write(utf8.data(), utf8.size(), error);
    if (error)
        return false;
    boost::json::value parsed = parser.release();
    if (!parsed.is_object())
        return false;
    // Copied into the caller's storage; the parsed one is wiped as it goes.
    out = parsed.as_object();
    return true;
}

} // namespace CorJson
