#pragma once

#include <cstddef>
#include <string>

namespace CorTest {

// Counts the heap blocks given back through operator delete that still hold a watched text, in
// UTF-8 or UTF-16: a secret's temporary freed without being wiped. Linking this file replaces the
// global operator delete of the test program; the watch is off unless a FreedSecretProbe lives.
// Watch texts longer than the short-string buffers, so that every copy lives on the heap.
class FreedSecretProbe
{
public:
    explicit FreedSecretProbe(const std::u16string &secret);
    ~FreedSecretProbe();
    FreedSecretProbe(const FreedSecretProbe &) = delete;
    FreedSecretProbe &operator=(const FreedSecretProbe &) = delete;

    size_t UnwipedBlocks() const;
};

} // namespace CorTest
