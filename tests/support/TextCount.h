#pragma once

#include <cstddef>
#include <string>

namespace CorTest {

// How often part stands in text, counting only occurrences that do not overlap.
inline std::size_t CountOf(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace CorTest
