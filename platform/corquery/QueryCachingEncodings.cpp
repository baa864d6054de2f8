/*
 * Turns a caching mode into decimal text and back, holding both directions to kMaxMode, so text
 * written by FormatAttribute is accepted by ParseAttribute.
 */
#include "platform/corquery/QueryCachingEncodings.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

#include <charconv>

namespace QueryCachingEncodings {

TString FormatAttribute(uint32_t mode)
{
    COR_CHECK(mode <= kMaxMode);
    return TString::number(static_cast<unsigned long long>(mode));
}

uint32_t ParseAttribute(const TString &text)
{
    // Only digits reach from_chars: it would take a sign or leave trailing text unread.
    const std::string digits = text.size() <= 10 ? text.toUtf8() : std::string();
    uint32_t mode = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), mode);
    // Each test catches a different input: "3x" parses as 3 but stops before the end, empty text
    // and text over 10 characters leave digits empty, and "4294967296" overflows uint32_t and sets
    // error.
    const bool whole = !digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
        digits.find_first_not_of("0123456789") == std::string::npos;
    if (!whole || mode > kMaxMode)
        throw DataSourceException(TString(u"The query's caching attribute \"") +
                (text.size() <= 10 ? text : text.left(10) + u"...") + u"\" is not a caching mode from 0 to 3.",
            DataSourceExceptionTypes::kQueryCompile);
    return mode;
}

} // namespace QueryCachingEncodings
