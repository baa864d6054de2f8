#include "platform/corcore/XMLCharacters.h"

namespace XMLCharacters {

std::size_t FindInvalid(std::u16string_view text)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char16_t ch = text[index];
        if (ch < 0x20 && ch != u'\t' && ch != u'\n' && ch != u'\r')
            return index;
        if (ch == 0xFFFE || ch == 0xFFFF || (ch >= 0xDC00 && ch <= 0xDFFF))
            return index;
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            if (index + 1 >= text.size() || text[index + 1] < 0xDC00 || text[index + 1] > 0xDFFF)
                return index;
            ++index;
        }
    }
    return std::u16string_view::npos;
}

} // namespace XMLCharacters
