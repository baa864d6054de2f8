#include "platform/corcore/JsonParse.h"

#include <boost/json.hpp>

namespace CorJson {

bool TryParseBoundedObject(std::string_view utf8, boost::json::object &out)
{
    if (utf8.size() > kMaxJsonTextBytes)
        return false;
    boost::json::parse_options options;
    options.allow_comments = true;
    options.max_depth = kMaxJsonDepth;
    boost::system::error_code error;
    boost::json::parser parser(boost::json::storage_ptr(), options);
    parser.write(utf8.data(), utf8.size(), error);
    if (error)
        return false;
    boost::json::value parsed = parser.release();
    if (!parsed.is_object())
        return false;
    out = std::move(parsed.as_object());
    return true;
}

} // namespace CorJson
