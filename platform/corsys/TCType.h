#pragma once

// Character classes of UTF-16 code units, the same whatever locale the process runs in (the C
// library's classes follow LC_CTYPE, which a Qt application takes from the environment).
namespace TCType {

// The blank and the five ASCII format controls \t \n \v \f \r.
constexpr bool isSpace(char16_t character)
{
    return character == u' ' || (character >= u'\t' && character <= u'\r');
}

} // namespace TCType
