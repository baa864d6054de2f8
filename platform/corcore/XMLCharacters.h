#pragma once

#include <cstddef>
#include <string_view>

// The characters XML 1.0 can carry: tab, line feed, carriage return, U+0020 to U+FFFD without the
// surrogates, and the planes above through surrogate pairs. The reader refuses a document holding
// any other, and the writer refuses to write one, so that what is read can always be written back.
namespace XMLCharacters {

// The position of the first code unit XML 1.0 cannot carry, or npos.
std::size_t FindInvalid(std::u16string_view text);
// The position of the first code unit that may not stand in an element or attribute name (0 for
// an empty name), or npos. Stricter than the reader, which lets punctuation through.
std::size_t FindInvalidInName(std::u16string_view name);

} // namespace XMLCharacters
