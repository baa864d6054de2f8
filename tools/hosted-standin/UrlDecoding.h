#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace CorStandin {

// Percent-decoding of one path segment, query name or value, the way the service reads what the
// client encodes: each "%" and two hexadecimal digits (either case) is one octet, and the octets
// must form UTF-8 (characters from U+0080 arrive as their UTF-8 octets, each encoded). A lone "%",
// a bad digit or octets that are not UTF-8 give no result; "+" is a plus sign, not a blank.
std::optional<std::string> PercentDecode(std::string_view encoded);

bool IsValidUtf8(std::string_view text);

bool EqualsIgnoringCase(std::string_view left, std::string_view right);
std::string ToLowerAscii(std::string_view text);

} // namespace CorStandin
