#include "tests/support/FreedSecretProbe.h"

#include "platform/corsys/TString.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

struct Watch
{
    std::vector<std::string> patterns;
};

std::atomic<const Watch *> s_watch{nullptr};
std::atomic<size_t> s_unwiped{0};
// Deletes being inspected: the probe's end waits for them before it frees the watch, which a
// server thread of the test may still be reading.
std::atomic<size_t> s_inspecting{0};

bool Holds(const void *block, size_t size, const std::string &pattern)
{
    return !pattern.empty() && size >= pattern.size() && ::memmem(block, size, pattern.data(), pattern.size());
}

// Out of line: a debugger breaks here to see who freed the copy.
[[gnu::noinline]] void CountUnwiped()
{
    ++s_unwiped;
}

void InspectWith(const Watch &watch, void *block)
{
    const size_t size = ::malloc_usable_size(block);
    for (const std::string &pattern : watch.patterns) {
        if (Holds(block, size, pattern)) {
            CountUnwiped();
            return;
        }
    }
}

void Inspect(void *block)
{
    if (!block)
        return;
    // Counted before the watch is read, so that the probe's end sees this inspection.
    ++s_inspecting;
    if (const Watch *watch = s_watch.load())
        InspectWith(*watch, block);
    --s_inspecting;
}

// The whole usable size is zeroed, since that is what Inspect reads: the tail past the asked size
// would otherwise hold whatever an earlier block there held, a secret freed before the watch began
// among it.
void *ZeroedBlock(size_t size) noexcept
{
    void *block = std::malloc(size ? size : 1);
    if (block)
        std::memset(block, 0, ::malloc_usable_size(block));
    return block;
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Where each character starts, in UTF-16 units, then the end: runs never split a surrogate pair,
// whose halves would encode apart as replacement characters.
std::vector<size_t> CharacterStarts(const std::u16string &text)
{
    std::vector<size_t> starts;
    for (size_t index = 0; index < text.size(); ++index) {
        if (index == 0 || !IsHighSurrogate(text[index - 1]) || !IsLowSurrogate(text[index]))
            starts.push_back(index);
    }
    starts.push_back(text.size());
    return starts;
}

void AddRun(std::vector<std::string> &patterns, const std::u16string &run)
{
    patterns.push_back(TextCodec::Utf16ToUtf8(run));
    patterns.emplace_back(reinterpret_cast<const char *>(run.data()), run.size() * sizeof(char16_t));
}

// Apart from the constructor: its temporaries hold the text and must be freed before the watch begins.
const Watch *MakeWatch(const std::u16string &secret)
{
    auto *watch = new Watch;
    const std::vector<size_t> starts = CharacterStarts(secret);
    const size_t characters = starts.size() - 1;
    if (characters <= CorTest::FreedSecretProbe::kShortestRun) {
        AddRun(watch->patterns, secret);
        return watch;
    }
    const size_t runLength = std::max(CorTest::FreedSecretProbe::kShortestRun, (characters + 1) / 2);
    for (size_t first = 0; first + runLength <= characters; ++first)
        AddRun(watch->patterns, secret.substr(starts[first], starts[first + runLength] - starts[first]));
    return watch;
}

} // namespace

// The replaced deletes free with free(): new must then come from malloc too, or the address
// sanitizer sees its own new released by free() in every test program.
void *operator new(size_t size)
{
    if (void *block = ZeroedBlock(size))
        return block;
    throw std::bad_alloc();
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return ZeroedBlock(size);
}

void operator delete(void *block) noexcept
{
    Inspect(block);
    std::free(block);
}

void operator delete(void *block, size_t) noexcept
{
    Inspect(block);
    std::free(block);
}

namespace CorTest {

FreedSecretProbe::FreedSecretProbe(const std::u16string &secret)
{
    const Watch *watch = MakeWatch(secret);
    s_unwiped = 0;
    s_watch = watch;
}

FreedSecretProbe::~FreedSecretProbe()
{
    const Watch *watch = s_watch.exchange(nullptr);
    // Inspections that began from now on see no watch; those that began before end soon.
    while (s_inspecting.load() != 0)
        std::this_thread::yield();
    delete watch;
}

size_t FreedSecretProbe::UnwipedBlocks() const
{
    return s_unwiped.load();
}

} // namespace CorTest
