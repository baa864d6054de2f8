/*
 * Finds the first UTF-16 code unit that keeps a text or a name from being written as XML, giving
 * its position or npos. The check for names adds its own rules on punctuation and on the first
 * character, then falls back on the check for texts.
 */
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
            // A high surrogate is valid only with a low one right after it; the pair is then
            // stepped over as one character.
            if (index + 1 >= text.size() || text[index + 1] < 0xDC00 || text[index + 1] > 0xDFFF)
                return index;
            ++index;
        }
    }
    return std::u16string_view::npos;
}

std::size_t FindInvalidInName(std::u16string_view name)
{
    static constexpr std::u16string_view kNotInNames = u" \t\r\n<>&\"'=/!?;,()[]{}|\\`^*+%$#@~";
    static constexpr std::u16string_view kNotFirst = u"-.0123456789";
    // The first character has a stricter rule: "a-1" passes, "-a" and "1a" give 0.
    if (name.empty() || kNotFirst.find(name.front()) != std::u16string_view::npos)
        return 0;
    const std::size_t punctuation = name.find_first_of(kNotInNames);
    return punctuation != std::u16string_view::npos ? punctuation : FindInvalid(name);
}

} // namespace XMLCharacters
