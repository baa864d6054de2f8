/*
 * Splits text at a separator, with an optional escape, and joins pieces back together. The split
 * is one pass from left to right that adds to the last piece and opens a new one at each bare
 * separator.
 */
#include "platform/corsys/StringHelpers.h"

#include "platform/corsys/CorvaneException.h"

#include <string_view>

namespace {

bool StartsAt(const TString &text, size_t position, const TString &part)
{
    // An empty part matches nowhere, which is how the default empty escape turns escaping off.
    return !part.empty() && std::u16string_view(text).substr(position, part.size()) == std::u16string_view(part);
}

} // namespace

std::vector<TString> SplitString(const TString &text, const TString &separator, const TString &escape)
{
    COR_CHECK(!separator.empty());
    std::vector<TString> pieces(1);
    for (size_t position = 0; position < text.size();) {
        // The escape is tested before the separator. With "," and "\", the text a\,b,c gives "a,b"
        // and "c". An escape followed by neither text falls through and stays in the piece.
        if (StartsAt(text, position, escape)) {
            const size_t next = position + escape.size();
            if (StartsAt(text, next, separator)) {
                pieces.back() += separator;
                position = next + separator.size();
                continue;
            }
            if (StartsAt(text, next, escape)) {
                pieces.back() += escape;
                position = next + escape.size();
                continue;
            }
        }
        if (StartsAt(text, position, separator)) {
            pieces.emplace_back();
            position += separator.size();
            continue;
        }
        pieces.back().push_back(text[position++]);
    }
    return pieces;
}

TString JoinString(const std::vector<TString> &pieces, const TString &separator)
{
    // Counts one separator too many, which is harmless as it only sizes the reserve.
    size_t length = 0;
    for (const TString &piece : pieces)
        length += piece.size() + separator.size();
    TString joined;
    joined.reserve(length);
    for (size_t index = 0; index < pieces.size(); ++index) {
        if (index > 0)
            joined += separator;
        joined += pieces[index];
    }
    return joined;
}
