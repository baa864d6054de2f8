/*
 * Packs a list of texts into one length-prefixed text and reads it back strictly. For example
 * "ab", "" and "c:d" pack to "2:ab0:3:c:d". The reader skips by length and never searches the
 * content for a separator, so nothing needs escaping. An empty list packs to an empty text, which
 * unpacks to an empty list.
 */
#include "platform/corcore/PackStrings.h"

#include <stdexcept>
#include <string>

namespace corvane::db {
namespace {

[[noreturn]] void ThrowMalformed(const char *reason, size_t position)
{
    throw std::invalid_argument(
        std::string("Malformed packed strings: ") + reason + " at position " + std::to_string(position));
}

} // namespace

TString PackStrings(const std::vector<TString> &texts)
{
    TString packed;
    for (const TString &text : texts) {
        packed += TString::number(static_cast<unsigned long long>(text.size()));
        packed += u':';
        packed += text;
    }
    return packed;
}

std::vector<TString> UnpackStrings(const TString &packed)
{
    // A length never has more digits than the text has units, so the check below cannot overflow.
    constexpr size_t kMaxLengthDigits = 18;
    std::vector<TString> texts;
    size_t position = 0;
    while (position < packed.size()) {
        const size_t lengthStart = position;
        size_t length = 0;
        while (position < packed.size() && packed[position] >= u'0' && packed[position] <= u'9') {
            if (position - lengthStart == kMaxLengthDigits)
                ThrowMalformed("a length too long", lengthStart);
            length = length * 10 + static_cast<size_t>(packed[position] - u'0');
            ++position;
        }
        if (position == lengthStart)
            ThrowMalformed("no length", lengthStart);
        // A lone "0" is a valid length, but "02:ab" is refused, so a list has just one accepted
        // packed form.
        if (packed[lengthStart] == u'0' && position - lengthStart > 1)
            ThrowMalformed("a length with a leading zero", lengthStart);
        if (position == packed.size() || packed[position] != u':')
            ThrowMalformed("no ':' after the length", position);
        ++position;
        // The position is at most the size here, so the subtraction cannot wrap; adding the length
        // to the position instead would need its own overflow check.
        if (length > packed.size() - position)
            ThrowMalformed("a length past the end", lengthStart);
        texts.emplace_back(packed.substr(position, length));
        position += length;
    }
    return texts;
}

} // namespace corvane::db
