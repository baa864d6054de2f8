#pragma once

#include <QChar>

// Character classes of a UTF-16 code unit, by Unicode's categories.
namespace TCType {

inline bool isAlpha(char16_t character)
{
    return QChar(character).isLetter();
}

inline bool isDigit(char16_t character)
{
    return QChar(character).isDigit();
}

} // namespace TCType
