#pragma once

#include <QChar>

// Character classes of a UTF-16 code unit: letters and digits by Unicode's categories, blanks by
// ASCII's alone, the same whatever locale the process runs in (the C library's classes follow
// LC_CTYPE, which a Qt application takes from the environment).
namespace TCType {

inline bool isAlpha(char16_t character)
{
    return QChar(character).isLetter();
}

inline bool isDigit(char16_t character)
{
    return QChar(character).isDigit();
}

// The blank and the five ASCII format controls \t \n \v \f \r.
constexpr bool isSpace(char16_t character)
{
    return character == u' ' || (character >= u'\t' && character <= u'\r');
}

} // namespace TCType
