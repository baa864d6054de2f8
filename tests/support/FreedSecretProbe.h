#pragma once

#include <cstddef>
#include <string>

namespace CorTest {

// Counts the heap blocks given back through operator delete that still hold a watched text, in
// UTF-8 or UTF-16: a secret's temporary freed without being wiped. Linking this file replaces the
// global operator new and delete of the test program; new zeroes each block, so that a freed block
// holds only what was written in its own life. The watch is off unless a FreedSecretProbe lives
// (one at a time), and it ends only once no other thread still inspects a block against it.
// A block counts when it holds a run of at least half the text's characters: clear(), and a move
// that leaves the old buffer to a temporary, overwrite only the first, a shortening only the last,
// and a buffer that doubled as it filled freed its first half or more. Runs are never shorter than
// kShortestRun characters, so that no unrelated block holds one by chance: a text of kShortestRun
// characters or fewer is watched whole.
// Watch texts longer than the short-string buffers, so that every copy lives on the heap.
class FreedSecretProbe
{
public:
    static constexpr size_t kShortestRun = 12;

    explicit FreedSecretProbe(const std::u16string &secret);
    ~FreedSecretProbe();
    FreedSecretProbe(const FreedSecretProbe &) = delete;
    FreedSecretProbe &operator=(const FreedSecretProbe &) = delete;

    size_t UnwipedBlocks() const;
};

} // namespace CorTest
